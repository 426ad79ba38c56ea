// The shared play state, the window builders of the play-list and
// play-video screens and the draw callbacks their windows install.
#include "gui_player.h"

#include <cstdio>
#include <cstring>

#include "filelist.h"
#include "klv_util.h"
#include "screen_draw.h"

using namespace screen_draw;

// Being static, it is zero even before GuiPlayerInit. The draw callbacks read it at the moment
// they draw, so its fields must be set before a window is drawn.
static GUI_PLAYER s_guiPlayer;

GUI_PLAYER* GetGuiPlayer()
{
    return &s_guiPlayer;
}

void GuiPlayerInit()
{
    // Clears every field bytewise, so GUI_PLAYER has to stay plain data without constructors or
    // owned objects.
    memset(&s_guiPlayer, 0, sizeof(s_guiPlayer));
}

// The popup area covers the rows from y 84 to 84 + 307 = 391. Any pointer may be null when that
// value isn't wanted.
void GuiPlayListPopupArea(int* x, int* y, int* w, int* h)
{
    if (x) *x = 0;
    if (y) *y = 84;
    if (w) *w = 800;
    if (h) *h = 307;
}

// The casts turn a negative coordinate into a very large number, so one comparison rejects both
// sides. The far edges count as inside: x 800 and y 391 still match.
int GuiPlayListCheckPopupArea(int x, int y)
{
    return static_cast<unsigned>(x) <= 800u && static_cast<unsigned>(y) >= 84u && static_cast<unsigned>(y) <= 391u;
}

namespace {

// Image indexes of the play pages.
enum {
    IMG_LIST_CACHE_FIRST = 711,   // 711..757: page digits, slash, count digits, list digits, name signs
    IMG_LIST_CACHE_LAST = 757,
    // The runs are contiguous: ten page digits, the slash, ten count digits, ten list digits and
    // sixteen name signs fill 711 to 757 exactly. Glyph indexes are computed from these bases, so
    // the order matters.
    IMG_PAGE_DIGIT = 711,
    IMG_PAGE_SLASH = 721,
    IMG_COUNT_DIGIT = 722,
    IMG_LIST_DIGIT = 732,
    IMG_NAME_SIGN = 742,
    IMG_CENTER_BG = 682,
    IMG_ROW_NORMAL = 709,
    IMG_ROW_SELECT = 710,
    // The base for a strength mark: strength 1 to 3 is added to it, giving pictures 1026 to 1028.
    IMG_AI_MARK = 1025,
};

// The play list's glyphs, loaded by the first "Play List" build and kept.
SDL_Surface* s_listCache[IMG_LIST_CACHE_LAST - IMG_LIST_CACHE_FIRST + 1] = {nullptr};
// Set after a single pass over all glyphs, whether or not each one loaded; a glyph left null is
// skipped by Glyph.
bool s_listCacheLoaded = false;

void LoadListCache()
{
    if (s_listCacheLoaded) return;
    for (int i = IMG_LIST_CACHE_FIRST; i <= IMG_LIST_CACHE_LAST; i++)
        GuiLoadImage(&s_listCache[i - IMG_LIST_CACHE_FIRST], GetGuiImgPathByIndex(i));
    s_listCacheLoaded = true;
}

// A cached glyph drawn raw (inside the caller's surface lock); its width, 0 when missing.
int Glyph(void* surface, int index, int x, int y)
{
    // This also catches the -1 that SignOf returns for an unknown character, which therefore draws
    // nothing and takes no width.
    if (index < IMG_LIST_CACHE_FIRST || index > IMG_LIST_CACHE_LAST) return 0;
    SDL_Surface* image = s_listCache[index - IMG_LIST_CACHE_FIRST];
    if (image == nullptr) return 0;
    GuiDirectRotateDrawImage(S(surface), At(x, y), image, 0);
    return image->w;
}

// The name sign picture of a character, -1 for one outside the set.
int SignOf(char c)
{
    if (c >= '0' && c <= '9') return IMG_LIST_DIGIT + (c - '0');
    // The order must match the pictures from 742 on: 'a' is at position 4 and gives picture 746.
    static const char kSigns[] = ".-_IahimsvyCEMNP";
    const char* at = strchr(kSigns, c);
    // strchr also finds the terminating zero, so '\0' is excluded here; otherwise it would give
    // 758, one past the cache.
    return c != '\0' && at != nullptr ? IMG_NAME_SIGN + static_cast<int>(at - kSigns) : -1;
}

inline const QW_IMAGE* R(void* record)
{
    return static_cast<const QW_IMAGE*>(record);
}

// The writable view, for callbacks that change the event a component sends while they draw it.
inline QW_IMAGE* W(void* record)
{
    return static_cast<QW_IMAGE*>(record);
}

// States below 10 use the first picture, states from 10 on the third.
int ByState(void* record, int state)
{
    return state < 10 ? R(record)->image[0] : R(record)->image[2];
}

// One picture at the component's corner, then its flush.
int DrawAndFlush(void* surface, void* record, int image, int flush, bool blended = false)
{
    Picture(surface, image, R(record)->x, R(record)->y, blended);
    FlushComponent(surface, record, flush);
    return 1;
}

// The list row's button: a touch area whose pictures its callback draws.
void AddRow(CWindowBase* window, int row)
{
    QW_BUTTON b;
    memset(&b, 0, sizeof(b));
    // GuiComPlayListUpdate subtracts 2002 again to get the row, so the five rows need the ids 2002
    // to 2006.
    b.id = 2002 + row;
    b.x = 277;
    // Rows are 57 pixels high from y 94, so row 4 starts at 322 and ends at 379, above the bar at
    // 388.
    b.y = 94 + 57 * row;
    b.w = 523;
    b.h = 57;
    b.bg[0] = 22;
    b.bg[1] = 23;
    b.bg[2] = 23;
    b.imgX = b.x;
    b.imgY = b.y;
    b.image[0] = b.image[1] = b.image[2] = IMG_ROW_NORMAL;
    b.text[0] = b.text[1] = b.text[2] = -1;
    b.event = b.id;
    b.callback = reinterpret_cast<intptr_t>(GuiComPlayListUpdate);
    window->AddComponent(QW_KIND_BUTTON, &b);
}

}  // namespace

