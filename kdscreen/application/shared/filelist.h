// The recording-file catalogue: one list per recording kind (newest first),
// the play list a screen gathers from them, and the list of still images
// captured into My Folder. Entries are 12-byte items parsed from the file
// names the recorder writes and formed back into names and paths. The folder
// scans that fill the lists stand beside it (file_scan.cpp).
#pragma once

#include <cstdint>
#include <ctime>

#define FILELIST_TYPE_COUNT 12
#define FILELIST_TYPE_MAX 4000
#define FILELIST_PLAYLIST_MAX 20000
#define MYIMG_FILELIST_MAX 10
#define FILELIST_NAME_MAX 256

#define FILELIST_SD0_ROOT "/mnt/mmc"
#define FILELIST_SD1_ROOT "/mnt/mmc1"
#define FILELIST_MYFOLDER "MyFolder"

#pragma pack(push, 1)
typedef struct {
    uint8_t sdNum;         // 0 first card, 1 second card
    uint8_t type;          // list index 0..11
    uint8_t myType;        // My Folder entries: the list the copy was made from
    uint32_t folderTime;   // dated sub-folder, 0 for a file in its type folder
    int32_t time;          // seconds of the date and time in the name
    uint8_t channel;       // 2: one AVI file holds every stream
} FILELIST_ITEM;
#pragma pack(pop)

static_assert(sizeof(FILELIST_ITEM) == 12, "FILELIST_ITEM is 12 bytes packed");

typedef struct {
    char path[FILELIST_NAME_MAX];   // the name after "%03d_"
    int32_t index;                  // the capture index
} MYIMG_FILELIST_ITEM;

int FileListInit();
void FileListDeinit();
void FileListClear();
void FileListClearType(int index);

// Parsing and forming.
int FileListMakeItem(int scanType, const char* name, FILELIST_ITEM* item);
int FileListMakeSubfolderItem(int scanType, const char* folderName, const char* name, FILELIST_ITEM* item);
int FileListMakeFileName(FILELIST_ITEM item, char* name);
int GetFileItemFileName(FILELIST_ITEM item, char* name);
int FileListMakeFileNamePath(FILELIST_ITEM item, char* path);
int GetFileItemFileNamePath(FILELIST_ITEM item, char* path);
int FileListMakeTM(FILELIST_ITEM item, struct tm* tm);
void ChangeItem2MyItem(FILELIST_ITEM* item, FILELIST_ITEM* myItem);
// The scan type a list is known by (table of the catalogue), -1 for an index above 11.
int FileListScanTypeOf(int index);
// The card root of an item's card number.
const char* FileListRoot(int sdNum);

// Lists.
int FileListInsert(FILELIST_ITEM item);
int FileListDeleteItem(FILELIST_ITEM item);
int GetFileListTotalNum(int index);
int GetFileListItem(int index, int pos, FILELIST_ITEM* item);
int GetFileListItemFileName(int index, int pos, char* name);
int GetFileListItemFileNamePath(int index, int pos, char* path);

// The play list.
int FileListMakePlayList(int playType, int sortType);
void FileListPlayListSort(int sortType);
int FileListCopy(int index);
int GetFileListSortTotalNum();
int GetFileListSortItem(int pos, FILELIST_ITEM* item);
int GetFileListSortItemFileName(int pos, char* name);
int GetFileListSortItemFileNamePath(int pos, char* path);
int GetFileListSortItemTM(int pos, struct tm* tm);
int GetFileListSortItemType(int pos, int* type);
int GetFileListSortItemSDNum(int pos, int* sdNum);
int FileListDeletePlayList(int pos);
// Order of two items: 1 when a belongs after b.
int FileListItemCompare(int sortType, FILELIST_ITEM a, FILELIST_ITEM b);

// The my-image list.
int MyImgFileListInsert(const char* name);
int MyImgFileListDelete(int pos);
void MyImgFileListPlayListSort(int sortType);
int GetMyImgFileListItem(int pos, MYIMG_FILELIST_ITEM* item);
int GetMyImgFileListTotalNum();
int GetMyImgFileListMaxIndex();
void MyImgFileListClear();
void MyImgFileListPlayListPrint();

// Thin wrappers over the getters.
int GetPlayListTotalNum();
int GetPlayListFileName(int pos, char* name);
int GetPlayListFilePath(int pos, char* path);
int GetPlayListTM(int pos, struct tm* tm);
int GetPlayListType(int pos, int* type);
int GetPlayListSDNum(int pos, int* sdNum);
int GetListFileName(int index, int pos, char* name);
int GetListFilePath(int index, int pos, char* path);
int GetPlayListMyImgTotalNum();
int GetPlayListMyImgMaxIndex();
int PlayListMyImgInsert(const char* name);
int PlayListMyImgDelete(int pos);
void ClearPlayListMyImg();
void PrintPlayListMyImg();
int GetListMyImgFileName(int pos, char* name);
int GetListMyImgFilePath(int pos, char* path);
int GetListMyImgVideoFileName(int pos, int* index, char* name);
