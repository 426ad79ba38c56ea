#include "file_scan.h"

#include <dirent.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "board.h"
#include "debug_print.h"
#include "filelist.h"

KD_DECLARE_DEBUG(FileListDebug);

const char* const kFileScanRecordingPattern =
    "^[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
const char* const kFileScanMyFolderPattern =
    "^[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{2}[A-Z]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
const char* const kFileScanImagePattern =
    "^[0-9]{3}+_[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{1}\\.[J]{1}[P]{1}[G]{1}$";
const char* const kFileScanMyImagePattern =
    "^[0-9]{3}+_[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{2}[A-Z]{1}\\.[J]{1}[P]{1}[G]{1}$";
const char* const kFileScanReservePattern =
    "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}[D]{1}[0-9]{4}\\.[S]{1}[Y]{1}"
    "[S]{1}$";

namespace {

// Compiled patterns, kept for the process: a card holds thousands of names,
// and compiling the same few patterns for each would dominate a scan.
struct COMPILED_PATTERN {
    std::string text;
    regex_t regex;
    int ok;
};

std::mutex s_patternLock;
COMPILED_PATTERN s_patterns[16];
int s_patternCount = 0;

const COMPILED_PATTERN* Compiled(const char* pattern)
{
    std::lock_guard<std::mutex> hold(s_patternLock);
    for (int i = 0; i < s_patternCount; i++)
        if (s_patterns[i].text == pattern) return &s_patterns[i];
    if (s_patternCount >= static_cast<int>(sizeof(s_patterns) / sizeof(s_patterns[0]))) return nullptr;
    COMPILED_PATTERN& slot = s_patterns[s_patternCount++];
    slot.text = pattern;
    slot.ok = regcomp(&slot.regex, pattern, REG_EXTENDED | REG_ICASE | REG_NOSUB) == 0;
    return &slot;
}

struct SCAN_FOLDER {
    const char* folder;
    const char* pattern;   // null: either image pattern
};

// The folder and pattern of a scan type; false for a type no scan offers.
bool ScanFolder(int scanType, SCAN_FOLDER* out)
{
    switch (scanType) {
    case 1:
        *out = {"Normal", kFileScanRecordingPattern};
        return true;
    case 2:
    case 6:
        *out = {"Event", kFileScanRecordingPattern};
        return true;
    case 3:
        *out = {"Motion", kFileScanRecordingPattern};
        return true;
    case 4:
        *out = {"Camcorder", kFileScanRecordingPattern};
        return true;
    case 7:
    case 8:
        *out = {"Parking", kFileScanRecordingPattern};
        return true;
    case 11:
        *out = {"Ejpg", kFileScanRecordingPattern};
        return true;
    case 12:
        *out = {"Jpg", kFileScanRecordingPattern};
        return true;
    case 13:
    case 14:
        *out = {FILELIST_MYFOLDER, kFileScanMyFolderPattern};
        return true;
    case 15:
        *out = {FILELIST_MYFOLDER, nullptr};
        return true;
    default:
        return false;
    }
}

bool IsDirectory(const std::string& hostFolder, const struct dirent* entry)
{
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN) return false;
    struct stat st;
    return stat((hostFolder + "/" + entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const int kScanTypes[] = {1, 3, 4, 6, 7, 8, 14, 15};

// Removes the file at a card path: the line of either outcome.
void RemoveListedFile(const char* path)
{
    if (unlink(BoardPath(path).c_str()) != 0) {
        int error = errno;
        FileListDebug(-1, "%s file delete error:%d(%s)\n", path, error, strerror(error));
    } else {
        FileListDebug(0, "%s file delete success.\n", path);
    }
}

}  // namespace

int PatternMatch(const char* pattern, const char* name)
{
    const COMPILED_PATTERN* compiled = pattern ? Compiled(pattern) : nullptr;
    if (compiled == nullptr || !compiled->ok) {
        FileListDebug(-1, "PatternMatch regular expresstion fail  - %s\n", pattern ? pattern : "");
        return 0;
    }
    if (regexec(&compiled->regex, name, 0, nullptr, 0) == 0) {
        FileListDebug(4, "PatternMatch success  - %s\n", name);
        return 1;
    }
    FileListDebug(4, "PatternMatch not match  - %s\n", name);
    return 0;
}

int FolderScan(int card, int scanType)
{
    SCAN_FOLDER scan;
    if (!ScanFolder(scanType, &scan)) {
        FileListDebug(-1, "type error - %d\n", scanType);
        return 0;
    }
    const int sdNum = card < 1 ? 0 : 1;
    char folder[128];
    snprintf(folder, sizeof(folder), "%s/%s", FileListRoot(sdNum), scan.folder);
    const std::string host = BoardPath(folder);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        FileListDebug(-1, "folder  - %s is not exist.\n", folder);
        return 0;
    }
    FileListDebug(1, "folder  - %s\n", folder);
    DIR* dir = opendir(host.c_str());
    if (dir == nullptr) {
        FileListDebug(-1, "folder open error - %s\n", folder);
        return 1;
    }
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' || IsDirectory(host, entry)) {
            FileListDebug(3, "%s/%s subfolder skip\n", folder, name);
            continue;
        }
        FileListDebug(3, "insert - %s\n", name);
        if (scanType == 15) {
            if (PatternMatch(kFileScanImagePattern, name) || PatternMatch(kFileScanMyImagePattern, name))
                MyImgFileListInsert(name);
            continue;
        }
        FILELIST_ITEM item;
        if (PatternMatch(scan.pattern, name) && FileListMakeItem(scanType, name, &item)) {
            item.sdNum = static_cast<uint8_t>(sdNum);
            FileListInsert(item);
        }
    }
    closedir(dir);
    return 1;
}