// ---- builders ------------------------------------------------------------------

CWindowBase* GuiComCreatePlayListWnd(void* surface, void** fonts, int x, int y, int w, int h, int, int fileListType,
                                     int)
{
    // The title, count and row callbacks draw from this cache, so it has to be filled before the
    // window is first drawn.
    LoadListCache();
    CWindowBase* window = new CWindowBase(0, "Play List", x, y, w, h, surface, fonts);
    static const struct {
        int id, x, w, normal;
    } kTabs[] = {{2041, 0, 140, 664}, {2042, 140, 137, 667}, {2045, 277, 137, 670},
                 {2044, 414, 137, 673}, {2031, 551, 137, 676}, {2033, 688, 112, 679}};
    // Each tab owns three consecutive pictures: normal, normal + 1 for the key's second picture,
    // and normal + 2, which GuiComPlayListTypeUpdate uses for the tab of the current list.
    for (const auto& t : kTabs) AddKey(window, t.id, t.x, 0, t.w, 84, t.normal, t.normal + 1, GuiComPlayListTypeUpdate);
    AddImage(window, 0, 277, 84, 523, 19, IMG_CENTER_BG, IMG_CENTER_BG, -1);
    // Types 14 and 15 have their own side panels; every other type uses 702. The folder callback
    // paints this panel before the plate and the count.
    int panel = fileListType == 14 ? 773 : fileListType == 15 ? 774 : 702;
    AddImage(window, 0, 0, 84, 277, 304, panel, panel, -1, GuiComPlayListFolderUpdate);
    // Types 7 and 8 put a key in the same place but with different ids; 2045 is also the id of the
    // tab that lights up for both types.
    if (fileListType == 7) AddKey(window, 2046, 7, 321, 263, 60, 779, 779);
    if (fileListType == 8) AddKey(window, 2045, 7, 321, 263, 60, 1025, 1025);
    AddImage(window, 0, 0, 388, 800, 3, 683, 683, -1);
    AddImage(window, 0, 0, 391, 800, 89, 684, 684, -1);
    QW_BUTTON title;
    memset(&title, 0, sizeof(title));
    title.id = 2000;
    title.x = 411;
    title.y = 428;
    title.w = 13;
    title.h = 19;
    // No picture of its own: GuiComPlayListTitleUpdate draws the page numbers, reaching well
    // beyond this 13-pixel-wide box.
    title.image[0] = title.image[1] = title.image[2] = -1;
    title.text[0] = title.text[1] = title.text[2] = -1;
    title.event = -1;
    title.callback = reinterpret_cast<intptr_t>(GuiComPlayListTitleUpdate);
    window->AddComponent(QW_KIND_BUTTON, &title);
    for (int row = 0; row < 5; row++) AddRow(window, row);
    AddKey(window, 2051, 0, 391, 124, 89, 685, 686);
    static const struct {
        int id, x, normal;
    } kPages[] = {{2021, 167, 688}, {2020, 279, 691}, {2023, 550, 694}, {2022, 662, 697}};
    // The picture before normal belongs to the set too: GuiComPlayListControlUpdate shows it when
    // the list fits on one page, 687 for key 2021.
    for (const auto& p : kPages) AddKey(window, p.id, p.x, 399, 112, 71, p.normal, p.normal + 1, GuiComPlayListControlUpdate);
    return window;
}

