// The play-list screen: the recordings of one group, five to a page (six
// in the thumbnail view), newest or oldest first; a second tap on the
// selected row plays it; the My Folder copy moves a recording out of the
// recorder's folder and leaves an empty file of its size in its place.
#pragma once

#include "gui_player.h"
#include "kdmain_info.h"
#include "screen_app.h"

// Results of the My Folder check and copy.
enum {
    MY_FOLDER_ERROR_NONE = 0,
    MY_FOLDER_ERROR_FOLDER = 1,
    MY_FOLDER_ERROR_FILEERROR = 2,
    MY_FOLDER_ERROR_EXIST = 3,
    MY_FOLDER_ERROR_NOSPACE = 4,
    MY_FOLDER_ERROR_FULL = 5,
};

#define MY_FOLDER_SIZE_MAX 838860800ULL

class CPlayList : public CScreenApp {
public:
    CPlayList(int id, const char* name, void* surface, void** fonts);
    ~CPlayList() override;

    int Exit() override;
    int Reload() override;
    int onKeyEvent(KEY_MESSAGE message) override;
    int onTimerEvent(TIMER_MESSAGE message) override;
    int onMouseEvent(MOUSE_MESSAGE message) override;
    int onUserEvent(USER_MESSAGE message) override;

    // Rescans the cards into the catalogue (the second card when it is usable).
    int FileScan();
    // The My Folder check (checkOnly 1) or copy of play-list entry `pos`.
    int CopyToMyFolder(int pos, int checkOnly);

    CWindowBase* GetWindow() const { return m_window; }
    CWindowBase* GetPopup() const { return m_popupOpen ? m_popup : nullptr; }
    int GetMyFolderPopupKind() const { return m_myFolderKind; }

private:
    void ReadFolder(int type, int mode);
    void GetFileList();
    void ListMove(int id);
    void DrawListWindow();
    void SelectRow(int row);
    void FolderSelectPoopup(int kind);
    void FolderSelectPoopupClose(int update);
    void MyFolderPopup(int kind);
    void ClosePopup();
    void ChangeView(int listType);
    void GotoLive();
    void OnButton(int id);
    void OnMyFolderButton(int id);
    void ReadThumb();
    // The touch for the popup: 1 when the popup took or swallowed it.
    int PopupTouch(MOUSE_MESSAGE message);
    void RescanMyFolder();

    CWindowBase* m_window;
    CWindowBase* m_popup;
    int m_popupOpen;
    int m_folderKind;     // kind of an open folder popup, -1 none
    int m_myFolderKind;   // kind of an open My Folder popup, -1 none
    KDMAIN_INFO m_appInfo;
    GUI_PLAYER* m_player;
    int m_decoderStarted;
    int m_thumbReading;
};
