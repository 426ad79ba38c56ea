// Finished recordings and repair runs: what becomes of a file the media
// framework closed (final name, removal, the parking-impact letter and its
// metadata byte) and the report to the controller; the repair of recordings
// a power loss left open, by the card file manager or by scanning the card.
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "ipc_catalogue.h"
#include "klv_fileman.h"
#include "klv_util.h"
#include "record.h"
#include "record_vvr.h"
#include "riff_avi.h"
#include "vflist.h"

#define RECORD_VVR_AVIMEND "/mnt/blackbox/bin/avimend"
#define RECORD_VVR_SCAN_DEPTH 8
#define RECORD_VVR_MAX_CHUNK 5242880   // larger chunk sizes are a torn header
#define RECORD_VVR_PARK_AI_SLOT 1
#define RECORD_VVR_RED "\033[31m"
#define RECORD_VVR_NORMAL "\033[0m"

// ---- names ----

// 1 when the path ends in ".tmp" in any case.
static int RECORD_VVR_IsTemporary(const char* path)
{
    size_t length = path != nullptr ? strlen(path) : 0;
    return length > 4 && strcasecmp(path + length - 4, ".tmp") == 0;
}

// The finished name of a temporary path: its ".tmp" replaced by ".avi".
static std::string RECORD_VVR_FinalName(const char* path)
{
    std::string name = path;
    if (RECORD_VVR_IsTemporary(path)) name.replace(name.size() - 3, 3, "avi");
    return name;
}

// The final name after the file manager's extension change: the path with
// its extension replaced.
static std::string RECORD_VVR_WithExtension(const char* path, const char* extension)
{
    std::string name = path;
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + "." + extension;
    return name.substr(0, dot + 1) + extension;
}

// 1 when the path is, or passes through, a symbolic link on the card: the
// card's file systems hold none, so it is no recording and is left alone.
// Logged the first time.
int RECORD_VVR_IsLink(const std::string& path)
{
    int first = 0;
    if (!BoardCardLink(path, &first)) return 0;
    if (first) RECORD_VVR_Debug(-1, "(%s) is a symbolic link: left alone\n", path.c_str());
    return 1;
}

static int RECORD_VVR_Exists(const std::string& path)
{
    return !path.empty() && access(BoardPath(path).c_str(), F_OK) == 0;
}

// Renames without replacing a file that has the new name already.
static int RECORD_VVR_RenameNoReplace(const std::string& from, const std::string& to)
{
    if (RECORD_VVR_IsLink(from) || RECORD_VVR_IsLink(to)) {
        errno = ELOOP;
        return -1;
    }
    std::string hostFrom = BoardPath(from), hostTo = BoardPath(to);
    if (renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (link(hostFrom.c_str(), hostTo.c_str()) != 0) return -1;
    unlink(hostFrom.c_str());
    return 0;
}

// The position of a recording's type letter ("..._P.tmp"), or -1.
static int RECORD_VVR_LetterAt(const std::string& name)
{
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    if (dot == std::string::npos || dot < 2 || (slash != std::string::npos && dot < slash + 3)) return -1;
    if (name[dot - 2] != '_') return -1;
    return static_cast<int>(dot - 1);
}

// An event file of type 2 is a parking event when its name carries "P"; a
// name without a letter goes by the recorder's mode.
static int RECORD_VVR_IsParkingEvent(const char* name)
{
    std::string text = name != nullptr ? name : "";
    int at = RECORD_VVR_LetterAt(text);
    if (at < 0) return RecordIsDrive() > 0 ? 0 : 1;
    return text[at] == 'P' || text[at] == 'I';
}

// Where a file the file manager was told about is now: the final name, the
// name as it was, or empty when it was removed.
static std::string RECORD_VVR_WhereNow(const std::string& final, const char* name)
{
    if (RECORD_VVR_Exists(final)) return final;
    if (name != nullptr && RECORD_VVR_Exists(name)) return name;
    return "";
}

static const char* RECORD_VVR_Text(const std::string& name)
{
    return name.empty() ? nullptr : name.c_str();
}

// ---- the done operations ----

static void RECORD_VVR_LogDone(const char* operation, int type, const char* name, int channel, int bad)
{
    RECORD_VVR_Debug(0, "%s. fast:%d, mode:%d, bad:%d, channel:%d, name:%s\n", operation, RECORD_VVR_IsFastStop(),
                     type, bad, channel, name != nullptr ? name : "");
}

int RECORD_VVR_FileMan_InfRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad)
{
    RECORD_VVR_LogDone("RECORD_VVR_FileMan_InfRecDone", type, name, channel, bad);
    RecordEventStop(1, channel, name);
    return 0;
}