CWindowBase* GuiComCreatePlayVideoWnd(void* surface, void** fonts, int x, int y, int w, int h, int layout, int)
{
    CWindowBase* window = new CWindowBase(0, "Play Video", x, y, w, h, surface, fonts);
    // Every layout starts with area 2101, which has no picture and is painted by its callback. An
    // unknown layout returns an empty window, not null.
    switch (layout) {
    case 0:
        AddImage(window, 2101, x, y, w, h, -1, -1, -1, GuiComPlayVideoUpdate);
        AddImage(window, 0, 0, 388, 800, 3, 782, 782, -1);
        AddImage(window, 0, 0, 391, 800, 89, 783, 783, -1);
        AddKey(window, 2103, 0, 391, 124, 89, 785, 786);
        AddKey(window, 2104, 124, 391, 83, 89, 787, 788);
        AddKey(window, 2105, 207, 391, 83, 89, 789, 790);
        // These two pictures and the id are only a start: the callback picks the picture and the
        // event from the play status at each draw.
        AddKey(window, 2106, 290, 391, 119, 89, 793, 794, GuiComPlayVideoPlayPauseUpdate);
        AddKey(window, 2109, 409, 391, 83, 89, 795, 796);
        AddKey(window, 2110, 492, 391, 83, 89, 797, 798);
        AddImage(window, 2102, 596, 425, 176, 17, 784, 784, -1, GuiComPlayVideoProgressUpdate);
        AddKey(window, 2111, 706, 15, 80, 80, 800, 801, GuiComPlayVideoChUpdate);
        AddKey(window, 2113, 14, 15, 80, 80, 809, 810, GuiComPlayVideoZoomInfoUpdate);
        break;
    case 1:
        AddImage(window, 2101, x, y, w, h, -1, -1, -1, GuiComPlayZoomBGUpdate);
        AddKey(window, 2103, 0, 391, 124, 89, 785, 786);
        AddKey(window, 2127, 676, 391, 124, 89, 811, 812);
        // Four keys form a frame around the picture, at the left, top, bottom and right, leaving
        // the middle from (124, 89) to (676, 391) free.
        AddKey(window, 2124, 0, 89, 124, 302, 817, 818);
        AddKey(window, 2123, 124, 0, 552, 89, 813, 814);
        AddKey(window, 2122, 124, 391, 552, 89, 815, 816);
        AddKey(window, 2125, 676, 89, 124, 302, 819, 820);
        break;
    case 2:
        AddImage(window, 2101, x, y, w, h, -1, -1, -1, GuiComPlayVideoUpdate);
        AddImage(window, 0, 0, 388, 800, 3, 782, 782, -1);
        AddKey(window, 2201, 0, 391, 124, 89, 785, 786);
        AddKey(window, 2202, 124, 391, 338, 89, 821, 822);
        AddKey(window, 2203, 462, 391, 338, 89, 823, 824);
        break;
    default:
        break;
    }
    return window;
}

CWindowBase* GuiComCreatePlayListPopupWnd(void* surface, void** fonts, int fileListType)
{
    CWindowBase* window = new CWindowBase(0, "dummy ui", 0, 0, 800, 480, surface, fonts);
    AddKey(window, 2049, 646, 83, 154, 84, 775, 776);
    AddKey(window, 2050, 646, 167, 154, 84, 777, 778);
    // For types 13 to 15, or an empty list, key 2047 shows picture 768 in both states. totalNum is
    // read only here, so it must be up to date before the popup is built.
    bool nothing = fileListType == 13 || fileListType == 14 || fileListType == 15 || GetGuiPlayer()->totalNum < 1;
    AddKey(window, 2047, 646, 251, 154, 84, nothing ? 768 : 769, nothing ? 768 : 770);
    return window;
}

