#include "filelist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "debug_print.h"
#include "platform_util.h"

KD_DEFINE_DEBUG(FileListDebug, "[FileList] ", "BB_DEBUG_FILESCAN")

namespace {

typedef struct {
    FILELIST_ITEM* item;
    int total;
} FILELIST_LIST;

// The catalogue: every array comes from the platform allocator at start.
struct FILELIST_STATE {
    FILELIST_LIST list[FILELIST_TYPE_COUNT];
    FILELIST_LIST play;
    MYIMG_FILELIST_ITEM* myImg;
    int myImgTotal;
    int debugLevel;
};

FILELIST_STATE s_fileList = {};

// Per list index: folder, type letter, extension and the scan type that names it.
const struct {
    const char* folder;
    const char* letter;
    const char* extension;
    int scanType;
} kListTable[FILELIST_TYPE_COUNT] = {
    {"Normal", "N", "avi", 1},  {"Event", "E", "avi", 2},   {"Motion", "M", "avi", 3},
    {"Camcorder", "C", "avi", 4}, {"Ejpg", "J", "jpg", 5},  {"Jpg", "J", "jpg", 5},
    {"Event", "E", "avi", 6},   {"Parking", "P", "avi", 7}, {"Parking", "I", "avi", 8},
    {FILELIST_MYFOLDER, "my", "avi", 13}, {FILELIST_MYFOLDER, "my", "avi", 14}, {FILELIST_MYFOLDER, "my", "avi", 15},
};

bool ValidIndex(int index)
{
    return index >= 0 && index < FILELIST_TYPE_COUNT;
}

bool Ready(const FILELIST_LIST& list)
{
    return list.item != nullptr;
}

// The list index and letter a scan type parses into; -1 for one no scan offers.
int ListOfScanType(int scanType, const char** letter)
{
    static const struct {
        int scanType;
        int index;
    } kScan[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {6, 6}, {7, 7}, {8, 8}, {14, 10}};
    for (const auto& s : kScan)
        if (s.scanType == scanType) {
            *letter = kListTable[s.index].letter;
            return s.index;
        }
    return -1;
}

const char* MyTypeLetter(int myType)
{
    switch (myType) {
    case 0:
        return "N";
    case 1:
    case 6:
        return "E";
    case 2:
        return "M";
    case 3:
        return "C";
    case 4:
    case 5:
        return "J";
    case 7:
        return "P";
    case 8:
        return "I";
    default:
        FileListDebug(-1, "FileListGetMyAVIFilename. myType error:%d\n", myType);
        return "N";
    }
}

int MyTypeOfLetter(const char* letter)
{
    static const struct {
        char letter;
        int myType;
    } kMy[] = {{'N', 0}, {'M', 2}, {'C', 3}, {'E', 6}, {'P', 7}, {'I', 8}};
    for (const auto& m : kMy)
        if (letter[0] == m.letter && letter[1] == '\0') return m.myType;
    return -1;
}

void Broken(int32_t time, struct tm* tm)
{
    time_t seconds = time;
    memset(tm, 0, sizeof(*tm));
    gmtime_r(&seconds, tm);
}

// 1-based position within a list of `total` entries.
bool ValidPos(int pos, int total)
{
    return pos >= 1 && pos <= total;
}

void DumpList(const char* what, const FILELIST_LIST& list)
{
    if (s_fileList.debugLevel < 4) return;
    for (int i = 0; i < list.total; i++) {
        struct tm tm;
        Broken(list.item[i].time, &tm);
        DebugPrint("", "[FileList] %s:%d/%d, sdNum:%d, type:%d, %04d%02d%02d_%02d%02d%02d\n", what, i + 1, list.total,
                   list.item[i].sdNum, list.item[i].type, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min, tm.tm_sec);
    }
}

// Removes entry `at` (0-based): the rest moves up and the freed slot is zeroed.
void RemoveAt(FILELIST_LIST* list, int at)
{
    memmove(&list->item[at], &list->item[at + 1], sizeof(FILELIST_ITEM) * (list->total - at - 1));
    list->total--;
    memset(&list->item[list->total], 0, sizeof(FILELIST_ITEM));
}

bool SameItem(const FILELIST_ITEM& a, const FILELIST_ITEM& b)
{
    return memcmp(&a, &b, sizeof(FILELIST_ITEM)) == 0;
}

}  // namespace