int RECORD_VVR_FileMan_EvtRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad)
{
    RECORD_VVR_LogDone("RECORD_VVR_FileMan_EvtRecDone", type, name, channel, bad);
    RecordEventStop(2, channel, name);
    return 0;
}

int RECORD_VVR_FileMan_ParkRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad)
{
    RECORD_VVR_LogDone("RECORD_VVR_FileMan_ParkRecDone", type, name, channel, bad);
    RecordEventStop(4, channel, name);
    return 0;
}

int RECORD_VVR_FileMan_ParkEvtRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad)
{
    RECORD_VVR_LogDone("RECORD_VVR_FileMan_ParkEvtRecDone", type, name, channel, bad);
    RecordEventStop(32, channel, name);
    return 0;
}

int RECORD_VVR_FileMan_UserRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad)
{
    RECORD_VVR_LogDone("RECORD_VVR_FileMan_UserRecDone", type, name, channel, bad);
    RecordEventStop(8, channel, name);
    return 0;
}

int RECORD_VVR_FileMan_UserJpgRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad)
{
    RECORD_VVR_LogDone("RECORD_VVR_FileMan_UserJpgRecDone", type, name, channel, bad);
    RecordEventStop(16, channel, name);
    return 0;
}

int RECORD_VVR_FileMan_EventJpgRecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad)
{
    RECORD_VVR_LogDone("RECORD_VVR_FileMan_EventJpgRecDone", type, name, channel, bad);
    RecordEventStop(16, channel, name);
    return 0;
}

// Calls a done operation with the file's final name (none when removed).
static void RECORD_VVR_Report(int (*done)(KLV_FILEMAN*, int, char*, int, int), KLV_FILEMAN* handle, int type,
                              const std::string& final, int channel, int bad)
{
    std::vector<char> name(final.begin(), final.end());
    name.push_back('\0');
    done(handle, type, final.empty() ? nullptr : name.data(), channel, bad);
}

// The parking-impact letter: "P" becomes "I". Empty when the name has no letter.
static std::string RECORD_VVR_ImpactName(const char* name)
{
    std::string text = name;
    int at = RECORD_VVR_LetterAt(text);
    if (at < 0) return "";
    text[at] = 'I';
    return text;
}

// The name part of a path without its extension.
static std::string RECORD_VVR_Stem(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.size() > 4 ? name.substr(0, name.size() - 4) : name;
}

// A closed recording names itself in its trailer; one renamed after it was
// closed gets its new name there, or the repair tool would take it for
// unfinished. Only a trailer that named the old file is changed.
static int RECORD_VVR_RenameTrailer(const std::string& path, const std::string& oldPath)
{
    FILE* file = RECORD_VVR_IsLink(path) ? nullptr : fopen(BoardPath(path).c_str(), "r+be");
    if (file == nullptr) return -1;
    int result = -1;
    uint8_t head[12];
    uint8_t trailer[RIFF_TRAILER_SIZE];
    if (fread(head, 1, sizeof(head), file) == sizeof(head) && RiffFourccEqual(reinterpret_cast<char*>(head), "RIFF")) {
        off_t at = static_cast<off_t>(RiffGetLe32(head + 4)) - RIFF_TRAILER_PAYLOAD;
        RiffTrailer parsed;
        if (at > 12 && fseeko(file, at, SEEK_SET) == 0 && fread(trailer, 1, sizeof(trailer), file) == sizeof(trailer) &&
            RiffParseTrailer(trailer, sizeof(trailer), &parsed) && RECORD_VVR_Stem(parsed.path) == RECORD_VVR_Stem(oldPath)) {
            std::string text = RiffTrailerPathText(path);
            memset(trailer + RIFF_TRAILER_PATH_OFFSET, 0, RIFF_TRAILER_MARKER_OFFSET - RIFF_TRAILER_PATH_OFFSET);
            memcpy(trailer + RIFF_TRAILER_PATH_OFFSET, text.data(), text.size());
            if (fseeko(file, at, SEEK_SET) == 0 && fwrite(trailer, 1, sizeof(trailer), file) == sizeof(trailer) &&
                fflush(file) == 0 && fsync(fileno(file)) == 0)
                result = 0;
        }
    }
    fclose(file);
    if (result != 0) RECORD_VVR_Debug(-1, "path:%s trailer not renamed\n", path.c_str());
    return result;
}