CWindowBase* GuiComCreatePlayCaptureCompletePopupWnd(void* surface, void** fonts, int x, int y, int w, int h,
                                                     int failed)
{
    CWindowBase* window = new CWindowBase(0, "Capture Popup", x, y, w, h, surface, fonts);
    int image = failed != 0 ? 928 : 927;
    AddImage(window, 0, 58, 53, 684, 375, image, image, -1);
    return window;
}

// ---- play-video callbacks ------------------------------------------------------------

int GuiComPlayVideoPlayPauseUpdate(void* surface, void**, void* record, int state, int flush)
{
    bool paused = GetGuiPlayer()->playStatus == 2;
    // The event is rewritten at each draw, so the key must be redrawn when playStatus changes.
    // Status 2 sends 2106 with pictures 793 and 794, any other status 2107 with 791 and 792.
    W(record)->event = paused ? 2106 : 2107;
    int normal = paused ? 793 : 791;
    return DrawAndFlush(surface, record, state < 10 ? normal : normal + 1, flush);
}

int GuiComPlayVideoUpdate(void* surface, void**, void* record, int, int)
{
    const QW_IMAGE* r = R(record);
    // Once the player has answered, the area is cleared and only the strip from 388 to 480, where
    // the controls lie, is filled. Until then the whole area is filled. The flush argument isn't
    // used, so the caller has to update the screen.
    if (GetGuiPlayer()->playerAnswered != 0) {
        FillClear(surface, r->x, r->y, r->w, r->h);
        Fill(surface, 1, 0, 388, 800, 92);
    } else {
        Fill(surface, 1, r->x, r->y, r->w, r->h);
    }
    return 1;
}

int GuiComPlayZoomBGUpdate(void* surface, void**, void* record, int, int)
{
    const QW_IMAGE* r = R(record);
    // The same choice as in GuiComPlayVideoUpdate, but without filling a bottom strip, since the
    // zoom layout has no control bar.
    if (GetGuiPlayer()->playerAnswered != 0)
        FillClear(surface, r->x, r->y, r->w, r->h);
    else
        Fill(surface, 1, r->x, r->y, r->w, r->h);
    return 1;
}

int GuiComPlayVideoProgressUpdate(void* surface, void**, void* record, int, int flush)
{
    const QW_IMAGE* r = R(record);
    const GUI_PLAYER* p = GetGuiPlayer();
    Fill(surface, 32, r->x, r->y, r->w, r->h);
    // At or past the end the bar is full; with no total time only the background remains and
    // nothing is divided by zero. In between, 30 of 120 on the 176-pixel bar gives 44. The product
    // is taken in long long so it can't overflow an int.
    if (p->totalTime >= 1 && p->playTime >= p->totalTime)
        Fill(surface, 33, r->x, r->y, r->w, r->h);
    else if (p->playTime >= 1 && p->totalTime >= 1)
        Fill(surface, 33, r->x, r->y, static_cast<int>(static_cast<long long>(r->w) * p->playTime / p->totalTime), r->h);
    FlushComponent(surface, record, flush);
    return 1;
}

int GuiComPlayVideoZoomInfoUpdate(void* surface, void**, void* record, int state, int flush)
{
    if (GetGuiPlayer()->playerAnswered == 0) {
        // Without an answer from the player the key sends no event of its own and shows picture
        // 808; the event is set back to the id at the first draw after the answer.
        W(record)->event = -1;
        return DrawAndFlush(surface, record, 808, flush);
    }
    W(record)->event = R(record)->id;
    return DrawAndFlush(surface, record, ByState(record, state), flush);
}

int GuiComPlayVideoChUpdate(void* surface, void**, void* record, int state, int flush)
{
    const GUI_PLAYER* p = GetGuiPlayer();
    if (p->playerAnswered == 0) return DrawAndFlush(surface, record, 799, flush, true);
    // With fewer than two channels the key shows 799, which has no second picture. Otherwise
    // pipType picks the pair: type 7 gives 806, or 807 from state 10 on.
    int normal = p->chNum < 2 ? 799 : p->pipType == 3 ? 803 : p->pipType == 7 ? 806 : 800;
    int picture = normal == 799 ? 799 : state < 10 ? normal : normal + 1;
    return DrawAndFlush(surface, record, picture, flush);
}

