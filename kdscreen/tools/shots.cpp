// Developer tool behind scripts/screenshots.sh: on a laid-out board (named by
// KD_BOARD_ROOT) it runs the popup walk of start mode 20 and shows every
// notice of the notification screen, with a screenshot of each, and writes
// PNG copies of them into a folder:
//   kdscreen_shots FOLDER
// popup-NN.png is step NN of the walk, notice-NN.png notice type NN.
#include <cairo.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "gui.h"
#include "gui_dev.h"
#include "guiapi.h"
#include "notification.h"
#include "popup.h"

namespace {

// A pause just long enough that every screenshot gets a name of its own.
void ShortPause(int)
{
    usleep(2000);
}

std::vector<std::string> Shots(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (strstr(e->d_name, ".bmp")) names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ToPng(const std::string& bmp, const std::string& png)
{
    SDL_Surface* loaded = SDL_LoadBMP(bmp.c_str());
    if (loaded == nullptr) return false;
    SDL_Surface* rgb = SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0x00ff0000, 0x0000ff00,
                                            0x000000ff, 0);
    SDL_BlitSurface(loaded, nullptr, rgb, nullptr);
    SDL_FreeSurface(loaded);
    cairo_surface_t* image = cairo_image_surface_create_for_data(static_cast<unsigned char*>(rgb->pixels),
                                                                 CAIRO_FORMAT_RGB24, rgb->w, rgb->h, rgb->pitch);
    bool ok = cairo_surface_write_to_png(image, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    SDL_FreeSurface(rgb);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: kdscreen_shots FOLDER   (on the board KD_BOARD_ROOT names)\n");
        return 2;
    }
    std::string out = argv[1];
    if (!BoardInit("kdscreen_shots")) return 1;
    mkdir(out.c_str(), 0755);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    GuiDebugInit();
    if (SDLInit() != 1) return 1;
    GuiComSetSleeper(ShortPause);
    std::string folder = BoardPath("/mnt/mmc/SCREENSHOT");

    GuiDisplayPopupTest(1);
    std::vector<std::string> walk = Shots(folder);
    std::vector<std::pair<std::string, std::string>> copies;
    for (size_t i = 0; i < walk.size(); i++) {
        char name[32];
        snprintf(name, sizeof(name), "popup-%02zu.png", i + 1);
        copies.push_back({walk[i], name});
    }

    CNotification notice(0, "Notification App", GuiGetSurface(), GuiGetFont());
    for (int type = 1; type <= 58; type++) {
        GuiDirectDrawClear(GuiGetSurface(), UI_RECT{0, 0, 800, 480}, 1);
        GuiUpdateRect(GuiGetSurface(), UI_RECT{0, 0, 800, 480});
        size_t before = Shots(folder).size();
        notice.Reload(type, type >= 36 && type <= 41 ? -5 : 0);
        ShortPause(0);
        SaveSreenToBMPFile();
        std::vector<std::string> now = Shots(folder);
        if (now.size() != before + 1) continue;
        // The newest name is the one not seen before.
        for (const std::string& n : now) {
            bool seen = false;
            for (auto& c : copies) seen = seen || c.first == n;
            if (seen) continue;
            char name[32];
            snprintf(name, sizeof(name), "notice-%02d.png", type);
            copies.push_back({n, name});
        }
    }
    notice.Exit();
    int written = 0;
    for (auto& c : copies) written += ToPng(folder + "/" + c.first, out + "/" + c.second);
    printf("kdscreen_shots: %d screenshots in %s\n", written, out.c_str());
    SDLDestroy();
    return written == static_cast<int>(copies.size()) ? 0 : 1;
}