int PlaySDScan(int card)
{
    for (int scanType : kScanTypes) FolderScan(card, scanType);
    return 1;
}

int PlaySDScanInit(int card)
{
    FileListDebug(0, "PlaySDScanInit - %d\n", card);
    FileListClear();
    return PlaySDScan(card);
}

void PlayMyFolderScanInit(int card)
{
    FileListClearType(10);
    FolderScan(card, 14);
}

int MakePlayList(int playType, int sortType)
{
    FileListDebug(3, "MakePlayList - type:%d, sortType:%d\n", playType, sortType);
    if (playType == 15) {
        MyImgFileListPlayListSort(sortType);
        return GetMyImgFileListTotalNum();
    }
    return FileListMakePlayList(playType, sortType);
}

int DeleteListFile(int listIndex, int pos)
{
    FileListDebug(3, "DeleteListFile. type:%d, index:%d\n", listIndex, pos);
    FILELIST_ITEM item;
    char path[FILELIST_NAME_MAX];
    if (!GetFileListItem(listIndex, pos, &item) || !GetListFilePath(listIndex, pos, path)) return 0;
    RemoveListedFile(path);
    return FileListDeleteItem(item);
}

int DeletePlayListFile(int pos)
{
    FileListDebug(3, "DeletePlayListFile - %d\n", pos);
    char path[FILELIST_NAME_MAX];
    if (!GetPlayListFilePath(pos, path)) return 0;
    RemoveListedFile(path);
    return FileListDeletePlayList(pos);
}

int FolderRecFileScan(int card, int scanType)
{
    SCAN_FOLDER scan;
    if (!ScanFolder(scanType, &scan)) {
        FileListDebug(-1, "type error - %d\n", scanType);
        return 0;
    }
    char folder[128];
    snprintf(folder, sizeof(folder), "%s/%s", FileListRoot(card), scan.folder);
    const std::string host = BoardPath(folder);
    DIR* dir = opendir(host.c_str());
    if (dir == nullptr) return 0;
    int count = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (IsDirectory(host, entry)) continue;
        if (PatternMatch(kFileScanRecordingPattern, entry->d_name) || PatternMatch(kFileScanReservePattern, entry->d_name))
            count++;
    }
    closedir(dir);
    return count;
}

void RecFileCount(RECFILE_CNT* count)
{
    static const int kTypes[6] = {1, 3, 4, 6, 7, 8};
    for (int i = 0; i < 6; i++) count->count[i] = FolderRecFileScan(0, kTypes[i]);
}