// ---- play-list callbacks ----------------------------------------------------------------

int GuiComPlayListTypeUpdate(void* surface, void**, void* record, int state, int flush)
{
    const int type = GetGuiPlayer()->fileListType;
    int tab = -1;
    switch (type) {
    case 1:
        tab = 2041;
        break;
    case 6:
        tab = 2042;
        break;
    case 3:
        tab = 2044;
        break;
    case 7:
    case 8:
        tab = 2045;
        break;
    case 4:
        tab = 2031;
        break;
    case 13:
    case 14:
    case 15:
        tab = 2033;
        break;
    default:
        break;
    }
    // Several list types share a tab: 13, 14 and 15 all light 2033. The current tab keeps its
    // third picture whatever the state; type 6 lights 2042 with 667 + 2 = 669.
    int picture = R(record)->id == tab ? R(record)->image[0] + 2 : ByState(record, state);
    return DrawAndFlush(surface, record, picture, flush);
}

int GuiComPlayListControlUpdate(void* surface, void**, void* record, int state, int flush)
{
    const GUI_PLAYER* p = GetGuiPlayer();
    printf("List Control. currNum:%d(%d), totalNum:%d, Status:%d\n", p->currNum, p->listSelectIndex, p->totalNum,
           state);
    // Paging needs more files than fit on a page: with pageMax 5, five files show the picture
    // before normal, and six show the usual pair.
    int picture = p->pageMax < p->totalNum ? ByState(record, state) : R(record)->image[0] - 1;
    return DrawAndFlush(surface, record, picture, flush);
}

int GuiComPlayListTitleUpdate(void* surface, void**, void* record, int, int flush)
{
    const GUI_PLAYER* p = GetGuiPlayer();
    // The record is read as 32-bit words in the order id, x, y, width, height, so the leading
    // fields of the component must keep that layout.
    const int32_t* w = static_cast<const int32_t*>(record);
    const int x = w[1], y = w[2], h = w[4];
    // Keeps the divisions below valid before the page size has been set.
    const int pageMax = p->pageMax > 0 ? p->pageMax : 1;
    int position = p->currNum + p->listSelectIndex;
    // The position counts from 1: with five files a page, currNum 6 and selection 0 give (6 - 1) /
    // 5 + 1 = page 2. Twelve files make three pages.
    int page = position >= 1 ? (position - 1) / pageMax + 1 : 0;
    int pages = p->totalNum >= 1 ? (p->totalNum - 1) / pageMax + 1 : 0;
    char current[16], total[16];
    // The remainder holds the text to exactly three digits, which the loops below rely on.
    snprintf(current, sizeof(current), "%03d", page % 1000);
    snprintf(total, sizeof(total), "%03d", pages % 1000);
    // Glyph draws raw, so the surface stays locked for all its calls and is released before the
    // flush.
    GuiSurfaceLock(S(surface), 1);
    for (int i = 0; i < 3; i++) Glyph(surface, IMG_PAGE_DIGIT + (current[i] - '0'), x + 13 * (i + 1), y);
    Glyph(surface, IMG_PAGE_SLASH, x + 53, y);
    for (int i = 0; i < 3; i++) Glyph(surface, IMG_PAGE_DIGIT + (total[i] - '0'), x + 71 + 13 * i, y);
    GuiSurfaceLock(S(surface), 0);
    // Flushes 123 pixels, not the record's width: the last digit starts at x + 97.
    Flush(surface, flush, x, y, 123, h);
    return 1;
}

int GuiComPlayListFolderUpdate(void* surface, void**, void* record, int, int flush)
{
    const QW_IMAGE* r = R(record);
    const GUI_PLAYER* p = GetGuiPlayer();
    // The panel goes first and wipes the earlier plate and count.
    Picture(surface, r->image[0], r->x, r->y);
    int plate = -1;
    switch (p->fileListType) {
    case 1:
        plate = 703;
        break;
    case 6:
        plate = 704;
        break;
    case 3:
        plate = 705;
        break;
    case 7:
    case 8:
        plate = 706;
        break;
    case 4:
        plate = 707;
        break;
    case 13:
    case 14:
    case 15:
        plate = 708;
        break;
    default:
        break;
    }
    if (plate >= 0) Picture(surface, plate, 69, 195);
    char count[16];
    // The count is padded with spaces to four places, and each space moves on 16 pixels: "12"
    // starts at 55 + 32 = 87.
    snprintf(count, sizeof(count), "%4d", p->totalNum % 100000);
    int x = 55;
    GuiSurfaceLock(S(surface), 1);
    for (const char* c = count; *c; c++) {
        if (*c >= '0' && *c <= '9')
            x += Glyph(surface, IMG_COUNT_DIGIT + (*c - '0'), x, 280);
        else if (*c == ' ')
            x += 16;
    }
    GuiSurfaceLock(S(surface), 0);
    FlushComponent(surface, record, flush);
    return 1;
}