static void RECORD_VVR_WriteImpactByte(const std::string& path, int kind, int strength)
{
    int value = (kind & 0x0f) + 16 * (strength & 0x0f);
    RECORD_VVR_Debug(0, "path:%s AI2.0 info. kind:%d, strength:%d, ai2:0x%02x\n", path.c_str(), kind, strength, value);
    if (value != 0 && KLVUtil_MetaDataUpdate(path.c_str(), RECORD_VVR_PARK_AI_SLOT, value) != 0)
        RECORD_VVR_Debug(-1, "path:%s AI2.0 info not written\n", path.c_str());
}

// A parking event with the file-manager back end.
static void RECORD_VVR_ParkEventDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad)
{
    int kind = 0, strength = 0;
    int classified = RECORD_VVR_TakeParkEvtAI(&kind, &strength);
    // A file that is removed as too short takes no classification with it.
    if (classified && bad > 0) {
        RECORD_VVR_RestoreParkEvtAI(kind, strength);
        classified = 0;
    }
    std::string impact = classified ? RECORD_VVR_ImpactName(name) : "";
    std::string final;
    if (!impact.empty()) {
        RECORD_VVR_Debug(0, "RECORD_VVR_RecDone PEVT before: %s\n", name);
        RECORD_VVR_Debug(0, "RECORD_VVR_RecDone PEVT after : %s\n", impact.c_str());
        if (handle != nullptr && handle->RenameFile != nullptr)
            handle->RenameFile(handle, PARK_EVENT, name, impact.c_str(), "avi", channel, bad);
        final = RECORD_VVR_WhereNow(RECORD_VVR_WithExtension(impact.c_str(), "avi"), name);
        if (!final.empty() && final != name) {
            RECORD_VVR_RenameTrailer(final, name);
            RECORD_VVR_WriteImpactByte(final, kind, strength);
        }
    } else {
        if (handle != nullptr && handle->CloseFile != nullptr)
            handle->CloseFile(handle, PARK_EVENT, name, "avi", channel, bad);
        final = RECORD_VVR_WhereNow(RECORD_VVR_WithExtension(name, "avi"), name);
    }
    if (bad < 0) {
        // The event goes on in the next file, which takes the classification too.
        RECORD_VVR_Debug(0, "ParkEvtRecDone skip : %s\n", name);
        if (classified) RECORD_VVR_RestoreParkEvtAI(kind, strength);
        return;
    }
    RECORD_VVR_Report(RECORD_VVR_FileMan_ParkEvtRecDone, handle, type, final, channel, bad);
    if (classified) RecordAIEventStop(64, channel, RECORD_VVR_Text(final));
}

int RECORD_VVR_RecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad)
{
    if (name == nullptr) name = const_cast<char*>("");
    if (bad > 0)
        RECORD_VVR_Debug(-1, "\033[1m\033[31mRecDone(%d) error: %s (too short? removing...)\n\033[0m",
                         RECORD_VVR_IsFastStop(), name);
    else if (bad < 0)
        RECORD_VVR_Debug(-1, "\033[1m\033[31mRecDone(%d) error: %s (file size over)\n\033[0m", RECORD_VVR_IsFastStop(),
                         name);
    // Without a file manager nothing was named, so nothing is moved.
    auto close = [&](int kind) {
        if (handle != nullptr && handle->CloseFile != nullptr && name[0] != '\0')
            handle->CloseFile(handle, kind, name, "avi", channel, bad);
        return RECORD_VVR_WhereNow(RECORD_VVR_WithExtension(name, "avi"), name);
    };
    int parkTimelapse = GetRecordInfo()->timelapse.timelapsePark > 0;
    switch (type) {
    case 1:
        RECORD_VVR_Report(RECORD_VVR_FileMan_InfRecDone, handle, type, close(INF), channel, bad);
        break;
    case 4: {
        std::string final = close(PARK);
        if (bad < 0 && !parkTimelapse)
            RECORD_VVR_Debug(0, "ParkRecDone skip : %s\n", name);
        else
            RECORD_VVR_Report(RECORD_VVR_FileMan_ParkRecDone, handle, type, final, channel, bad);
        break;
    }
    case 8: {
        std::string final = close(MANUAL);
        if (bad < 0)
            RECORD_VVR_Debug(0, "UserRecDone skip : %s\n", name);
        else
            RECORD_VVR_Report(RECORD_VVR_FileMan_UserRecDone, handle, type, final, channel, bad);
        break;
    }
    case 2:
        if (!RECORD_VVR_IsParkingEvent(name)) {
            std::string final = close(EVENT);
            if (bad < 0)
                RECORD_VVR_Debug(0, "EvtRecDone skip : %s\n", name);
            else
                RECORD_VVR_Report(RECORD_VVR_FileMan_EvtRecDone, handle, type, final, channel, bad);
        } else {
            RECORD_VVR_ParkEventDone(handle, type, name, channel, bad);
        }
        break;
    default: break;
    }
    return 0;
}

