// Stand-in for the maker's card file manager: one manager per card keeps the
// recording folders, their lists and the preallocated reserve files, hands
// out names for new recordings (reusing a reserve file or the oldest
// recording of a share kind) and takes the close and rename notices of
// finished files. Paths are board paths.
#pragma once

#include <cstdint>
#include <ctime>

#define KLV_FILEMAN_PATH_MAX 256
#define KLV_FILEMAN_PATTERN_MAX 256

// Space allocation of a folder entry.
#define KLV_FILEMAN_ALLOC_SHARE 1   // a share (percent) of the card
#define KLV_FILEMAN_ALLOC_COUNT 2   // a number of files

// Name request result when the kind's count is used up and nothing of it may
// be overwritten.
#define KLV_FILEMAN_ERR_NO_OVERWRITE (-3)

// One recording folder of a card, filled by the recorder.
struct KLV_FILEMAN_INFO {
    char m_mainPath[64];                       // folder name under the card root
    int m_useNewfolder;                        // sub-folders per time (not used: 0)
    int m_ratio;                               // share in percent (share kinds)
    int m_sizeAllocType;                       // KLV_FILEMAN_ALLOC_*
    int m_reserved0[2];
    uint64_t m_fileSize;                       // fixed file size (0: see m_reserveFileSize)
    uint64_t m_fileNum;                        // file count (count kinds)
    uint64_t m_minFreeSize;                    // space one file needs
    int m_fileNumPerFolder;
    int m_useRename;                           // 1: reserve files, reuse by rename
    int m_recMode;                             // record-type bit of the kind
    char m_folderPattern[KLV_FILEMAN_PATTERN_MAX];    // sub-folder names
    char m_filePattern[KLV_FILEMAN_PATTERN_MAX];      // recording names
    char m_reservePattern[KLV_FILEMAN_PATTERN_MAX];   // reserve-file names
    char m_reserveExt[8];                      // "SYS"
    int m_reservePrefixLen;                    // characters of m_reservePrefix used (16)
    int m_reserveDigits;                       // digits of the reserve number (4)
    char m_reservePrefix[32];                  // ".TFF_RECRESERVED"
    uint64_t m_reserveFileSize;                // fixed file size of the kind again
    int m_reserved1[8];
    int m_enableFileLoggin;
    // Repairs an unfinished recording (path changeable, KLV_FILEMAN_PATH_MAX
    // bytes); 0 when repaired. Called at start for every unfinished recording.
    int (*m_recovery)(char* path);
};

// Space the manager leaves alone on a card (My Folder).
struct KLV_FILEMAN_RESERVE {
    char name[128];
    uint64_t size;
};

struct KLV_FILEMAN;
// The recorder's name maker: writes "<folder>/<time>_<prefix>.<extension>"
// for the first free second at or after `time` into dst.
typedef int (*KLV_FILEMAN_MAKE_NAME)(char* dst, const char* folder, struct tm* time, const char* prefix, int channel,
                                     const char* extension);

// The handle of a started card.
struct KLV_FILEMAN {
    int m_card;             // 0 first card, 1 second card
    int m_entryCount;
    int m_needFormat;
    int m_recordingCount;   // recordings found at start
    int m_reserveCount;     // reserve files after start
    int m_totalFileCount;   // recordings the card holds at most, all kinds
    // Name request for a new recording of record type `type` into dst
    // (KLV_FILEMAN_PATH_MAX bytes): 0 with a name, -3 when the kind's count is
    // full, -1 on other errors (dst empty on errors).
    int (*GetFileName)(KLV_FILEMAN* handle, int type, struct tm* time, const char* prefix, int channel,
                       const char* extension, char* dst, KLV_FILEMAN_MAKE_NAME maker);
    // Close notice: `name` was closed; flag > 0 discards it, otherwise it gets
    // the final `extension` and joins the kind's recordings. 0 when done.
    int (*CloseFile)(KLV_FILEMAN* handle, int type, const char* name, const char* extension, int channel, int flag);
    // Rename notice: as the close notice, the file first renamed from oldName
    // to newName (with the final extension).
    int (*RenameFile)(KLV_FILEMAN* handle, int type, const char* oldName, const char* newName, const char* extension,
                      int channel, int flag);
    void* m_private;
};

// Starts the manager of the card at `root`: makes the folders, lists the
// recordings, repairs unfinished ones, sizes and creates the reserve files.
// Null when the card cannot be used.
KLV_FILEMAN* KLV_FileMan_Init(const char* root, KLV_FILEMAN_INFO* entries, int count, int flags,
                              KLV_FILEMAN_RESERVE* reservation);
int KLV_FileMan_DeInit(KLV_FILEMAN* handle);
// Above 0 when the card must be formatted.
int KLV_FileMan_IsNeedFormat(KLV_FILEMAN* handle);
// Path of the newest finished recording, null when none; valid until the next call.
const char* KLV_FileMan_GetLatestFilePath(KLV_FILEMAN* handle);
// Called with the path (char*) of each recording the managers remove or reuse,
// from inside the manager's call: it must not call the manager itself.
typedef void* (*KLV_FILEMAN_REMOVED_CB)(void* path);
int KLV_FileMan_SetRecFileRemovedCB(KLV_FILEMAN_REMOVED_CB callback);

// For the media framework: the fixed file size of the folder that holds
// `path` (bytes), 0 when the path lies in none of the card's folders.
uint64_t KLV_FileMan_GetFixedSize(KLV_FILEMAN* handle, const char* path);
