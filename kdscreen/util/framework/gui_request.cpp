/*
 * Computes zoom records and removal types, and launches the player as a separate program.
 * GuiPlayerStart has GuiPlayerCommandLine build the argument words, then hands them to a detached
 * thread that runs them and frees them.
 */
#include "gui_request.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "board.h"
#include "gui.h"

int GuiPlayerFillZoom(KDREPLAY_ZOOM* zoom, int step, int pip, int sw, int sh)
{
    memset(zoom, 0, sizeof(*zoom));
    zoom->pip = pip;
    zoom->sw = sw;
    zoom->sh = sh;
    zoom->lw = 800;
    zoom->lh = 480;
    switch (step) {
    // Steps 1 and 2 centre an 800x480 window in the scaled picture. For a 1920x1080 stream, step 1
    // scales to 1360x780 with the window at (280, 150), and step 2 keeps 1920x1080 with the window
    // at (560, 300).
    case 1:
        zoom->step = 1;
        zoom->x = (sw - 800) / 4;
        zoom->y = (sh - 480) / 4;
        zoom->dw = (sw - 800) / 2 + 800;
        zoom->dh = (sh - 480) / 2 + 480;
        return 1;
    case 2:
        zoom->step = 2;
        zoom->x = (sw - 800) / 2;
        zoom->y = (sh - 480) / 2;
        zoom->dw = sw;
        zoom->dh = sh;
        return 1;
    case 0:
        zoom->dw = sw;
        zoom->dh = sh;
        return 1;
    default:
        zoom->dw = sw;
        zoom->dh = sh;
        return 0;
    }
}

int GuiRemoveFileType(int list)
{
    switch (list) {
    case 1:
    case 6:
        return 2;
    case 2:
        return 4;
    case 3:
        return 8;
    case 7:
    case 8:
        return 64;
    default:
        return 1;
    }
}

int GuiPlayerCommandLine(const KDREPLAY_INFO* info, const char* programDir, std::vector<std::string>* argv)
{
    const char* path = info->filePath[0];
    // Must come before the path is used as a C string, which would otherwise be read past its
    // field. A refusal leaves argv untouched.
    if (memchr(path, '\0', KDREPLAY_PATH_MAX) == nullptr) return 0;
    char word[64];
    const KDREPLAY_ZOOM& z = info->zoom;
    argv->clear();
    argv->push_back(std::string(programDir) + "/kdreplay");
    argv->push_back(std::string("-f") + path);
    const struct {
        const char* option;
        int value;
    } numbers[] = {{"-s", info->playSpeed}, {"-z", z.step}, {"-x", z.x},  {"-y", z.y},  {"-w", z.sw},
                   {"-h", z.sh},            {"-d", z.dw},   {"-e", z.dh}, {"-c", info->pipType}};
    // Option and value form one word, so a play speed of 2 becomes "-s2".
    for (const auto& n : numbers) {
        snprintf(word, sizeof(word), "%s%d", n.option, n.value);
        argv->push_back(word);
    }
    return 1;
}

namespace {

// Waits for the player on a thread of its own, so the request thread goes on
// and the ended player is reaped.
void* PlayerRunThread(void* arg)
{
    std::vector<std::string>* argv = static_cast<std::vector<std::string>*>(arg);
    int status = BoardRunArgv(*argv);
    GuiDebug(0, "kdreplay ended: %d\n", status);
    delete argv;
    return nullptr;
}

}  // namespace

int GuiPlayerStart(const KDREPLAY_INFO* info)
{
    std::vector<std::string>* argv = new std::vector<std::string>();
    if (!GuiPlayerCommandLine(info, GetCurrPath(), argv)) {
        GuiDebug(-1, "[ERROR] kdreplay start refused: the file path does not end within %d bytes\n",
                 KDREPLAY_PATH_MAX);
        delete argv;
        return 0;
    }
    // The log line is built before the thread exists, because the thread deletes argv when the
    // player ends.
    std::string line;
    for (const std::string& word : *argv) line += (line.empty() ? "" : " ") + word;
    GuiDebug(0, "%s\n", line.c_str());
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // On success argv belongs to the thread; on failure it is still owned here and deleted below.
    // A result of 1 means that the thread runs, not that the player came up.
    int result = pthread_create(&thread, &attr, PlayerRunThread, argv);
    pthread_attr_destroy(&attr);
    if (result != 0) {
        GuiDebug(-1, "[ERROR] kdreplay start thread:%d(%s)\n", result, strerror(result));
        delete argv;
        return 0;
    }
    return 1;
}
