/*
 * Shows one page of a play type's entries as rows or tiles and turns touches into paging, sorting,
 * folder changes, playing, or a move into My Folder. The position lives in the shared GUI_PLAYER:
 * currNum is the page's first entry, counted from 1, and listSelectIndex the offset of the
 * selected one. Touches go to an open popup first, then to the window, and a released button ends
 * in OnButton. Changes of position refill the page arrays with GetFileList before DrawListWindow
 * rebuilds the window, while ReadThumb fills the tiles step by step.
 */
#include "play_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app_list.h"
#include "board.h"
#include "file_scan.h"
#include "filelist.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "gui_request.h"
#include "ipc_catalogue.h"
#include "popup.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "thumb.h"
#include "timer_service.h"

namespace {

// This table also decides which ids are accepted: OnButton drops an id without a name, so a new
// button needs a row here before its case can run.
const struct {
    int id;
    const char* name;
} kButtonNames[] = {
    {2015, "PLAY_LIST_ID_LIST_MAIN_MENU"},   {2016, "MAINMENU_ID_PLAY"},
    {2018, "PLAY_LIST_ID_LIST_RETURN"},      {2019, "PLAY_LIST_ID_LIST_TOP"},
    {2020, "PLAY_LIST_ID_LIST_PAGE_UP"},     {2021, "PLAY_LIST_ID_LIST_PAGE_UP3"},
    {2022, "PLAY_LIST_ID_LIST_PAGE_DOWN3"},  {2023, "PLAY_LIST_ID_LIST_PAGE_DOWN"},
    {2024, "PLAY_LIST_ID_LIST_BOTTOM"},      {2025, "PLAY_LIST_ID_LIST_LIST"},
    {2026, "PLAY_LIST_ID_LIST_THUMB"},       {2027, "PLAY_LIST_ID_LIST_ALL"},
    {2028, "PLAY_LIST_ID_LIST_DRIVE"},       {2029, "PLAY_LIST_ID_LIST_EVENT"},
    {2030, "PLAY_LIST_ID_LIST_PARK"},        {2031, "PLAY_LIST_ID_LIST_MANUAL"},
    {2032, "PLAY_LIST_ID_LIST_SNAPSHOT"},    {2033, "PLAY_LIST_ID_LIST_MY"},
    {2034, "PLAY_LIST_ID_LIST_HOME"},        {2035, "PLAY_LIST_ID_LIST_LIVE"},
    {2036, "PLAY_LIST_ID_LIST_SORT"},        {2037, "PLAY_LIST_ID_LIST_SORT_DESCEND"},
    {2038, "PLAY_LIST_ID_LIST_SORT_ASCEND"}, {2039, "PLAY_LIST_ID_LIST_POPUP_BG"},
    {2040, "PLAY_LIST_ID_LIST_DRIVE_ALL"},   {2041, "PLAY_LIST_ID_LIST_DRIVE_DRIVE"},
    {2042, "PLAY_LIST_ID_LIST_DRIVE_EVENT"}, {2043, "PLAY_LIST_ID_LIST_PARK_ALL"},
    {2044, "PLAY_LIST_ID_LIST_PARK_MOTION"}, {2045, "PLAY_LIST_ID_LIST_PARK_EVENT"},
    {2046, "PLAY_LIST_ID_LIST_PARK_EVENT_AI"}, {2047, "PLAY_LIST_ID_LIST_MY_COPY"},
    {2048, "PLAY_LIST_ID_LIST_MY_MY"},       {2049, "PLAY_LIST_ID_LIST_MY_VIDEO"},
    {2050, "PLAY_LIST_ID_LIST_MY_IMAGE"},    {2051, "PLAY_LIST_ID_LIST_GOTO_SETTING"},
    {2052, "PLAY_LIST_ID_LIST_GOTO_ROOT"},   {2053, "PLAY_LIST_ID_LIST_GOTO_HOME"},
    {2054, "PLAY_LIST_ID_LIST_GOTO_DRIVE"},  {2055, "PLAY_LIST_ID_LIST_GOTO_PARK"},
    {433, "MY_FOLDER_COPY_YES"},             {434, "MY_FOLDER_COPY_NO"},
    {435, "MY_FOLDER_OVERWRITE_YES"},        {436, "MY_FOLDER_OVERWRITE_NO"},
    {437, "MY_FOLDER_DUPLICATE"},            {438, "MY_FOLDER_COPY_DONE"},
    {439, "MY_FOLDER_COPY_FAIL"},
};

const char* ButtonName(int id)
{
    for (const auto& b : kButtonNames)
        if (b.id == id) return b.name;
    if (id >= 2002 && id <= 2006) return "PLAY_LIST_ID_LIST_ITEM";
    if (id >= 2009 && id <= 2014) return "PLAY_LIST_ID_LIST_THUMB_ITEM";
    return nullptr;
}

// The folder button that shows a play type.
int FolderButtonOf(int type)
{
    // Types chosen in a popup share the button that opens it: 1, 6 and 9 give 2028, while 3, 7, 8
    // and 10 give 2030. Types 14 and 15 give their own popup buttons instead of 2033, and types
    // without a button, such as 11, give -1.
    switch (type) {
    case 0:
        return 2027;
    case 1:
    case 6:
    case 9:
        return 2028;
    case 2:
        return 2029;
    case 3:
    case 7:
    case 8:
    case 10:
        return 2030;
    case 4:
        return 2031;
    case 5:
        return 2032;
    case 13:
        return 2033;
    case 14:
        return 2049;
    case 15:
        return 2050;
    default:
        return -1;
    }
}

// OnButton uses this to ignore the copy button while a My Folder list is shown.
bool IsMyFolderType(int type)
{
    return type == 13 || type == 14 || type == 15;
}

// Every byte under a folder, sub-folders counted too (by their files' sizes).
unsigned long long FolderBytes(const std::string& host)
{
    unsigned long long total = 0;
    DIR* dir = opendir(host.c_str());
    // A folder that can't be opened counts as 0 bytes, the same as an empty one.
    if (dir == nullptr) return 0;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        std::string path = host + "/" + entry->d_name;
        struct stat st;
        // lstat does not follow links, so a link counts with its own size and a link to a folder
        // can't lead the recursion round in a loop.
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            total += FolderBytes(path);
        else
            total += static_cast<unsigned long long>(st.st_size);
    }
    closedir(dir);
    return total;
}