int GuiComPlayListUpdate(void* surface, void**, void* record, int state, int flush)
{
    const GUI_PLAYER* p = GetGuiPlayer();
    const int32_t* w = static_cast<const int32_t*>(record);
    const int x = w[1], y = w[2], cw = w[3], ch = w[4];
    const int row = w[0] - 2002;
    // Protects pageName and kRowY, which are both indexed by the row.
    if (row < 0 || row >= 5) return 0;
    char name[GUI_PLAYER_NAME_MAX] = "";
    // currNum is the number of the file in the first row, counted from 1. With currNum 6 and eight
    // files, rows 0 to 2 are filled and the last two are empty.
    bool filled = p->totalNum >= 1 && p->currNum + row <= p->totalNum;
    if (filled) {
        snprintf(name, sizeof(name), "%s", p->pageName[row]);
        size_t n = strlen(name);
        // Drops the last four characters, such as ".mp4", from this copy only; pageName keeps the
        // full name for the path below.
        if (n > 4) name[n - 4] = '\0';
    }
    if (state == 1 || state >= 10) {
        // An empty row shows nothing in these states, so it is left as it is, without a flush.
        if (!filled) return 1;
        Picture(surface, IMG_ROW_NORMAL, x, y);
    } else if (filled && row == p->listSelectIndex) {
        Picture(surface, IMG_ROW_SELECT, x, y);
    } else {
        SDL_Surface* centre = nullptr;
        GuiLoadImage(&centre, GetGuiImgPathByIndex(IMG_CENTER_BG));
        // Restores the background slice behind the row. The centre picture starts at screen y 84,
        // so row 0 at y 94 takes it from y 10.
        GuiDirectRotateDrawRegionImage(S(surface), At(x, y, cw, ch), centre, At(0, y - 84, cw, ch));
        if (centre != nullptr) GuiFreeSurface(centre);
        // Drawing the background alone erases a name left from a fuller page.
        if (!filled) {
            Flush(surface, flush, x, y, cw, ch);
            return 1;
        }
    }
    int at = x + 39;
    GuiSurfaceLock(S(surface), 1);
    for (const char* c = name; *c; c++) at += Glyph(surface, SignOf(*c), at, y + 17);
    GuiSurfaceLock(S(surface), 0);
    size_t n = strlen(name);
    // Reading the metadata opens the recording at each draw, so it is tried only for types 7 and 8
    // and for names that end in 'I' once cut.
    if ((p->fileListType == 7 || p->fileListType == 8) && n > 0 && name[n - 1] == 'I') {
        int sdNum = 0;
        GetPlayListSDNum(p->currNum + row, &sdNum);
        char path[FILELIST_NAME_MAX];
        int len = snprintf(path, sizeof(path), "%s/%s/%s", FileListRoot(sdNum), "Parking", p->pageName[row]);
        // A path that failed or was cut short by the buffer isn't read and gives -1.
        int ai = len > 0 && len < static_cast<int>(sizeof(path)) ? KLVUtil_MetaDataRead(path, 1) : -1;
        // The low four bits are the kind and the next four the strength: 0x21 is kind 1, strength
        // 2, drawn as picture 1027. The test for ai >= 0 below keeps -1, whose bits would read as
        // 15 and 15, from counting as a result.
        int kind = ai & 0x0f, strength = (ai >> 4) & 0x0f;
        printf("filepath:%s, ai_data:0x%02x, kind:%d, strength:%d\n", path, ai & 0xff, kind, strength);
        if (ai >= 0 && strength >= 1 && strength <= 3) {
            // Seven pixels below each row's top, 94 + 57 * row, so these values have to follow
            // AddRow.
            static const int kRowY[5] = {101, 158, 215, 272, 329};
            Picture(surface, IMG_AI_MARK + strength, 717, kRowY[row]);
        }
    }
    Flush(surface, flush, x, y, cw, ch);
    return 1;
}