int RECORD_VVR_SFAT_RecDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad)
{
    if (name == nullptr) name = const_cast<char*>("");
    int fast = RECORD_VVR_IsFastStop();
    if (bad == 2)
        RECORD_VVR_Debug(-1, "%sRecDone(%d) error(%d): %s (shorter than event prevsec, remove)%s\n", RECORD_VVR_RED, fast,
                         bad, name, RECORD_VVR_NORMAL);
    else if (bad > 0)
        RECORD_VVR_Debug(-1, "%sRecDone(%d) error(%d): %s (too short, remove)%s\n", RECORD_VVR_RED, fast, bad, name,
                         RECORD_VVR_NORMAL);
    else if (bad < 0)
        RECORD_VVR_Debug(-1, "%sRecDone(%d) error(%d): %s (file size over)%s\n", RECORD_VVR_RED, fast, bad, name,
                         RECORD_VVR_NORMAL);
    if (fast) {
        RECORD_VVR_Debug(0, "RECORD_VVR_SFAT_RecDone(%d) sync IN\n", type);
        sync();
        RECORD_VVR_Debug(0, "RECORD_VVR_SFAT_RecDone(%d) sync OUT\n", type);
    }

    // The file gets its final name first, so that the report names it.
    int parkingEvent = type == 2 && RECORD_VVR_IsParkingEvent(name);
    int kind = 0, strength = 0;
    int classified = 0;
    std::string final;
    if (name[0] == '\0') {
        // Nothing was written.
    } else if (bad > 0) {
        if (!RECORD_VVR_IsLink(name) && unlink(BoardPath(name).c_str()) == 0)
            RECORD_VVR_Debug(0, "Deleting %s is success.\n", name);
        else
            RECORD_VVR_Debug(-1, "Deleting %s is failed. (errno %d)\n", name, errno);
    } else if (!RECORD_VVR_IsTemporary(name)) {
        // A name without the temporary extension cannot be given its final one.
        RECORD_VVR_Debug(-1, "RENAME (%s) skipped: not a temporary name\n", name);
        final = RECORD_VVR_Exists(name) ? name : "";
    } else {
        std::string target = RECORD_VVR_FinalName(name);
        if (parkingEvent && (classified = RECORD_VVR_TakeParkEvtAI(&kind, &strength)) != 0) {
            std::string impact = RECORD_VVR_ImpactName(target.c_str());
            if (!impact.empty()) {
                RECORD_VVR_Debug(0, "RECORD_VVR_RecDone PEVT before: %s\n", name);
                RECORD_VVR_Debug(0, "RECORD_VVR_RecDone PEVT after : %s\n", impact.c_str());
                target = impact;
            }
        }
        if (RECORD_VVR_RenameNoReplace(name, target) == 0) {
            RECORD_VVR_Debug(0, "RENAME (%s -> %s) success!\n", name, target.c_str());
            final = target;
            if (classified) {
                RECORD_VVR_RenameTrailer(final, name);
                RECORD_VVR_WriteImpactByte(final, kind, strength);
            }
        } else {
            int error = errno;
            RECORD_VVR_Debug(-1, "RENAME (%s -> %s) failed! (errno %d: %s)\n", name, target.c_str(), error,
                             strerror(error));
            final = RECORD_VVR_Exists(name) ? name : "";
        }
        // A file that goes on in the next one keeps the classification for it.
        if (classified && bad < 0) RECORD_VVR_RestoreParkEvtAI(kind, strength);
    }

    switch (type) {
    case 1:
        RECORD_VVR_Report(RECORD_VVR_FileMan_InfRecDone, handle, type, final, channel, bad);
        break;
    case 4:
        if (bad < 0 && GetRecordInfo()->timelapse.timelapsePark == 0)
            RECORD_VVR_Debug(0, "ParkRecDone skip : %s\n", name);
        else
            RECORD_VVR_Report(RECORD_VVR_FileMan_ParkRecDone, handle, type, final, channel, bad);
        break;
    case 8:
        if (bad < 0)
            RECORD_VVR_Debug(0, "UserRecDone skip : %s\n", name);
        else
            RECORD_VVR_Report(RECORD_VVR_FileMan_UserRecDone, handle, type, final, channel, bad);
        break;
    case 2:
        if (bad < 0) {
            RECORD_VVR_Debug(0, "%s skip : %s\n", parkingEvent ? "ParkEvtRecDone" : "EvtRecDone", name);
            break;
        }
        RECORD_VVR_Report(parkingEvent ? RECORD_VVR_FileMan_ParkEvtRecDone : RECORD_VVR_FileMan_EvtRecDone, handle,
                          type, final, channel, bad);
        if (classified) RecordAIEventStop(64, channel, RECORD_VVR_Text(final));
        break;
    default: break;
    }
    return 0;
}