int FileListInit()
{
    s_fileList.debugLevel = DebugLevelFromEnv("BB_DEBUG_FILESCAN");
    size_t total = 0;
    for (int i = 0; i < FILELIST_TYPE_COUNT; i++) {
        if (s_fileList.list[i].item == nullptr)
            s_fileList.list[i].item = static_cast<FILELIST_ITEM*>(bbMemAlloc(sizeof(FILELIST_ITEM) * FILELIST_TYPE_MAX));
        s_fileList.list[i].total = 0;
        total += sizeof(FILELIST_ITEM) * FILELIST_TYPE_MAX;
    }
    if (s_fileList.play.item == nullptr)
        s_fileList.play.item = static_cast<FILELIST_ITEM*>(bbMemAlloc(sizeof(FILELIST_ITEM) * FILELIST_PLAYLIST_MAX));
    s_fileList.play.total = 0;
    total += sizeof(FILELIST_ITEM) * FILELIST_PLAYLIST_MAX;
    if (s_fileList.myImg == nullptr)
        s_fileList.myImg = static_cast<MYIMG_FILELIST_ITEM*>(bbMemAlloc(sizeof(MYIMG_FILELIST_ITEM) * MYIMG_FILELIST_MAX));
    s_fileList.myImgTotal = 0;
    total += sizeof(MYIMG_FILELIST_ITEM) * MYIMG_FILELIST_MAX;
    FileListDebug(0, "Init(item size:%d, total:%d)\n", static_cast<int>(sizeof(FILELIST_ITEM)), static_cast<int>(total));
    return 1;
}

void FileListDeinit()
{
    for (int i = 0; i < FILELIST_TYPE_COUNT; i++) {
        bbMemFree(s_fileList.list[i].item);
        s_fileList.list[i] = FILELIST_LIST{nullptr, 0};
    }
    bbMemFree(s_fileList.play.item);
    s_fileList.play = FILELIST_LIST{nullptr, 0};
    bbMemFree(s_fileList.myImg);
    s_fileList.myImg = nullptr;
    s_fileList.myImgTotal = 0;
    FileListDebug(0, "Deinit\n");
}

void FileListClearType(int index)
{
    if (!ValidIndex(index) || !Ready(s_fileList.list[index])) return;
    memset(s_fileList.list[index].item, 0, sizeof(FILELIST_ITEM) * FILELIST_TYPE_MAX);
    s_fileList.list[index].total = 0;
}

void FileListClear()
{
    for (int i = 0; i < FILELIST_TYPE_COUNT; i++) FileListClearType(i);
    if (Ready(s_fileList.play)) memset(s_fileList.play.item, 0, sizeof(FILELIST_ITEM) * FILELIST_PLAYLIST_MAX);
    s_fileList.play.total = 0;
    MyImgFileListClear();
}

// ---- items and names -------------------------------------------------------

int FileListMakeItem(int scanType, const char* name, FILELIST_ITEM* item)
{
    const char* letter = nullptr;
    int index = ListOfScanType(scanType, &letter);
    if (index < 0 || name == nullptr || item == nullptr) {
        FileListDebug(-1, "MakeItem. scan type error:%d\n", scanType);
        return 0;
    }
    FILELIST_ITEM made;
    memset(&made, 0, sizeof(made));
    made.type = static_cast<uint8_t>(index);
    made.channel = 2;
    int year, month, day, hour, minute, second;
    char prefix[4] = "", mark[4] = "", extension[16] = "";
    bool my = index == 10;
    int fields = my ? sscanf(name, "%04d%02d%02d-%02dh%02dm%02ds_%2[^.]%1[^.].%15s", &year, &month, &day, &hour,
                             &minute, &second, mark, prefix, extension)
                    : sscanf(name, "%04d%02d%02d-%02dh%02dm%02ds_%1[^.].%15s", &year, &month, &day, &hour, &minute,
                             &second, prefix, extension);
    if (fields != (my ? 9 : 8)) {
        FileListDebug(-1, "MakeItem. name format error:%s\n", name);
        return 0;
    }
    if (my) {
        int myType = MyTypeOfLetter(prefix);
        if (myType < 0) {
            FileListDebug(-1, "myfolder error\n");
            return 0;
        }
        if (strcmp(mark, "my") != 0) {
            FileListDebug(-1, "prefix error:%s, prefix:%s\n", mark, "my");
            return 0;
        }
        made.myType = static_cast<uint8_t>(myType);
    } else if (strcmp(prefix, letter) != 0) {
        FileListDebug(-1, "prefix error:%s, prefix:%s\n", prefix, letter);
        return 0;
    }
    if (strncmp(extension, "avi", 3) != 0) {
        FileListDebug(-1, "extension error:%s, extension:%s\n", extension, "avi");
        return 0;
    }
    struct tm tm;
    memset(&tm, 0, sizeof(tm));
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    made.time = static_cast<int32_t>(timegm(&tm));
    *item = made;
    if (s_fileList.debugLevel >= 4) {
        char formed[FILELIST_NAME_MAX];
        FileListMakeFileName(made, formed);
        FileListDebug(4, "MakeItem. input name:%s\n", name);
        FileListDebug(4, "MakeItem. make name:%s\n", formed);
        FileListDebug(4, "MakeItem. item.type:%d, item.myType:%d, item.time:%lld, item.channel:0x%x\n", made.type,
                      made.myType, static_cast<long long>(made.time), made.channel);
    }
    return 1;
}

