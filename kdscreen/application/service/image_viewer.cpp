/*
 * Shows pictures from the card's root folder one at a time. Reload allocates the table of path
 * buffers if there is none, lets ImageScan fill it and then has ImageLoad draw the first picture.
 * Mouse releases move m_current round the list and load again. m_imageTotal bounds the valid part
 * of the table, and Exit frees the table and sets the total to 0, so another Reload is needed
 * before pictures can be shown again.
 */
#include "image_viewer.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "board.h"
#include "gui_msg.h"
#include "platform_util.h"
#include "screen_draw.h"

using namespace screen_draw;

namespace {

const char* const kFolder = "/mnt/mmc";

bool IsPicture(const char* extension)
{
    return strcasecmp(extension, "png") == 0 || strcasecmp(extension, "jpg") == 0 ||
           strcasecmp(extension, "bmp") == 0;
}

}  // namespace

CImageViewer::CImageViewer(int id, const char* name, void* surface, void** fonts)
    : CScreenApp(id, name, surface, fonts, "BB_DEBUG_IMAGEVIEWER"), m_images(nullptr), m_current(0), m_imageTotal(0)
{
}

CImageViewer::~CImageViewer()
{
    // Exit may already have run; it sets m_images to null, so the loop over the buffers is not
    // entered a second time.
    CImageViewer::Exit();
}

// The returned path belongs to the viewer and is valid only until Exit frees it or a new scan
// overwrites it.
const char* CImageViewer::GetPath(int index) const
{
    return m_images != nullptr && index >= 0 && index < m_imageTotal ? m_images[index] : nullptr;
}

int CImageViewer::Reload()
{
    AppDebug(0, "Reload\n");
    // A Reload without an Exit in between keeps the existing buffers, which avoids leaking them.
    if (m_images == nullptr) {
        m_images = static_cast<char**>(bbMemAlloc(sizeof(char*) * IMAGE_VIEWER_MAX));
        // Every slot gets a value, even if that is null after a failed allocation, so Exit can
        // walk all of them and ImageScan can test a slot before writing.
        for (int i = 0; m_images != nullptr && i < IMAGE_VIEWER_MAX; i++)
            m_images[i] = static_cast<char*>(bbMemAlloc(IMAGE_VIEWER_PATH_MAX));
    }
    // The notice is flushed before the scan because the scan runs inside this call and nothing
    // else is painted until it ends.
    Fill(m_surface, 1, 0, 0, 800, 480);
    Text(m_surface, m_fonts, 24, 0, "Image Scan...", 0, 0, 800, 480, 1, 1);
    Flush(m_surface, 1, 0, 0, 800, 480);
    ImageScan();
    if (m_imageTotal == 0) {
        Fill(m_surface, 1, 0, 0, 800, 480);
        Text(m_surface, m_fonts, 24, 5, "No Image!", 0, 0, 800, 480, 1, 1);
        Flush(m_surface, 1, 0, 0, 800, 480);
    } else {
        // The new list may be shorter than the last one, so an old index must not survive.
        m_current = 0;
        ImageLoad(0);
    }
    m_exited = 0;
    return 1;
}

int CImageViewer::Exit()
{
    if (!m_exited) AppDebug(0, "Exit\n");
    m_exited = 1;
    for (int i = 0; m_images != nullptr && i < IMAGE_VIEWER_MAX; i++) bbMemFree(m_images[i]);
    bbMemFree(m_images);
    m_images = nullptr;
    m_imageTotal = 0;
    return 1;
}

