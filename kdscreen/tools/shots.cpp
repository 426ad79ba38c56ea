// Developer tool behind scripts/screenshots.sh, on a laid-out board (named by
// KD_BOARD_ROOT):
//   kdscreen_shots FOLDER
// runs the popup walk of start mode 20 and shows every notice of the
// notification screen, with a screenshot of each, and writes PNG copies into
// FOLDER: popup-NN.png is step NN of the walk, notice-NN.png notice type NN.
// A step or notice whose screen is one plain colour (it draws nothing, so the
// screen stays see-through, or only blanks the screen) is skipped with a line
// naming it; a picture of the image table that does not load fails the run.
//   kdscreen_shots --unit FOLDER KDHW ROUTE
// starts the unit on a fresh board of its own in a window of a virtual X
// server and takes its screens as they show with the recorder's and the
// player's video (shots_unit.cpp).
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
#include "gui_resource.h"
#include "guiapi.h"
#include "notification.h"
#include "popup.h"
#include "shots.h"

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

// The screenshot's pixels, 0xRRGGBB; empty when it does not load.
std::vector<uint32_t> LoadShot(const std::string& bmp, int* w, int* h)
{
    std::vector<uint32_t> pixels;
    SDL_Surface* loaded = SDL_LoadBMP(bmp.c_str());
    if (loaded == nullptr) return pixels;
    SDL_Surface* rgb = SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0x00ff0000, 0x0000ff00,
                                            0x000000ff, 0);
    SDL_BlitSurface(loaded, nullptr, rgb, nullptr);
    SDL_FreeSurface(loaded);
    *w = rgb->w;
    *h = rgb->h;
    pixels.resize(static_cast<size_t>(rgb->w) * rgb->h);
    for (int y = 0; y < rgb->h; y++)
        for (int x = 0; x < rgb->w; x++)
            pixels[y * rgb->w + x] =
                reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(rgb->pixels) + y * rgb->pitch)[x] & 0xffffff;
    SDL_FreeSurface(rgb);
    return pixels;
}

// The pictures the screens draw with: the paths that do not load.
std::vector<std::string> MissingPictures()
{
    std::vector<std::string> missing;
    for (int i = 0; i < GUI_IMAGE_COUNT && guiImgTable[i] != reinterpret_cast<const char*>(~static_cast<uintptr_t>(0));
         i++) {
        if (guiImgTable[i] == nullptr || guiImgTable[i][0] == '\0') continue;
        SDL_Surface* image = nullptr;
        GuiLoadImage(&image, guiImgTable[i]);
        if (image == nullptr)
            missing.push_back(guiImgTable[i]);
        else
            GuiFreeSurface(image);
    }
    return missing;
}

// The screenshot writer's colour for a transparent pixel.
const uint32_t kClear = 0xff00ff;

}  // namespace

bool ShotsWritePng(const std::vector<uint32_t>& pixels, int w, int h, const std::string& png)
{
    std::vector<uint32_t> copy(pixels);
    cairo_surface_t* image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(copy.data()),
                                                                 CAIRO_FORMAT_RGB24, w, h, w * 4);
    bool ok = cairo_surface_write_to_png(image, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    return ok;
}

static int PopupsAndNotices(const std::string& out)
{
    mkdir(out.c_str(), 0755);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    GuiDebugInit();
    if (SDLInit() != 1) return 1;
    std::vector<std::string> missing = MissingPictures();
    if (!missing.empty()) {
        fprintf(stderr, "kdscreen_shots: %zu of the screens' pictures do not load (the first: %s)\n", missing.size(),
                missing[0].c_str());
        SDLDestroy();
        return 1;
    }
    GuiComSetSleeper(ShortPause);
    std::string folder = BoardPath("/mnt/mmc/SCREENSHOT");

    GuiDisplayPopupTest(1);
    std::vector<std::string> walk = Shots(folder);
    std::vector<std::pair<std::string, std::string>> copies;
    for (size_t i = 0; i < walk.size(); i++) {
        char name[32];
        snprintf(name, sizeof(name), "popup-%02zu", i + 1);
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
            snprintf(name, sizeof(name), "notice-%02d", type);
            copies.push_back({n, name});
        }
    }
    notice.Exit();
    int written = 0, failed = 0;
    std::string nothing, plain;
    for (auto& c : copies) {
        int w = 0, h = 0;
        std::vector<uint32_t> pixels = LoadShot(folder + "/" + c.first, &w, &h);
        if (pixels.empty()) {
            failed++;
            continue;
        }
        bool one = std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p == pixels[0]; });
        if (one && pixels[0] == kClear) {
            nothing += " " + c.second;
        } else if (one) {
            char colour[16];
            snprintf(colour, sizeof(colour), "%06x", pixels[0]);
            plain += " " + c.second + "(#" + colour + ")";
        } else if (ShotsWritePng(pixels, w, h, out + "/" + c.second + ".png")) {
            written++;
        } else {
            failed++;
        }
    }
    if (!nothing.empty()) printf("kdscreen_shots: skipped, they draw nothing (the screen stays see-through):%s\n", nothing.c_str());
    if (!plain.empty()) printf("kdscreen_shots: skipped, one plain colour over the whole screen:%s\n", plain.c_str());
    printf("kdscreen_shots: %d screenshots in %s\n", written, out.c_str());
    SDLDestroy();
    return failed == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    bool unit = argc == 5 && strcmp(argv[1], "--unit") == 0;
    if (argc != 2 && !unit) {
        fprintf(stderr,
                "usage: kdscreen_shots FOLDER                      popups and notices\n"
                "       (on the board KD_BOARD_ROOT names)\n"
                "       kdscreen_shots --unit FOLDER KDHW ROUTE   the unit's screens in a virtual X server\n");
        return 2;
    }
    if (unit) return ShotsOfTheUnit(argv[2], argv[3], argv[4]);   // on a board of its own
    if (!BoardInit("kdscreen_shots")) return 1;
    return PopupsAndNotices(argv[1]);
}