int FileListMakeSubfolderItem(int scanType, const char* folderName, const char* name, FILELIST_ITEM* item)
{
    if (!FileListMakeItem(scanType, name, item)) return 0;
    struct tm tm;
    memset(&tm, 0, sizeof(tm));
    if (folderName != nullptr && sscanf(folderName, "%04d%02d%02d_%02d%02d%02d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                        &tm.tm_hour, &tm.tm_min, &tm.tm_sec) == 6) {
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        item->folderTime = static_cast<uint32_t>(timegm(&tm));
    }
    return 1;
}

int FileListMakeFileName(FILELIST_ITEM item, char* name)
{
    if (!ValidIndex(item.type)) {
        FileListDebug(-1, "MakeFileName. type error:%d\n", item.type);
        return 0;
    }
    struct tm tm;
    Broken(item.time, &tm);
    const int y = tm.tm_year + 1900, mo = tm.tm_mon + 1;
    if (item.type == 4 || item.type == 5)
        snprintf(name, FILELIST_NAME_MAX, "%04d%02d%02d-%02dh%02dm%02ds_%c.%s", y, mo, tm.tm_mday, tm.tm_hour,
                 tm.tm_min, tm.tm_sec, item.channel, "jpg");
    else if (item.type >= 9)
        snprintf(name, FILELIST_NAME_MAX, "%04d%02d%02d-%02dh%02dm%02ds_%s%s.%s", y, mo, tm.tm_mday, tm.tm_hour,
                 tm.tm_min, tm.tm_sec, "my", MyTypeLetter(item.myType), "avi");
    else
        snprintf(name, FILELIST_NAME_MAX, "%04d%02d%02d-%02dh%02dm%02ds_%s.%s", y, mo, tm.tm_mday, tm.tm_hour,
                 tm.tm_min, tm.tm_sec, kListTable[item.type].letter, "avi");
    return 1;
}

int GetFileItemFileName(FILELIST_ITEM item, char* name)
{
    return FileListMakeFileName(item, name);
}

const char* FileListRoot(int sdNum)
{
    return sdNum < 1 ? FILELIST_SD0_ROOT : FILELIST_SD1_ROOT;
}

int FileListMakeFileNamePath(FILELIST_ITEM item, char* path)
{
    if (!ValidIndex(item.type)) {
        FileListDebug(-1, "MakeFileNamePath. type error:%d\n", item.type);
        return 0;
    }
    char name[FILELIST_NAME_MAX];
    FileListMakeFileName(item, name);
    int n = snprintf(path, FILELIST_NAME_MAX, "%s/%s/%s", FileListRoot(item.sdNum), kListTable[item.type].folder, name);
    return n > 0 && n < FILELIST_NAME_MAX;
}

int GetFileItemFileNamePath(FILELIST_ITEM item, char* path)
{
    return FileListMakeFileNamePath(item, path);
}

int FileListMakeTM(FILELIST_ITEM item, struct tm* tm)
{
    Broken(item.time, tm);
    return 1;
}

void ChangeItem2MyItem(FILELIST_ITEM* item, FILELIST_ITEM* myItem)
{
    memset(myItem, 0, sizeof(*myItem));
    myItem->sdNum = item->sdNum;
    myItem->folderTime = item->folderTime;
    myItem->time = item->time;
    myItem->channel = item->channel;
    myItem->type = 9;
    myItem->myType = item->type;
}

int FileListScanTypeOf(int index)
{
    return ValidIndex(index) ? kListTable[index].scanType : -1;
}

// ---- lists -------------------------------------------------------------------

int FileListItemCompare(int sortType, FILELIST_ITEM a, FILELIST_ITEM b)
{
    if (a.time != b.time) {
        bool aFirst = sortType == 0 ? a.time > b.time : a.time < b.time;
        return aFirst ? -1 : 1;
    }
    return a.channel > b.channel ? 1 : 0;
}

int FileListInsert(FILELIST_ITEM item)
{
    if (!ValidIndex(item.type)) {
        FileListDebug(-1, "FileListInsert. type error:%d\n", item.type);
        return 0;
    }
    FILELIST_LIST& list = s_fileList.list[item.type];
    if (!Ready(list)) return 0;
    if (list.total >= FILELIST_TYPE_MAX) {
        FileListDebug(-1, "FileListInsert. item is overflow:%d\n", list.total);
        return 0;
    }
    // After every entry that is newer, or as new with a channel not above it.
    FILELIST_ITEM* end = list.item + list.total;
    FILELIST_ITEM* at = std::partition_point(list.item, end, [&item](const FILELIST_ITEM& e) {
        return e.time > item.time || (e.time == item.time && e.channel <= item.channel);
    });
    memmove(at + 1, at, sizeof(FILELIST_ITEM) * (end - at));
    *at = item;
    list.total++;
    FileListDebug(4, "Insert. sdNum:%d, type:%d, total:%d[item type:%d, time:%lld, channel:0x%x]\n", item.sdNum,
                  item.type, list.total, item.type, static_cast<long long>(item.time), item.channel);
    return 1;
}

int FileListDeleteItem(FILELIST_ITEM item)
{
    if (!ValidIndex(item.type)) {
        FileListDebug(-1, "FileListDeleteItem. type error:%d\n", item.type);
        return 0;
    }
    FILELIST_LIST& list = s_fileList.list[item.type];
    for (int i = 0; i < list.total; i++) {
        if (!SameItem(list.item[i], item)) continue;
        DumpList("item before", list);
        RemoveAt(&list, i);
        FileListDebug(0, "FileListDeleteItem. %dth, sdNum:%d, type:%d, channel:0x%x\n", i + 1, item.sdNum, item.type,
                      item.channel);
        DumpList("item after", list);
        return 1;
    }
    return 0;
}

int GetFileListTotalNum(int index)
{
    return ValidIndex(index) ? s_fileList.list[index].total : 0;
}

int GetFileListItem(int index, int pos, FILELIST_ITEM* item)
{
    int total = GetFileListTotalNum(index);
    if (!ValidIndex(index) || !ValidPos(pos, total)) {
        FileListDebug(-1, "GetFileListItem. type:%d, index error:%d/%d\n", index, pos, total);
        return 0;
    }
    *item = s_fileList.list[index].item[pos - 1];
    return 1;
}

int GetFileListItemFileName(int index, int pos, char* name)
{
    int total = GetFileListTotalNum(index);
    if (!ValidIndex(index) || !ValidPos(pos, total)) {
        FileListDebug(-1, "GetFileListItemFileName. type:%d, index error:%d/%d\n", index, pos, total);
        return 0;
    }
    return FileListMakeFileName(s_fileList.list[index].item[pos - 1], name);
}

int GetFileListItemFileNamePath(int index, int pos, char* path)
{
    int total = GetFileListTotalNum(index);
    if (!ValidIndex(index) || !ValidPos(pos, total)) {
        FileListDebug(-1, "GetFileListItemFileNamePath. type:%d, index error:%d/%d\n", index, pos, total);
        return 0;
    }
    return FileListMakeFileNamePath(s_fileList.list[index].item[pos - 1], path);
}

// ---- the play list -----------------------------------------------------------

void FileListPlayListSort(int sortType)
{
    FILELIST_LIST& play = s_fileList.play;
    if (play.total < 2) {
        FileListDebug(3, "FileListPlayListSort. sortToalNum:%d\n", play.total);
        return;
    }
    // Ordered by time and channel; entries equal in both keep a fixed order by card and list.
    std::sort(play.item, play.item + play.total, [sortType](const FILELIST_ITEM& a, const FILELIST_ITEM& b) {
        if (a.time != b.time || a.channel != b.channel) return FileListItemCompare(sortType, b, a) == 1;
        if (a.sdNum != b.sdNum) return a.sdNum < b.sdNum;
        return a.type < b.type;
    });
}

int FileListCopy(int index)
{
    if (!ValidIndex(index)) {
        FileListDebug(-1, "FileListCopy. type error:%d\n", index);
        return 0;
    }
    const FILELIST_LIST& from = s_fileList.list[index];
    FILELIST_LIST& play = s_fileList.play;
    int room = FILELIST_PLAYLIST_MAX - play.total;
    int count = from.total < room ? from.total : room;
    if (count < from.total)
        FileListDebug(-1, "FileListCopy. playlist is overflow:%d, type:%d, dropped:%d\n", play.total, index,
                      from.total - count);
    if (count > 0) memcpy(play.item + play.total, from.item, sizeof(FILELIST_ITEM) * count);
    play.total += count;
    return count;
}

int FileListMakePlayList(int playType, int sortType)
{
    static const int kLists[16][9] = {
        {0, 2, 6, 7, 8, 3, 10, 11, -1},
        {0, -1}, {6, 7, 8, -1}, {2, -1}, {3, -1}, {4, 5, -1}, {6, -1}, {7, 8, -1}, {8, -1},
        {0, 6, -1}, {2, 7, 8, -1}, {-1}, {-1}, {9, -1}, {10, -1}, {-1},
    };
    if (playType < 0 || playType > 15) {
        FileListDebug(-1, "FileListMakePlayList. type error:%d\n", playType);
        return 0;
    }
    FILELIST_LIST& play = s_fileList.play;
    if (!Ready(play)) return 0;
    memset(play.item, 0, sizeof(FILELIST_ITEM) * FILELIST_PLAYLIST_MAX);
    play.total = 0;
    int filled = 0;
    for (int i = 0; kLists[playType][i] >= 0; i++)
        if (FileListCopy(kLists[playType][i]) > 0) filled++;
    if (play.total > 1 && (filled >= 2 || sortType != 0)) FileListPlayListSort(sortType);
    FileListDebug(4, "Play List. type:%d, sortType:%d, sort total:%d\n", playType, sortType, play.total);
    return play.total;
}

int GetFileListSortTotalNum()
{
    return s_fileList.play.total;
}

// The play-list entry at `pos`, or null after "<function>. index error:%d/%d".
static const FILELIST_ITEM* SortItem(const char* function, int pos)
{
    if (!ValidPos(pos, s_fileList.play.total)) {
        FileListDebug(-1, "%s. index error:%d/%d\n", function, pos, s_fileList.play.total);
        return nullptr;
    }
    return &s_fileList.play.item[pos - 1];
}

int GetFileListSortItem(int pos, FILELIST_ITEM* item)
{
    const FILELIST_ITEM* found = SortItem("GetFileListSortItem", pos);
    if (found) *item = *found;
    return found != nullptr;
}

int GetFileListSortItemFileName(int pos, char* name)
{
    const FILELIST_ITEM* found = SortItem("GetFileListSortItemFileName", pos);
    return found ? FileListMakeFileName(*found, name) : 0;
}

int GetFileListSortItemFileNamePath(int pos, char* path)
{
    const FILELIST_ITEM* found = SortItem("GetFileListSortItemFileNamePath", pos);
    return found ? FileListMakeFileNamePath(*found, path) : 0;
}

int GetFileListSortItemTM(int pos, struct tm* tm)
{
    const FILELIST_ITEM* found = SortItem("GetFileListSortItemTM", pos);
    return found ? FileListMakeTM(*found, tm) : 0;
}

int GetFileListSortItemType(int pos, int* type)
{
    const FILELIST_ITEM* found = SortItem("GetFileListSortItemType", pos);
    if (found) *type = FileListScanTypeOf(found->type);
    return found != nullptr;
}

int GetFileListSortItemSDNum(int pos, int* sdNum)
{
    const FILELIST_ITEM* found = SortItem("GetFileListSortItemSDNum", pos);
    if (found) *sdNum = found->sdNum;
    return found != nullptr;
}

int FileListDeletePlayList(int pos)
{
    FILELIST_LIST& play = s_fileList.play;
    if (!ValidPos(pos, play.total)) {
        FileListDebug(-1, "FileListDeletePlayList. index error:%d/%d\n", pos, play.total);
        return 0;
    }
    FILELIST_ITEM item = play.item[pos - 1];
    FileListDeleteItem(item);
    DumpList("playlist before", play);
    RemoveAt(&play, pos - 1);
    FileListDebug(0, "delete index:%d/%d, sdNum:%d, type:%d, channel:0x%x\n", pos, play.total + 1, item.sdNum,
                  item.type, item.channel);
    DumpList("playlist after", play);
    return 1;
}

// ---- the my-image list --------------------------------------------------------

int MyImgFileListInsert(const char* name)
{
    if (s_fileList.myImg == nullptr || name == nullptr) return 0;
    if (s_fileList.myImgTotal >= MYIMG_FILELIST_MAX) {
        FileListDebug(-1, "MyImgFileListInsert. item is overflow:%d\n", s_fileList.myImgTotal);
        return 0;
    }
    MYIMG_FILELIST_ITEM hand;
    memset(&hand, 0, sizeof(hand));
    if (sscanf(name, "%03d_%255s", &hand.index, hand.path) != 2) {
        FileListDebug(-1, "MyImgFileListInsert. name error:%s\n", name);
        return 0;
    }
    // Walking from the first entry, the record in hand swaps with every lower index.
    for (int i = 0; i < s_fileList.myImgTotal; i++)
        if (s_fileList.myImg[i].index < hand.index) std::swap(s_fileList.myImg[i], hand);
    s_fileList.myImg[s_fileList.myImgTotal++] = hand;
    FileListDebug(4, "MyImgFileListInsert. path:%s, index:%d, path:%s\n", name, hand.index, hand.path);
    return 1;
}

int MyImgFileListDelete(int pos)
{
    if (!ValidPos(pos, s_fileList.myImgTotal)) {
        FileListDebug(-1, "MyImgFileListDelete. index error:%d\n", pos);
        return 0;
    }
    memmove(&s_fileList.myImg[pos - 1], &s_fileList.myImg[pos],
            sizeof(MYIMG_FILELIST_ITEM) * (s_fileList.myImgTotal - pos));
    s_fileList.myImgTotal--;
    memset(&s_fileList.myImg[s_fileList.myImgTotal], 0, sizeof(MYIMG_FILELIST_ITEM));
    return 1;
}

void MyImgFileListPlayListSort(int sortType)
{
    if (s_fileList.myImgTotal < 2) {
        FileListDebug(3, "MyImgFileListPlayListSort. sortToalNum:%d\n", s_fileList.myImgTotal);
        return;
    }
    MYIMG_FILELIST_ITEM* list = s_fileList.myImg;
    for (int i = 0; i < s_fileList.myImgTotal - 1; i++)
        for (int j = i + 1; j < s_fileList.myImgTotal; j++) {
            bool before = sortType == 0 ? list[j].index > list[i].index : list[j].index < list[i].index;
            if (before) std::swap(list[i], list[j]);
        }
}

int GetMyImgFileListItem(int pos, MYIMG_FILELIST_ITEM* item)
{
    if (!ValidPos(pos, s_fileList.myImgTotal)) {
        FileListDebug(-1, "GetMyImgFileListItem. index error:%d/%d\n", pos, s_fileList.myImgTotal);
        return 0;
    }
    *item = s_fileList.myImg[pos - 1];
    return 1;
}

int GetMyImgFileListTotalNum()
{
    return s_fileList.myImgTotal;
}

int GetMyImgFileListMaxIndex()
{
    return s_fileList.myImgTotal > 0 ? s_fileList.myImg[0].index : 0;
}

void MyImgFileListClear()
{
    if (s_fileList.myImg != nullptr) memset(s_fileList.myImg, 0, sizeof(MYIMG_FILELIST_ITEM) * MYIMG_FILELIST_MAX);
    s_fileList.myImgTotal = 0;
}

void MyImgFileListPlayListPrint()
{
    if (s_fileList.myImgTotal == 0) FileListDebug(0, "MyImgFileListPlayListPrint. empty\n");
    for (int i = 0; i < s_fileList.myImgTotal; i++)
        FileListDebug(0, "MyImgFileList[%d]. index:%d, path:%s\n", i, s_fileList.myImg[i].index, s_fileList.myImg[i].path);
}

// ---- wrappers -------------------------------------------------------------------

int GetPlayListTotalNum()
{
    FileListDebug(3, "GetPlayListTotalNum\n");
    return GetFileListSortTotalNum();
}

int GetPlayListFileName(int pos, char* name)
{
    FileListDebug(3, "GetPlayListFileName - %d\n", pos);
    return GetFileListSortItemFileName(pos, name);
}

int GetPlayListFilePath(int pos, char* path)
{
    FileListDebug(3, "GetPlayListFilePath - %d\n", pos);
    return GetFileListSortItemFileNamePath(pos, path);
}

int GetPlayListTM(int pos, struct tm* tm)
{
    FileListDebug(3, "GetPlayListTM - %d\n", pos);
    return GetFileListSortItemTM(pos, tm);
}

int GetPlayListType(int pos, int* type)
{
    FileListDebug(3, "GetPlayListType - %d\n", pos);
    return GetFileListSortItemType(pos, type);
}

int GetPlayListSDNum(int pos, int* sdNum)
{
    FileListDebug(3, "GetPlayListSDNum - %d\n", pos);
    return GetFileListSortItemSDNum(pos, sdNum);
}

int GetListFileName(int index, int pos, char* name)
{
    FileListDebug(3, "GetListFileName - %d\n", pos);
    return GetFileListItemFileName(index, pos, name);
}

int GetListFilePath(int index, int pos, char* path)
{
    FileListDebug(3, "GetListFilePath - %d\n", pos);
    return GetFileListItemFileNamePath(index, pos, path);
}

int GetPlayListMyImgTotalNum()
{
    FileListDebug(3, "GetPlayListMyImgTotalNum\n");
    return GetMyImgFileListTotalNum();
}

int GetPlayListMyImgMaxIndex()
{
    FileListDebug(3, "GetPlayListMyImgMaxIndex\n");
    return GetMyImgFileListMaxIndex();
}

int PlayListMyImgInsert(const char* name)
{
    FileListDebug(3, "PlayListMyImgInsert - %s\n", name ? name : "");
    return MyImgFileListInsert(name);
}

int PlayListMyImgDelete(int pos)
{
    FileListDebug(3, "PlayListMyImgDelete - %d\n", pos);
    return MyImgFileListDelete(pos);
}

void ClearPlayListMyImg()
{
    FileListDebug(3, "ClearPlayListMyImg\n");
    MyImgFileListClear();
}

void PrintPlayListMyImg()
{
    FileListDebug(3, "PrintPlayListMyImg\n");
    MyImgFileListPlayListPrint();
}

int GetListMyImgFileName(int pos, char* name)
{
    FileListDebug(3, "GetListMyImgFileName - %d\n", pos);
    MYIMG_FILELIST_ITEM item;
    if (!GetMyImgFileListItem(pos, &item)) return 0;
    snprintf(name, FILELIST_NAME_MAX, "%03d_%.250s", item.index, item.path);
    return 1;
}

int GetListMyImgFilePath(int pos, char* path)
{
    FileListDebug(3, "GetListMyImgFilePath - %d\n", pos);
    MYIMG_FILELIST_ITEM item;
    if (!GetMyImgFileListItem(pos, &item)) return 0;
    int n = snprintf(path, FILELIST_NAME_MAX, "%s/%s/%03d_%s", FILELIST_SD0_ROOT, FILELIST_MYFOLDER, item.index,
                     item.path);
    return n > 0 && n < FILELIST_NAME_MAX;
}

int GetListMyImgVideoFileName(int pos, int* index, char* name)
{
    FileListDebug(3, "GetListMyImgVideoFileName - %d\n", pos);
    MYIMG_FILELIST_ITEM item;
    if (!GetMyImgFileListItem(pos, &item)) return 0;
    *index = item.index;
    snprintf(name, FILELIST_NAME_MAX, "%s", item.path);
    return 1;
}