// Rebuilds the list in the order readdir delivers, without sorting. The folder is opened through
// its BoardPath form, while the stored paths keep the /mnt/mmc prefix.
void CImageViewer::ImageScan()
{
    m_imageTotal = 0;
    AppDebug(0, "folder:%s\n", kFolder);
    const std::string host = BoardPath(kFolder);
    DIR* dir = opendir(host.c_str());
    if (dir == nullptr) {
        AppDebug(0, "folder open error - %s\n", kFolder);
    } else {
        while (struct dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            struct stat st;
            // Some file systems do not fill in d_type and report DT_UNKNOWN; only then is stat
            // asked. If stat fails, the entry is not treated as a folder.
            bool folder = entry->d_type == DT_DIR ||
                          (entry->d_type == DT_UNKNOWN && stat((host + "/" + name).c_str(), &st) == 0 &&
                           S_ISDIR(st.st_mode));
            if (folder || name[0] == '.') {
                AppDebug(0, "%s/%s subfolder skip\n", kFolder, name);
                continue;
            }
            const char* dot = strchr(name, '.');
            if (dot == nullptr) {
                AppDebug(0, "no externsion. %s/%s file skip\n", kFolder, name);
                continue;
            }
            if (!IsPicture(dot + 1)) {
                AppDebug(0, "no image file. %s/%s file skip\n", kFolder, name);
                continue;
            }
            if (m_images == nullptr || m_images[m_imageTotal] == nullptr) break;
            // snprintf returns the full length even when it cuts the text. The prefix with its
            // slash takes 9 characters, so a name of 54 gives 63 and fits with the terminator,
            // while one of 55 gives 64 and is skipped.
            int length = snprintf(m_images[m_imageTotal], IMAGE_VIEWER_PATH_MAX, "%s/%s", kFolder, name);
            if (length < 0 || length >= IMAGE_VIEWER_PATH_MAX) {
                AppDebug(-1, "path too long(%d). %s/%s file skip\n", length, kFolder, name);
                // The total has not moved, so the next picture reuses this slot.
                m_images[m_imageTotal][0] = '\0';
                continue;
            }
            AppDebug(0, "insert[%d]:%s\n", m_imageTotal, m_images[m_imageTotal]);
            // Stopping as the total reaches 50 keeps the next write index within 0 to 49.
            if (++m_imageTotal >= IMAGE_VIEWER_MAX) break;
        }
        closedir(dir);
    }
    AppDebug(0, "m_imageTotal:%d\n", m_imageTotal);
}

void CImageViewer::ImageLoad(int index)
{
    if (index < 0 || index >= m_imageTotal) return;
    const char* path = m_images[index];
    AppDebug(0, "load[%d/%d]:%s\n", index + 1, m_imageTotal, path);
    Fill(m_surface, 1, 0, 0, 800, 480);
    // The path is shown while the file loads and stays on the screen if loading fails.
    Text(m_surface, m_fonts, 16, 0, path, 0, 0, 800, 480, 1, 1);
    Flush(m_surface, 1, 0, 0, 800, 480);
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, path);
    if (image == nullptr) return;
    // A picture larger than the screen shows its top-left part.
    SDL_Rect source = {0, 0, static_cast<Uint16>(image->w < 800 ? image->w : 800),
                       static_cast<Uint16>(image->h < 480 ? image->h : 480)};
    // No scaling takes place: a 1024x600 picture is cut to 800x480, and a 320x240 one keeps its
    // size in the top-left corner.
    SDL_Rect target = {0, 0, source.w, source.h};
    GuiDirectBlitSurface(image, &source, S(m_surface), &target, 1, 0, 0);
    GuiFreeSurface(image);
    Flush(m_surface, 1, 0, 0, 800, 480);
}

int CImageViewer::onMouseEvent(MOUSE_MESSAGE message)
{
    if (Exited("onMouseEvent")) return 0;
    switch (message.id) {
    case GUI_MSG_ID_UI_MOUSE_DOWN:
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d)\n", message.x, message.y);
        return 1;
    case GUI_MSG_ID_UI_MOUSE_UP:
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d)\n", message.x, message.y);
        // With one picture there is nothing to step to, and with none the wrap below would set the
        // index to -1.
        if (m_imageTotal < 2) return 1;
        // Column 400 counts as the left half. Both directions wrap: with three pictures, left from
        // 0 goes to 2 and right from 2 goes to 0.
        if (message.x >= 0 && message.x <= 400) {
            m_current = m_current == 0 ? m_imageTotal - 1 : m_current - 1;
            ImageLoad(m_current);
        } else if (message.x > 400 && message.x <= 800) {
            m_current = m_current == m_imageTotal - 1 ? 0 : m_current + 1;
            ImageLoad(m_current);
        }
        return 1;
    default:
        AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(message.id));
        return 0;
    }
}

int CImageViewer::onKeyEvent(KEY_MESSAGE message)
{
    if (Exited("onKeyEvent")) return 0;
    LogKey(message, 2);
    return 0;
}

int CImageViewer::onTimerEvent(TIMER_MESSAGE message)
{
    if (Exited("onTimerEvent")) return 0;
    LogUnusedTimer(message);
    return 0;
}

int CImageViewer::onUserEvent(USER_MESSAGE message)
{
    if (Exited("onUserEvent")) return 0;
    AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(message.id));
    return 0;
}
