// The play state the play-list and play-video screens, the file scan and
// the play pages' draw callbacks share, and the window builders of the two
// screens: "Play List", "Play Video" in its three layouts, the folder popup
// and the capture popup.
#pragma once

#include <ctime>

#include "kdreplay_info.h"
#include "window_base.h"

#define GUI_PLAYER_PAGE_MAX 6
#define GUI_PLAYER_NAME_MAX 256

typedef struct {
    int listType;                                         // 0 list view, 1 thumbnail view
    int fileListType;                                     // play type of the list shown, 0..15
    int sortType;                                         // 0 newest first, 1 oldest first
    int totalNum;                                         // entries of the play list (or my-image list)
    int currNum;                                          // 1-based: first row shown, or the entry played
    int listSelectIndex;                                  // selected row of the page, 0-based
    int pageMax;                                          // rows per page: 5 or 6
    char pageName[GUI_PLAYER_PAGE_MAX][GUI_PLAYER_NAME_MAX];
    struct tm pageTime[GUI_PLAYER_PAGE_MAX];
    int pageType[GUI_PLAYER_PAGE_MAX];                    // scan types, 15 for My Folder images
    int thumbStatus[GUI_PLAYER_PAGE_MAX];                 // 0 not read, 1 read, 2 failed
    int thumbIndex;                                       // next row whose thumbnail is read
    char path[GUI_PLAYER_NAME_MAX];                       // the entry being played
    struct tm time;
    int playStatus;                                       // 0 stopped, 1 playing, 2 paused
    int totalTime;                                        // ms
    int playTime;                                         // ms
    int playFileType;                                     // play type of the entry; 5 a still image
    KDREPLAY_ZOOM zoom;
    int playSpeed;                                        // 1 normal, 5 fast-forward, -5 rewind
    int pipPos;
    int pipType;
    int playerAnswered;                                   // 1 once the player answered the play request
    int chNum;
    int width[KDREPLAY_STREAM_MAX];
    int height[KDREPLAY_STREAM_MAX];
} GUI_PLAYER;

GUI_PLAYER* GetGuiPlayer();
// Zeroes the play state; the screens' set-up calls it before any thread starts.
void GuiPlayerInit();

// The list screen's popup area and its test (coordinates taken unsigned).
void GuiPlayListPopupArea(int* x, int* y, int* w, int* h);
int GuiPlayListCheckPopupArea(int x, int y);

CWindowBase* GuiComCreatePlayListWnd(void* surface, void** fonts, int x, int y, int w, int h, int thumbView,
                                     int fileListType, int sortType);
CWindowBase* GuiComCreatePlayVideoWnd(void* surface, void** fonts, int x, int y, int w, int h, int layout,
                                      int zoomStep);
CWindowBase* GuiComCreatePlayListPopupWnd(void* surface, void** fonts, int fileListType);
CWindowBase* GuiComCreatePlayCaptureCompletePopupWnd(void* surface, void** fonts, int x, int y, int w, int h,
                                                     int failed);

// Draw callbacks of the play pages.
int GuiComPlayVideoPlayPauseUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPlayVideoUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPlayZoomBGUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPlayVideoProgressUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPlayVideoZoomInfoUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPlayVideoChUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPlayListTypeUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPlayListControlUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPlayListTitleUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPlayListFolderUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPlayListUpdate(void* surface, void** fonts, void* record, int state, int flush);
