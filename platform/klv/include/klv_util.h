// Stand-in for the maker's utility library: allocation, trace set-up,
// environment, text helpers, directory reading, file attributes, the INI
// reader and the recording metadata. Paths are board paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// A zero-filled block of the requested size, or null. The other arguments
// name the caller for the maker's allocation statistics and are not used.
void* KLV_Malloc(size_t size, int flags, int pool, const char* module, int line, const char* function);
void KLV_Free(void* block, int flags);

// Trace of the platform libraries on stderr. KLV_TraceSet takes the value of
// KLV_TRACE: a level (errors always, 1 calls, 2 details, 3 everything);
// null or text that is not a number means 0.
int KLV_TraceInit(int mode);
int KLV_TraceSet(const char* level);
int KLV_TraceColor(int on);
int KLV_TraceDeinit();
// getenv.
const char* KLV_GetEnv(const char* name);

// The last occurrence of `sub` in `text`, or null.
char* KLV_strrstr(char* text, const char* sub);
const char* KLV_strrstr(const char* text, const char* sub);
// snprintf that always terminates `dst` (when size > 0); returns the length
// the whole text would have, so a result >= size means it was cut.
int KLV_snprintf(char* dst, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Directory reading: every entry, "." and ".." included, in the order the
// directory gives them. ReadDir returns null at the end; the name stays
// valid until the next call on the same handle. A folder on a card that is,
// or lies behind, a symbolic link is not opened.
struct KLV_DIR;
KLV_DIR* KLV_FileOpenDir(const char* path);
const char* KLV_FileReadDir(KLV_DIR* dir);
int KLV_FileCloseDir(KLV_DIR* dir);

#define KLV_FILE_TYPE_FILE 0
#define KLV_FILE_TYPE_DIR 1
#define KLV_FILE_TYPE_OTHER 2
#define KLV_FILE_TYPE_LINK 3
struct KLV_FILE_ATTR {
    int type;             // KLV_FILE_TYPE_*
    uint64_t size;        // bytes
    time_t modified;      // seconds since the epoch
};
// 0 when the attributes were read, -1 otherwise. A symbolic link is not
// followed: it is KLV_FILE_TYPE_LINK, whatever it points at.
int KLV_GetFileAttr(const char* path, KLV_FILE_ATTR* attr);

// INI reader: "key = value" lines; blank lines, "#" and ";" comments and
// "[section]" lines hold no pair. Keys and values are cut to
// KLVUTIL_INI_TEXT_MAX - 1 characters and trimmed.
#define KLVUTIL_INI_TEXT_MAX 128
struct KLVUTIL_INI;
KLVUTIL_INI* KLVUtil_INIOpen(const char* path);
// 1 with a pair in key and value, 0 for a line without a pair (key and value
// empty), -1 at the end of the file or on a bad handle.
int KLVUtil_INIParseLine(KLVUTIL_INI* ini, char* key, char* value);
int KLVUtil_INIClose(KLVUTIL_INI* ini);

// Recording metadata: small values kept inside a recording written by the
// media framework (slots 0 to KLVUTIL_META_SLOTS - 1). Update returns 0 when
// written; Read returns the byte, or -1 when the file or its metadata cannot
// be read.
#define KLVUTIL_META_SLOTS 16
int KLVUtil_MetaDataUpdate(const char* path, int slot, int value);
int KLVUtil_MetaDataRead(const char* path, int slot);