// Copies a file across devices, flushed to its card before it counts; 1 when done.
int CopyAcross(const std::string& from, const std::string& to)
{
    int in = open(from.c_str(), O_RDONLY);
    if (in < 0) return 0;
    // O_EXCL refuses a target that already exists, so the unlink at the end can only remove a file
    // this call has made.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0) {
        close(in);
        return 0;
    }
    // Static, which keeps 64 KB off the stack but means that two threads must not copy at the same
    // time.
    static char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer, sizeof(buffer));
        if (n == 0) break;
        // A short write, as on a card that fills up, counts as a failure just like a read error.
        if (n < 0 || write(out, buffer, static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    // The calls stand to the left of "&& ok" so that they run even after a failed copy; the other
    // way round, a failure would leave the descriptor open.
    ok = fsync(out) == 0 && ok;
    ok = close(out) == 0 && ok;
    close(in);
    if (!ok) unlink(to.c_str());
    return ok ? 1 : 0;
}

// The entries of My Folder list 10 that lie on a card.
int MyFolderCount(int sdNum)
{
    int count = 0;
    // File list positions start at 1, and an entry that can't be fetched is left out of the count.
    for (int pos = 1; pos <= GetFileListTotalNum(10); pos++) {
        FILELIST_ITEM item;
        if (GetFileListItem(10, pos, &item) && item.sdNum == sdNum) count++;
    }
    return count;
}

// The last (oldest) entry of list 10 on a card, 0 for none.
int MyFolderOldest(int sdNum)
{
    for (int pos = GetFileListTotalNum(10); pos >= 1; pos--) {
        FILELIST_ITEM item;
        if (GetFileListItem(10, pos, &item) && item.sdNum == sdNum) return pos;
    }
    return 0;
}

}  // namespace

// A kind of -1 means that no popup of that sort is open. The decoder flag starts at 0, so the
// first Reload sends the start request.
CPlayList::CPlayList(int id, const char* name, void* surface, void** fonts)
    : CScreenApp(id, name, surface, fonts, "BB_DEBUG_PLAYLIST"), m_window(nullptr), m_popup(nullptr), m_popupOpen(0),
      m_folderKind(-1), m_myFolderKind(-1), m_player(GetGuiPlayer()), m_decoderStarted(0), m_thumbReading(0)
{
    memset(&m_appInfo, 0, sizeof(m_appInfo));
}

CPlayList::~CPlayList()
{
    CPlayList::Exit();
}