int RECORD_VVR_JPEGEncDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad)
{
    if (name == nullptr) name = const_cast<char*>("");
    // A still picture only ends the snapshot: a running event goes on.
    int kind = type == 8 ? USER_JPG : EVENT_JPG;
    if (handle != nullptr && handle->CloseFile != nullptr && name[0] != '\0')
        handle->CloseFile(handle, kind, name, "jpg", channel, bad);
    std::string final = RECORD_VVR_WhereNow(name, nullptr);
    RECORD_VVR_Report(RECORD_VVR_FileMan_EventJpgRecDone, handle, type, final, channel, bad);
    return 0;
}

int RECORD_VVR_SFAT_JPEGEncDone(KLV_FILEMAN* handle, int type, char* name, int channel, int bad)
{
    if (name == nullptr) name = const_cast<char*>("");
    if (RECORD_VVR_IsFastStop()) {
        RECORD_VVR_Debug(0, "RECORD_VVR_SFAT_JPEGEncDone(%d) sync IN\n", type);
        sync();
        RECORD_VVR_Debug(0, "RECORD_VVR_SFAT_JPEGEncDone(%d) sync OUT\n", type);
    }
    std::string final = RECORD_VVR_WhereNow(name, nullptr);
    RECORD_VVR_Report(RECORD_VVR_FileMan_EventJpgRecDone, handle, type, final, channel, bad);
    return 0;
}

// ---- repair ----

int RECORD_VVR_FileMan_Recovery(char* path)
{
    if (path == nullptr || path[0] == '\0' || RECORD_VVR_IsLink(path)) return 1;
    RECORD_VVR_Debug(0, "RECORD_VVR_FileMan_Recovery. path:%s Start\n", path);
    // The tool is run without a shell: the path is one argument, whatever it holds.
    std::vector<std::string> argv = {RECORD_VVR_AVIMEND};
    if (vflist_supported(0) == 2) {
        argv.push_back("-j");
        argv.push_back("0");
    }
    argv.push_back(path);
    int status = BoardRunArgv(argv);
    int result;
    if (status == 0) {
        result = 0;
        if (RECORD_VVR_IsTemporary(path)) {
            std::string final = RECORD_VVR_FinalName(path);
            if (RECORD_VVR_RenameNoReplace(path, final) == 0) {
                // Only the extension changes, so the caller's text keeps its length.
                memcpy(path, final.c_str(), final.size());
                RECORD_VVR_Debug(0, "changed name (%s)\n", path);
            } else {
                RECORD_VVR_Debug(-1, "changed name (%s) failed (errno %d)\n", final.c_str(), errno);
            }
        }
    } else if (status < 0) {
        RECORD_VVR_Debug(-1, "\033[33m%s (%s) failed! (not run, or ended by a signal)\033[0m\n", "avimend", path);
        result = 1;
    } else {
        RECORD_VVR_Debug(-1, "\033[33m%s (%s) failed!\033[0m\n", "avimend", path);
        result = status;
    }
    RECORD_VVR_Debug(0, "RECORD_VVR_FileMan_Recovery. path:%s End(%s)\n", path, result == 0 ? "repaired" : "failed");
    RecordAppIPCDataCommand(IPC_MSG_ID_KDMAIN_RECOVERY_DONE, path, static_cast<int>(strlen(path)));
    return result;
}

static uint32_t RECORD_VVR_Le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

static int RECORD_VVR_Plausible(const unsigned char* id)
{
    for (int i = 0; i < 4; i++)
        if (id[i] < 0x20 || id[i] > 0x7e) return 0;
    return 1;
}

