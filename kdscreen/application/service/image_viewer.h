// A full-screen viewer of the PNG, JPG and BMP pictures in the card's root
// folder: the first is shown, taps on the left and right half step back and
// forth.
#pragma once

#include "screen_app.h"

#define IMAGE_VIEWER_MAX 50
#define IMAGE_VIEWER_PATH_MAX 64

class CImageViewer : public CScreenApp {
public:
    CImageViewer(int id, const char* name, void* surface, void** fonts);
    ~CImageViewer() override;

    int Exit() override;
    int Reload() override;
    int onKeyEvent(KEY_MESSAGE message) override;
    int onTimerEvent(TIMER_MESSAGE message) override;
    int onMouseEvent(MOUSE_MESSAGE message) override;
    int onUserEvent(USER_MESSAGE message) override;

    void ImageScan();
    void ImageLoad(int index);

    int GetImageTotal() const { return m_imageTotal; }
    int GetCurrent() const { return m_current; }
    const char* GetPath(int index) const;

private:
    char** m_images;   // IMAGE_VIEWER_MAX buffers of IMAGE_VIEWER_PATH_MAX bytes
    int m_current;
    int m_imageTotal;
};