int CPlayList::Reload()
{
    AppDebug(0, "Reload\n");
    m_thumbReading = 0;
    AppDebug(1, "%s ------> Enter Play Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_ENTER_PLAY);
    // Exit does not clear this flag, so coming back from the play screen sends no second start;
    // GotoLive clears it when it sends the stop.
    if (!m_decoderStarted) {
        m_decoderStarted = 1;
        AppDebug(1, "%s ------> Play Decoder Start Request.\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_PLAY_DECODER_START);
    }
    ThumbInit(GUI_PLAYER_PAGE_MAX, 268, 160);
    m_appInfo = *GetBlackBoxAppInfo();
    m_player = GetGuiPlayer();
    m_player->pageMax = 5;
    m_player->listType = 0;
    m_player->sortType = 0;
    ClosePopup();
    // After playing, currNum is the entry played and must become a page start again. Entry 13
    // gives row (13 - 1) % 5 = 2 and currNum 11. This needs pageMax to be 5, as set above.
    if (m_player->currNum > 0) {
        m_player->listSelectIndex = (m_player->currNum - 1) % 5;
        m_player->currNum -= m_player->listSelectIndex;
    }
    m_exited = 0;
    // Mode 0 keeps the position just worked out if the list still reaches that far.
    ReadFolder(m_player->fileListType, 0);
    StartTimer(GUI_TIMER_ID_PLAY_LIST_EXIT, 60000);
    KillTimer(GUI_TIMER_ID_PLAY_THUMB_LIST);
    KillTimer(GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT);
    return 1;
}

int CPlayList::Exit()
{
    if (!m_exited) AppDebug(0, "Exit\n");
    m_thumbReading = 0;
    m_exited = 1;
    // All three timers are stopped, so none of them fires for a screen whose windows are gone.
    KillTimer(GUI_TIMER_ID_PLAY_LIST_EXIT);
    KillTimer(GUI_TIMER_ID_PLAY_THUMB_LIST);
    KillTimer(GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT);
    ThumbDeInit();
    delete m_window;
    m_window = nullptr;
    delete m_popup;
    m_popup = nullptr;
    m_popupOpen = 0;
    m_folderKind = -1;
    m_myFolderKind = -1;
    return 1;
}

int CPlayList::FileScan()
{
    // Taken afresh, since sdReady decides whether card 1 is scanned as well. The alive message
    // after each scan keeps the silent stretch down to one card's scan.
    m_appInfo = *GetBlackBoxAppInfo();
    PlaySDScanInit(0);
    GuiSendAliveMsg();
    if (m_appInfo.sdReady >= 2) {
        PlaySDScan(1);
        GuiSendAliveMsg();
    }
    return 1;
}

// Sets the type and forgets the old position before the scan; with currNum at 0 the next
// ReadFolder starts at the newest entry. Other screens call it too, so it looks the list screen up
// and skips the scan if there is none.
void PlayerFileScan(int fileListType)
{
    GUI_PLAYER* player = GetGuiPlayer();
    player->fileListType = fileListType;
    player->totalNum = 0;
    player->currNum = 0;
    CPlayList* list = GuiAppOf<CPlayList>(GUI_APP_PLAY_LIST);
    if (list != nullptr) list->FileScan();
}

// ---- the list --------------------------------------------------------------------

void CPlayList::ReadFolder(int type, int mode)
{
    // Mode 0 keeps the position while it is valid, mode 1 is a folder choice and does nothing for
    // the type already shown, and mode 2 starts over after a change of sort order.
    GUI_PLAYER* p = m_player;
    if (mode == 1 && type == p->fileListType) {
        AppDebug(0, "CPlayList - ReadFolder - same type. readfolder skip.\n");
        return;
    }
    int previous = p->fileListType;
    p->fileListType = type;
    if (previous != type && m_window != nullptr) m_window->Update(QW_KIND_IMAGE, FolderButtonOf(previous), 1);
    p->totalNum = MakePlayList(type, p->sortType);
    // A pageMax of 0, as in a freshly zeroed state, would divide by zero below.
    const int pageMax = p->pageMax > 0 ? p->pageMax : 5;
    if (p->totalNum <= 0) {
        // currNum 0 stands for "no entry"; GetFileList, ReadThumb and SelectRow all test for it.
        p->currNum = 0;
        p->listSelectIndex = 0;
    } else if (mode != 0 || p->currNum == 0 || p->currNum > p->totalNum) {
        // Both orders open at the newest entry. Oldest first has it at the end: with 23 entries
        // and 5 rows, currNum becomes 22 / 5 * 5 + 1 = 21 and the selected row 22 % 5 = 2, which
        // is entry 23.
        if (p->sortType == 0) {
            p->currNum = 1;
            p->listSelectIndex = 0;
        } else {
            p->currNum = (p->totalNum - 1) / pageMax * pageMax + 1;
            p->listSelectIndex = (p->totalNum - 1) % pageMax;
        }
    }
    // The play state is shared with the play screen, so what the last entry left behind is cleared
    // here.
    p->path[0] = '\0';
    GetFileList();
    p->playStatus = 0;
    p->totalTime = 0;
    p->playTime = 0;
    p->playFileType = 1;
    DrawListWindow();
    AppDebug(0,
             "CPlayList - ReadFolder - fisrt:%d, sortType:%d, fileListType:%d, totalNum:%d, currNum:%d, "
             "listSelectIndex:%d\n",
             mode, p->sortType, p->fileListType, p->totalNum, p->currNum, p->listSelectIndex);
}

void CPlayList::GetFileList()
{
    GUI_PLAYER* p = m_player;
    // Everything is cleared first, so the unused rows of a short last page don't keep the names or
    // thumbnail states of the page before.
    memset(p->pageName, 0, sizeof(p->pageName));
    memset(p->pageTime, 0, sizeof(p->pageTime));
    memset(p->pageType, 0, sizeof(p->pageType));
    memset(p->thumbStatus, 0, sizeof(p->thumbStatus));
    p->thumbIndex = 0;
    for (int i = 0; i < p->pageMax && i < GUI_PLAYER_PAGE_MAX; i++) {
        int pos = p->currNum + i;
        // With 23 entries and currNum 21, rows 0 to 2 are filled and position 24 ends the loop. An
        // empty list has currNum 0 and fills nothing.
        if (p->currNum < 1 || pos > p->totalNum) break;
        // My Folder images come from a list of their own and are given no time, so their pageTime
        // stays zeroed.
        if (p->fileListType == 15) {
            GetListMyImgFileName(pos, p->pageName[i]);
            p->pageType[i] = 15;
        } else {
            GetPlayListFileName(pos, p->pageName[i]);
            GetPlayListTM(pos, &p->pageTime[i]);
            GetPlayListType(pos, &p->pageType[i]);
        }
    }
    if (p->listType == 1 && p->totalNum > 0 && p->currNum >= 1) {
        // The tiles are read one per timer tick, so touches go on being answered.
        m_thumbReading = 1;
        StartTimer(GUI_TIMER_ID_PLAY_THUMB_LIST, 20);
    }
}

void CPlayList::ReadThumb()
{
    GUI_PLAYER* p = m_player;
    // Both the timer and the player's thumbnail message lead here, so a call that arrives after
    // the page is done or the view has changed must do nothing.
    if (!m_thumbReading || p->listType != 1) return;
    int i = p->thumbIndex;
    if (i < 0 || i >= GUI_PLAYER_PAGE_MAX || p->currNum < 1 || p->currNum + i > p->totalNum) {
        m_thumbReading = 0;
        return;
    }
    char path[FILELIST_NAME_MAX] = "";
    int ok = p->fileListType == 15 ? GetListMyImgFilePath(p->currNum + i, path)
                                   : GetPlayListFilePath(p->currNum + i, path);
    // A tile that fails is marked 2 and the reading goes on with the next one; OnButton opens only
    // tiles marked 1.
    p->thumbStatus[i] = ok && GetThumbList(i, path) == 1 ? 1 : 2;
    if (m_window != nullptr) m_window->Update(QW_KIND_IMAGE, 2009 + i, 1);
    // Goes on only while there is another entry and another tile. With 8 entries and currNum 7,
    // tile 0 starts tile 1, and tile 1 stops because entry 9 doesn't exist.
    if (p->currNum + i + 1 <= p->totalNum && i < p->pageMax - 1) {
        p->thumbIndex = i + 1;
        StartTimer(GUI_TIMER_ID_PLAY_THUMB_LIST, 20);
    } else {
        m_thumbReading = 0;
    }
}

void CPlayList::DrawListWindow()
{
    // The window is built anew each time because view, folder and sort order are fixed when it is
    // created. Drawing it whole also wipes a closed popup off the screen.
    delete m_window;
    m_window = GuiComCreatePlayListWnd(m_surface, m_fonts, 0, 0, 800, 480, m_player->listType, m_player->fileListType,
                                       m_player->sortType);
    m_window->DrawAll(1);
}

void CPlayList::ListMove(int id)
{
    GUI_PLAYER* p = m_player;
    if (p->totalNum <= 0) return;
    const int pageMax = p->pageMax > 0 ? p->pageMax : 5;
    // First entry of the last page: 23 entries with 5 rows give 21, and 20 entries give 16 rather
    // than an empty page at 21.
    const int lastPage = (p->totalNum - 1) / pageMax * pageMax + 1;
    switch (id) {
    case 2019:
        // Already at the top, so the page is neither read nor drawn again.
        if (p->currNum == 1 && p->listSelectIndex == 0) return;
        p->currNum = 1;
        p->listSelectIndex = 0;
        break;
    case 2020:
        p->currNum = p->currNum - pageMax < 1 ? 1 : p->currNum - pageMax;
        p->listSelectIndex = 0;
        break;
    case 2021:
        p->currNum = p->currNum - 3 * pageMax < 1 ? 1 : p->currNum - 3 * pageMax;
        p->listSelectIndex = 0;
        break;
    case 2022:
        // Three pages on, or the last page if that runs past the end. With 23 entries and 5 rows,
        // 6 goes to 21, and 11 would reach 26 and so goes to 21 too.
        p->currNum = p->currNum + 3 * pageMax <= p->totalNum ? p->currNum + 3 * pageMax : lastPage;
        p->listSelectIndex = 0;
        break;
    case 2023:
        if (p->currNum + pageMax <= p->totalNum) {
            p->currNum += pageMax;
            p->listSelectIndex = 0;
        } else {
            // On the last page there is nowhere further to go, so the selection drops to the last
            // entry: 23 - 21 = row 2.
            p->listSelectIndex = p->totalNum - p->currNum;
        }
        break;
    case 2024:
        p->currNum = lastPage;
        p->listSelectIndex = p->totalNum - lastPage;
        break;
    default:
        return;
    }
    GetFileList();
    DrawListWindow();
}

void CPlayList::SelectRow(int row)
{
    GUI_PLAYER* p = m_player;
    // Rows below the last entry of a short page can be touched too and are ignored.
    if (p->currNum < 1 || p->currNum + row > p->totalNum) return;
    // The first tap only moves the selection and redraws the parts it affects; a tap on the row
    // already selected goes on to play it.
    if (row != p->listSelectIndex) {
        int previous = p->listSelectIndex;
        p->listSelectIndex = row;
        if (m_window != nullptr) {
            m_window->Update(QW_KIND_BUTTON, 2002 + previous, 1);
            m_window->Update(QW_KIND_BUTTON, 2002 + row, 1);
            m_window->Update(QW_KIND_BUTTON, 2000, 1);
        }
        return;
    }
    // The play screen takes currNum as the entry to play, so the row is added in: page start 11
    // and row 2 give 13. Reload splits it up again on the way back.
    p->currNum += row;
    p->listSelectIndex = 0;
    SetAppID(GUI_APP_PLAY_VIDEO);
}

void CPlayList::ChangeView(int listType)
{
    GUI_PLAYER* p = m_player;
    p->listType = listType;
    // Set before the page start is worked out, since pages of 6 tiles and of 5 rows begin at
    // different entries. With 23 entries, oldest first, the last page starts at 19 for tiles and
    // at 21 for rows.
    p->pageMax = listType == 1 ? 6 : 5;
    if (p->totalNum <= 0) {
        p->currNum = 0;
    } else if (p->sortType == 0) {
        p->currNum = 1;
    } else {
        p->currNum = (p->totalNum - 1) / p->pageMax * p->pageMax + 1;
    }
    p->listSelectIndex = 0;
    SetSettingUpdate();
    SetPlayListTypeValue(listType);
    // The old thumbnails go before GetFileList starts reading the new page's tiles.
    ThumbListClear();
    GetFileList();
    DrawListWindow();
    AppDebug(1, "%s ------> Play List Type Change Request(%d).\n", m_name, listType);
    GuiCommand(GUI_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE);
}

void CPlayList::GotoLive()
{
    // Comes first so that the timers and the list's own windows are gone before the start window
    // is drawn.
    Exit();
    // The stop is sent only if Reload has sent a start, and before the request to leave play.
    if (m_decoderStarted) {
        m_decoderStarted = 0;
        AppDebug(1, "%s ------> Play Decoder Stop Request.\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_PLAY_DECODER_STOP);
    }
    CWindowBase* start = GuiComCreateRecordingStartWnd(m_surface, m_fonts, 0, 0, 800, 480);
    start->DrawAll(1);
    delete start;
    AppDebug(1, "%s ------> Exit Play Request(%d).\n", m_name, 0);
    GuiParamCommand(GUI_MSG_ID_UI_EXIT_PLAY_REQUEST, 0);
}

// ---- popups ------------------------------------------------------------------------

void CPlayList::ClosePopup()
{
    // Frees the popup but leaves its picture on the screen; the caller has to draw the list or
    // another popup over it.
    delete m_popup;
    m_popup = nullptr;
    m_popupOpen = 0;
    m_folderKind = -1;
    m_myFolderKind = -1;
}

void CPlayList::FolderSelectPoopup(int kind)
{
    // Asking for the kind that is already open leaves the popup as it is; any other kind replaces
    // it.
    if (m_popupOpen && m_folderKind == kind) return;
    AppDebug(0, "FolderSelectPoopup. folderType:%d\n", kind);
    ClosePopup();
    m_popup = GuiComCreatePlayListPopupWnd(m_surface, m_fonts, m_player->fileListType);
    m_popupOpen = 1;
    m_folderKind = kind;
    m_popup->DrawAll(1);
}

void CPlayList::FolderSelectPoopupClose(int update)
{
    ClosePopup();
    // Callers pass 0 when a ReadFolder that follows will draw the list anyway.
    if (update) DrawListWindow();
}

void CPlayList::MyFolderPopup(int kind)
{
    ClosePopup();
    m_popup = GuiComCreateMyFolderPopupWnd(m_surface, m_fonts, 0, 0, 800, 480, kind);
    // Without a window the popup state stays closed, as ClosePopup left it, and no timeout is
    // started.
    if (m_popup == nullptr) return;
    m_popupOpen = 1;
    m_myFolderKind = kind;
    m_popup->DrawAll(1);
    StartTimer(GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT, 10000);
}

int CPlayList::PopupTouch(MOUSE_MESSAGE message)
{
    if (!m_popupOpen || m_popup == nullptr) return 0;
    int id = m_popup->onMouseEvent(message);
    if (id > 0) {
        // A press on a popup button is taken but does nothing; the release acts. OnButton may
        // delete m_popup, so it must not be used after this call.
        if (message.id == GUI_MSG_ID_UI_MOUSE_UP) OnButton(id);
        return 1;
    }
    // A touch inside the popup's area that hits no button is swallowed, so it can't reach the list
    // underneath.
    if (GuiPlayListCheckPopupArea(message.x, message.y)) return 1;
    // A touch outside closes the popup, and the 0 lets the same touch go on to the list window.
    FolderSelectPoopupClose(1);
    return 0;
}

// ---- My Folder ------------------------------------------------------------------------

void CPlayList::RescanMyFolder()
{
    PlayMyFolderScanInit(0);
    // sdReady comes from the copy made by the last Reload or FileScan and is not read again here.
    if (m_appInfo.sdReady >= 2) FolderScan(1, 14);
}

int CPlayList::CopyToMyFolder(int pos, int checkOnly)
{
    // Works in two passes: with checkOnly set it only reports whether the move could be done,
    // otherwise it moves the recording. The folder is created in either pass. pos is the entry's
    // place in the play list, counted from 1.
    FILELIST_ITEM item;
    if (!GetFileListSortItem(pos, &item)) return MY_FOLDER_ERROR_FILEERROR;
    const char* root = FileListRoot(item.sdNum);
    char folder[128];
    snprintf(folder, sizeof(folder), "%s/%s", root, FILELIST_MYFOLDER);
    const std::string folderHost = BoardPath(folder);
    struct stat st;
    if (stat(folderHost.c_str(), &st) != 0 && mkdir(folderHost.c_str(), 0755) != 0) {
        AppDebug(-1, "[MY_FOLDER_ERROR_FOLDER] can't make %s directory.\n", folder);
        return MY_FOLDER_ERROR_FOLDER;
    }
    struct statfs fs;
    unsigned long long freeSize = 0;
    // If the query fails, the free size stays 0, and the check then reports no space for an empty
    // My Folder.
    if (BoardStatfs(root, &fs) == 0 && fs.f_blocks > 0)
        freeSize = static_cast<unsigned long long>(fs.f_bsize) * static_cast<unsigned long long>(fs.f_bavail);
    FILELIST_ITEM myItem;
    ChangeItem2MyItem(&item, &myItem);
    // Set before the target path is made from myItem; 10 is the list that holds My Folder's
    // entries.
    myItem.type = 10;
    char source[FILELIST_NAME_MAX] = "", target[FILELIST_NAME_MAX] = "";
    if (!GetPlayListFilePath(pos, source) || !FileListMakeFileNamePath(myItem, target))
        return MY_FOLDER_ERROR_FILEERROR;
    const std::string sourceHost = BoardPath(source), targetHost = BoardPath(target);
    unsigned long long mySize = FolderBytes(folderHost);
    int myNum = MyFolderCount(item.sdNum);
    struct stat file;
    // Anything but a regular file counts as unreadable and gets size 0.
    bool readable = stat(sourceHost.c_str(), &file) == 0 && S_ISREG(file.st_mode);
    unsigned long long fileSize = readable ? static_cast<unsigned long long>(file.st_size) : 0;
    AppDebug(0, "checkMode:%d, freesize:%llu, myfolder:%s, myNum:%d, mysize:%llu\n", checkOnly, freeSize, folder,
             myNum, mySize);
    AppDebug(0, "index:%d, playFileName:%s, filesize:%llu\n", pos, source, fileSize);
    AppDebug(0, "myFileName:%s\n", target);
    if (checkOnly) {
        if (!readable || fileSize == 0) {
            AppDebug(-1, "[MY_FOLDER_ERROR_FILEERROR] file size is zero.\n");
            return MY_FOLDER_ERROR_FILEERROR;
        }
        if (access(targetHost.c_str(), F_OK) == 0) {
            AppDebug(-1, "[MY_FOLDER_ERROR_EXIST] myfile is exist:%s\n", target);
            return MY_FOLDER_ERROR_EXIST;
        }
        // Free space matters only while My Folder has no entry on this card. Once it has some, the
        // size limit below decides.
        if (myNum == 0 && freeSize <= fileSize) {
            AppDebug(-1, "[MY_FOLDER_ERROR_NOSPACE] there is no free space. freesize:%llu, filesize:%llu\n", freeSize,
                     fileSize);
            return MY_FOLDER_ERROR_NOSPACE;
        }
        // A sum exactly equal to the limit still fits.
        if (myNum > 0 && mySize + fileSize > MY_FOLDER_SIZE_MAX) {
            AppDebug(-1, "[MY_FOLDER_ERROR_FULL] myfolder is full. mysize:%llu, filesize:%llu\n", mySize, fileSize);
            return MY_FOLDER_ERROR_FULL;
        }
        AppDebug(0, "[MY_FOLDER_ERROR_NONE] it is possible.\n");
        return MY_FOLDER_ERROR_NONE;
    }
    if (!readable) return MY_FOLDER_ERROR_FILEERROR;
    // The move makes room by deleting this card's oldest My Folder entries one at a time and
    // measuring the folder again after each. It also ends when the card has no entry left.
    while (mySize + fileSize > MY_FOLDER_SIZE_MAX) {
        int oldest = MyFolderOldest(item.sdNum);
        if (oldest == 0) break;
        DeleteListFile(10, oldest);
        mySize = FolderBytes(folderHost);
    }
    // The recording stays on its card: a rename, or a copy made durable before the source goes.
    AppDebug(0, "Move Start:%s\n", source);
    bool moved = rename(sourceHost.c_str(), targetHost.c_str()) == 0;
    // Only EXDEV, a target on another mounted file system, leads to the copy; any other rename
    // error falls through to the failure return.
    if (!moved && errno == EXDEV) moved = CopyAcross(sourceHost, targetHost) && unlink(sourceHost.c_str()) == 0;
    if (!moved) {
        int error = errno;
        AppDebug(-1, "Move Error(%s):%s => %s\n", strerror(error), source, target);
        return MY_FOLDER_ERROR_FILEERROR;
    }
    AppDebug(0, "Move End\n");
    // The recorder's preallocated slot keeps the size it expects.
    int fd = open(sourceHost.c_str(), O_WRONLY | O_CREAT, 0644);
    bool recreated = false;
    if (fd < 0) {
        AppDebug(-1, "Error opening file(%s):%s\n", source, strerror(errno));
    } else if (ftruncate(fd, static_cast<off_t>(fileSize)) != 0) {
        // The file has just been created empty, so ftruncate extends it to the old size, and the
        // new part reads as zeros.
        AppDebug(-1, "Error ftruncate: %d(%s)\n", errno, strerror(errno));
        close(fd);
    } else {
        AppDebug(0, "ftruncate: %s(%d)\n", source, static_cast<int>(fileSize));
        recreated = close(fd) == 0;
    }
    // The remove message goes out only when the slot is back at its full size. If that fails, the
    // move still stands and the function still reports success.
    if (recreated) {
        REMOVE_FILE_INFO info;
        memset(&info, 0, sizeof(info));
        info.type = GuiRemoveFileType(item.type);
        info.ch = item.channel;
        snprintf(info.path, sizeof(info.path), "%s", source);
        AppDebug(0, "Remove type:%d, ch:%d, path:%s\n", info.type, info.ch, info.path);
        GuiFileRemoveCommand(GUI_MSG_ID_UI_PLAY_FILE_REMOVE, &info);
    }
    // The entry goes last, since the steps above still need its data, and the rescan then brings
    // the moved file into the My Folder list.
    FileListDeletePlayList(pos);
    RescanMyFolder();
    return MY_FOLDER_ERROR_NONE;
}

void CPlayList::OnMyFolderButton(int id)
{
    // The user has answered, so the timeout of this popup ends; MyFolderPopup starts a new one for
    // the next.
    KillTimer(GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT);
    const int pos = m_player->currNum + m_player->listSelectIndex;
    switch (id) {
    case 433: {
        int kind = -1;
        // Checks first and moves only if the check passes. Kind 1 reports the move done, 2 failed,
        // 0 a file already there and 4 a full folder; other errors just close the popup.
        switch (CopyToMyFolder(pos, 1)) {
        case MY_FOLDER_ERROR_NONE:
            kind = CopyToMyFolder(pos, 0) == MY_FOLDER_ERROR_NONE ? 1 : 2;
            break;
        case MY_FOLDER_ERROR_EXIST:
            kind = 0;
            break;
        case MY_FOLDER_ERROR_FULL:
            kind = 4;
            break;
        default:
            FolderSelectPoopupClose(1);
            return;
        }
        MyFolderPopup(kind);
        GuiCommand(GUI_MSG_ID_UI_GUI_EFFECT_SOUND);
        break;
    }
    case 435:
        MyFolderPopup(CopyToMyFolder(pos, 0) == MY_FOLDER_ERROR_NONE ? 1 : 2);
        break;
    case 438:
        ClosePopup();
        // The moved recording has left the list, so it is read again. Mode 0 keeps the place
        // unless currNum now lies past the end.
        ReadFolder(m_player->fileListType, 0);
        break;
    default:   // 434, 436, 437, 439
        FolderSelectPoopupClose(1);
        break;
    }
}

// ---- events ----------------------------------------------------------------------------

void CPlayList::OnButton(int id)
{
    const char* name = ButtonName(id);
    if (name == nullptr) {
        AppDebug(-1, "Event ID Error - %d event\n", id);
        return;
    }
    AppDebug(0, "Event : %s\n", name);
    GUI_PLAYER* p = m_player;
    static const struct {
        int id, type;
    } kFolders[] = {{2040, 9}, {2041, 1}, {2042, 6}, {2043, 10}, {2044, 3}, {2045, 7},
                    {2046, 8}, {2048, 13}, {2049, 14}, {2050, 15}};
    for (const auto& f : kFolders)
        if (f.id == id) {
            // The list under a closed popup is drawn again even when the folder stays.
            FolderSelectPoopupClose(m_popupOpen && f.type == p->fileListType);
            ReadFolder(f.type, 1);
            return;
        }
    if (id >= 2002 && id <= 2006) {
        SelectRow(id - 2002);
        return;
    }
    if (id >= 2009 && id <= 2014) {
        int tile = id - 2009;
        // A tile that is still unread or has failed can't be selected or opened.
        if (p->thumbStatus[tile] != 1) {
            AppDebug(0, "Thumb status is not OK(%d). Select skip.\n", p->thumbStatus[tile]);
            return;
        }
        SelectRow(tile);
        return;
    }
    if (id >= 433 && id <= 439) {
        OnMyFolderButton(id);
        return;
    }
    switch (id) {
    case 2016:
        DrawListWindow();
        break;
    case 2018:
    case 2034:
    case 2035:
    case 2052:
    case 2053:
    case 2054:
    case 2055:
        GotoLive();
        break;
    case 2019:
    case 2020:
    case 2021:
    case 2022:
    case 2023:
    case 2024:
        ListMove(id);
        break;
    case 2025:
    case 2026:
        ChangeView(id == 2026 ? 1 : 0);
        break;
    case 2027:
        ReadFolder(0, 1);
        break;
    // Drive, park and My Folder have sub-types, so their buttons open a popup, and a button in
    // that popup picks the type to read.
    case 2028:
        FolderSelectPoopup(1);
        break;
    case 2029:
        ReadFolder(2, 1);
        break;
    case 2030:
        FolderSelectPoopup(2);
        break;
    case 2031:
        ReadFolder(4, 1);
        break;
    case 2032:
        ReadFolder(5, 1);
        break;
    case 2033:
        FolderSelectPoopup(3);
        break;
    case 2036:
    case 2037:
    case 2038:
        // 2036 flips the order, while 2037 and 2038 set it to 0 and 1. Mode 2 then forces a new
        // position, as the old one means another entry in the new order.
        p->sortType = id == 2036 ? (p->sortType == 0 ? 1 : 0) : id == 2038 ? 1 : 0;
        ReadFolder(p->fileListType, 2);
        break;
    case 2039:
        FolderSelectPoopupClose(1);
        break;
    case 2047:
        // There is nothing to move from an empty list or one already in My Folder. The popup only
        // asks; the move starts when button 433 comes back.
        if (IsMyFolderType(p->fileListType) || p->totalNum < 1) return;
        ClosePopup();
        MyFolderPopup(6);
        break;
    case 2051:
        SetAppID(GUI_APP_SETTING);
        break;
    default:   // 2015, and the main menu's 200, 205, 216 and 217
        break;
    }
}

int CPlayList::onMouseEvent(MOUSE_MESSAGE message)
{
    if (Exited("onMouseEvent")) return 0;
    if (message.id != GUI_MSG_ID_UI_MOUSE_DOWN && message.id != GUI_MSG_ID_UI_MOUSE_UP) {
        AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(message.id));
        return 0;
    }
    bool down = message.id == GUI_MSG_ID_UI_MOUSE_DOWN;
    AppDebug(2, "MOUSE event : %s(%d, %d)\n", down ? "GUI_MSG_ID_UI_MOUSE_DOWN" : "GUI_MSG_ID_UI_MOUSE_UP",
             message.x, message.y);
    // Restarted before the touch is handled, because a button that leads to GotoLive kills this
    // timer again.
    if (!down) StartTimer(GUI_TIMER_ID_PLAY_LIST_EXIT, 60000);
    if (PopupTouch(message)) return 1;
    if (m_window == nullptr) return 0;
    int id = m_window->onMouseEvent(message);
    if (id <= 0) return 0;
    if (down) {
        int row = id >= 2009 ? id - 2009 : id - 2002;
        bool selected = (id >= 2002 && id <= 2006) || (id >= 2009 && id <= 2014);
        // A press on the entry already selected is singled out, since its release makes SelectRow
        // open the play screen. Tile 2011 and list row 2004 both give row 2. Other presses have no
        // effect; buttons act on release.
        if (selected && row == m_player->listSelectIndex && m_player->currNum >= 1 &&
            m_player->currNum + row <= m_player->totalNum)
            SetTouchSoundProtect(1);
        return 1;
    }
    OnButton(id);
    return 1;
}

int CPlayList::onTimerEvent(TIMER_MESSAGE message)
{
    if (Exited("onTimerEvent")) return 0;
    switch (message.id) {
    case GUI_TIMER_ID_PLAY_LIST_EXIT:
        AppDebug(0, "TIMER event : GUI_TIMER_ID_PLAY_LIST_EXIT\n");
        GotoLive();
        return 1;
    case GUI_TIMER_ID_PLAY_THUMB_LIST:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_PLAY_THUMB_LIST\n");
        // Makes each start a single tick; ReadThumb starts the timer again if the page has another
        // tile.
        KillTimer(GUI_TIMER_ID_PLAY_THUMB_LIST);
        ReadThumb();
        return 1;
    case GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT: {
        AppDebug(0, "TIMER event : GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT\n");
        KillTimer(GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT);
        // Saved first, because ClosePopup resets it to -1. Kind 1 follows a finished move, so the
        // list must be read again and not just redrawn.
        int kind = m_myFolderKind;
        ClosePopup();
        if (kind == 1)
            ReadFolder(m_player->fileListType, 0);
        else
            DrawListWindow();
        return 1;
    }
    default:
        LogUnusedTimer(message);
        return 0;
    }
}

int CPlayList::onUserEvent(USER_MESSAGE message)
{
    if (Exited("onUserEvent") || m_window == nullptr) return 0;
    LogUserEvent(message, 2);
    switch (message.id) {
    case GUI_MSG_ID_UI_EXIT_PLAY:
        KillTimer(GUI_TIMER_ID_PLAY_THUMB_LIST);
        break;
    case GUI_MSG_ID_UI_PLAYER_THUMB_OK:
        // The player's message moves the reading on just as a timer tick does, and ReadThumb
        // ignores it when no page is being read.
        ReadThumb();
        break;
    default:
        break;
    }
    return 1;
}

int CPlayList::onKeyEvent(KEY_MESSAGE message)
{
    if (Exited("onKeyEvent")) return 0;
    LogKey(message, 2);
    return 0;
}