int RECORD_VVR_FrontHasFrames(const char* path)
{
    FILE* file = RECORD_VVR_IsLink(path) ? nullptr : fopen(BoardPath(path).c_str(), "rbe");
    if (file == nullptr) return 0;
    int found = 0;
    unsigned char head[12];
    if (fseeko(file, 0, SEEK_END) == 0) {
        off_t length = ftello(file);
        rewind(file);
        if (fread(head, 1, 12, file) == 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "AVI ", 4) == 0) {
            // Top-level chunks up to the "movi" list; in it every chunk while
            // the headers hold, whatever size an unfinished list declares.
            off_t at = 12;
            int inMovi = 0;
            while (!found && at + 8 <= length) {
                unsigned char chunk[12];
                if (fseeko(file, at, SEEK_SET) != 0 || fread(chunk, 1, 8, file) != 8) break;
                if (!RECORD_VVR_Plausible(chunk)) break;
                uint32_t size = RECORD_VVR_Le32(chunk + 4);
                if (memcmp(chunk, "LIST", 4) == 0) {
                    if (fread(chunk + 8, 1, 4, file) != 4) break;
                    if (memcmp(chunk + 8, "movi", 4) == 0 || inMovi) {
                        inMovi = 1;
                        at += 12;
                        continue;
                    }
                } else if (inMovi) {
                    if (memcmp(chunk, "idx1", 4) == 0) break;
                    if (size > RECORD_VVR_MAX_CHUNK || at + 8 + static_cast<off_t>(size) > length) break;
                    if (memcmp(chunk, "00dc", 4) == 0 && size > 0) found = 1;
                }
                at += 8 + static_cast<off_t>(size) + (size & 1);
            }
        }
    }
    fclose(file);
    return found;
}

static void RECORD_VVR_SFAT_Scan(const char* directory, int depth)
{
    KLV_DIR* dir = KLV_FileOpenDir(directory);
    if (dir == nullptr) return;
    std::vector<std::string> folders, unfinished;
    while (const char* entry = KLV_FileReadDir(dir)) {
        if (strcmp(entry, ".") == 0 || strcmp(entry, "..") == 0) continue;
        char path[KLV_FILEMAN_PATH_MAX];
        if (KLV_snprintf(path, sizeof(path), "%s/%s", directory, entry) >= static_cast<int>(sizeof(path))) {
            RECORD_VVR_Debug(-1, "(%s/%s) path too long, skipped\n", directory, entry);
            continue;
        }
        KLV_FILE_ATTR attr;
        if (KLV_GetFileAttr(path, &attr) < 0) continue;
        if (attr.type == KLV_FILE_TYPE_LINK) {
            // Neither scanned into nor repaired: nothing behind a link is the card's.
            RECORD_VVR_IsLink(path);
            continue;
        }
        if (attr.type == KLV_FILE_TYPE_DIR)
            folders.push_back(path);
        else if (attr.type == KLV_FILE_TYPE_FILE && RECORD_VVR_IsTemporary(entry))
            unfinished.push_back(path);
    }
    KLV_FileCloseDir(dir);

    for (const std::string& file : unfinished) {
        char path[KLV_FILEMAN_PATH_MAX];
        snprintf(path, sizeof(path), "%s", file.c_str());
        RECORD_VVR_Debug(0, "Find Tmp File. (%s) check avimend\n", path);
        if (RECORD_VVR_FileMan_Recovery(path) == 0) {
            RECORD_VVR_Debug(0, "(%s) recovery success\n", path);
            continue;
        }
        RECORD_VVR_Debug(-1, "(%s) recovery fail\n", path);
        // What the front camera recorded is never thrown away: the file stays
        // as it is and is tried again at the next preparation.
        if (RECORD_VVR_FrontHasFrames(path)) {
            RECORD_VVR_Debug(-1, "(%s) kept: its front stream holds frames\n", path);
            continue;
        }
        if (!RECORD_VVR_IsLink(path) && unlink(BoardPath(path).c_str()) == 0)
            RECORD_VVR_Debug(0, "(%s) delete success.\n", path);
        else
            RECORD_VVR_Debug(-1, "(%s) delete fail. (errno %d)\n", path, errno);
    }
    if (depth <= 0) return;
    for (const std::string& folder : folders) RECORD_VVR_SFAT_Scan(folder.c_str(), depth - 1);
}

int RECORD_VVR_SFAT_Recovery(const char* directory)
{
    RECORD_VVR_SFAT_Scan(directory, RECORD_VVR_SCAN_DEPTH);
    return 0;
}
