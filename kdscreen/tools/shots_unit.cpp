// The unit's screens as a user sees them: on a fresh board of its own, in an
// IPC namespace of its own, kdmain starts the recorder and kdscreen in a
// window of a virtual X server. The tool touches the screen where a user
// would, speaks for the user where no key leads (the way to play), drives
// past the sample route's speed cameras with kdhw, and keeps what the X
// server shows: the live view with its bar, a speed-camera alert, the
// settings menu and its time page, the play list, and a play under its
// controls, each with the recorder's or the player's video.
#include <cairo.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "board_plane.h"
#include "gui_resource.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "settings_store.h"
#include "shots.h"
#include "x11_display.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kWidth = 800, kHeight = 480;

class Unit {
public:
    explicit Unit(const std::string& folder) : folder_(folder) {}
    ~Unit()
    {
        StopDrive();
        if (kdmain_) kdmain_->Stop(15000);
    }

    bool Start(const std::string& display)
    {
        if (!board_.Ok()) return Fail("no board: " + board_.Error());
        reader_ = std::make_unique<kdscreen_test::ScreenReader>(display);
        if (!reader_->Ok()) return Fail("no connection to the virtual X server " + display);
        // The settings as the unit ships, but for the setup question at the first start.
        SettingSetDebeg(0, "KP4410", "shots");
        SaveSettingValue(211, 2);
        if (SettingSave(1) != 1) return Fail("the settings store did not save");
        finger_ = std::make_unique<kdtest::FakePeer>(7000, "finger");
        user_ = std::make_unique<kdtest::FakePeer>(5000, "user");
        if (!finger_->Ok() || !user_->Ok()) return Fail("no IPC queue");
        kdmain_ = std::make_unique<kdtest::Program>(
            board_, "kdmain", std::vector<std::string>{},
            std::vector<std::string>{"SDL_VIDEODRIVER=x11", "DISPLAY=" + display, "BB_DEBUG_APP=1",
                                     "BB_DEBUG_RECORDING=1", "BB_DEBUG_SETTING=1"});
        if (!kdmain_->Start()) return Fail("kdmain did not start: " + kdmain_->Error());
        return Line("APP_MSG_ID_UI_ENCODING_STARTED", 90000, "the unit records");
    }

    // The live view with its bar over the camera's picture.
    bool LiveView()
    {
        return Until(30000, "the live view with its bar and the camera's picture", [this] {
            Grab();
            // The bar's menu key at its left end (the status area stays when the bar hides).
            bool bar = Shows(64, 8, 366);
            if (bar && Lit()) return true;
            if (!bar) Tap(400, 200);   // a touch on the picture brings the bar back
            Pause(700);
            return false;
        }) && Keep("live-view");
    }

    bool SpeedCamera(const std::string& kdhw, const std::string& route)
    {
        drive_ = fork();
        if (drive_ == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(kdhw.c_str(), kdhw.c_str(), "gps", "route", route.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (drive_ < 0) return Fail("kdhw did not start");
        bool shown = Until(120000, "a speed-camera alert over the live view", [this] {
            Grab();
            if (Shows(1045, 93, 66) && Lit()) return true;
            Pause(100);
            return false;
        }) && Keep("speed-camera");
        StopDrive();
        return shown;
    }

    // The live menu's Settings key, the question, YES: the settings menu, then its time page.
    bool Settings()
    {
        bool asked = false;
        for (int attempt = 0; attempt < 4 && !asked; attempt++) {
            Tap(65, 423);   // while the bar is hidden a touch only shows it
            asked = kdmain_->WaitForLine("\\[Recording App\\] Event : LIVEMENU_ID_SETTING$", 3000);
        }
        if (!asked) return Fail("the live view's Settings key did not answer");
        Pause(300);
        Tap(571, 371);   // YES
        if (!Line("APP_MSG_ID_UI_ENTER_SETTING", 30000, "the settings menu")) return false;
        if (!Settled("the settings menu") || !Keep("settings-menu")) return false;
        Tap(692, 360);   // the system page's tile, then its time tile
        if (!Line("\\[Setting App\\] Event : ", 10000, "the system page")) return false;
        Pause(300);
        Tap(476, 360);
        if (!Line("\\[Setting App\\] Event : ", 10000, "the time page")) return false;
        if (!Settled("the time page") || !Keep("settings-time")) return false;
        Tap(66, 256);   // LIVE: recording again
        return Line("APP_MSG_ID_UI_ENCODING_STARTED", 60000, "recording again after the settings");
    }

    // The way to play as the live view's own request takes it, the drive
    // tab of the list, and the newest recording played under its controls.
    bool Play()
    {
        // A few drive files of the shipped length in the list.
        if (!Until(240000, "three drive recordings", [this] {
                Pause(1000);
                return Recordings("/mnt/mmc/Normal") >= 3;
            }))
            return false;
        if (!user_->Send(1000, IPC_MSG_ID_KDMAIN_DRIVE_STOP_FOR_PLAY)) return Fail("the queue refused the request");
        if (!Line("APP_MSG_ID_UI_ENCODING_STOPPED", 30000, "recording stopped for play")) return false;
        Pause(1000);   // the last file is closed and named
        if (!user_->Send(2000, IPC_MSG_ID_KDSCREEN_GOTO_PLAY)) return Fail("the queue refused the request");
        if (!Line("Active App ID Changed\\. [0-9-]+ -> 4", 15000, "the play list")) return false;
        Pause(500);
        Tap(70, 42);   // the drive tab
        if (!Settled("the play list") || !Keep("play-list")) return false;
        Tap(538, 122);   // the selected newest row: play it
        if (!Line("Active App ID Changed\\. 4 -> 5", 15000, "the play screen")) return false;
        BoardVideoPlane plane;
        plane.Open();
        return Until(30000, "the player's picture under the controls", [&] {
            Grab();
            if (Shows(785, 0, 391) && plane.Shown() && Lit()) return true;
            Pause(100);
            return false;
        }) && Keep("play-video");
    }

    int Kept() const { return kept_; }
    bool Fail(const std::string& why)
    {
        fprintf(stderr, "kdscreen_shots: %s\n", why.c_str());
        if (kdmain_) {
            std::string log = kdmain_->Log();
            fprintf(stderr, "---- the unit's last lines ----\n%s\n", log.substr(log.size() > 4000 ? log.size() - 4000 : 0).c_str());
        }
        return false;
    }

private:
    bool Line(const std::string& pattern, int timeoutMs, const std::string& what)
    {
        return kdmain_->WaitForLine(pattern, timeoutMs) || Fail("waited in vain for " + what);
    }
    bool Until(int timeoutMs, const std::string& what, const std::function<bool()>& done)
    {
        auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < until)
            if (done()) return true;
        return Fail("waited in vain for " + what);
    }
    // The screen stays the same for half a second.
    bool Settled(const std::string& what)
    {
        std::vector<uint32_t> before;
        return Until(15000, what + " to settle", [&] {
            Pause(500);
            Grab();
            bool same = screen_ == before;
            before = screen_;
            return same;
        });
    }
    // Recording files in a folder of the board's card.
    int Recordings(const std::string& folder) const
    {
        int count = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(board_.Path(folder), error))
            count += entry.path().extension() == ".avi";
        return count;
    }
    void Grab()
    {
        if (!reader_->Read(0, 0, kWidth, kHeight, &screen_)) screen_.assign(kWidth * kHeight, 0);
    }
    // A picture of the unit's board as its file holds it.
    struct Picture {
        int w = 0, h = 0;
        std::vector<uint32_t> pixels;   // 0xAARRGGBB
    };
    Picture LoadPicture(int index) const
    {
        Picture p;
        std::string file = board_.Path(GetGuiImgPathByIndex(index));
        cairo_surface_t* image = cairo_image_surface_create_from_png(file.c_str());
        cairo_format_t format = cairo_image_surface_get_format(image);
        if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
            (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
            // A file without alpha comes as RGB24: opaque, whatever its top byte.
            uint32_t opaque = format == CAIRO_FORMAT_RGB24 ? 0xff000000u : 0;
            p.w = cairo_image_surface_get_width(image);
            p.h = cairo_image_surface_get_height(image);
            const unsigned char* data = cairo_image_surface_get_data(image);
            int stride = cairo_image_surface_get_stride(image);
            for (int row = 0; row < p.h; row++) {
                const uint32_t* from = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row) * stride);
                for (int col = 0; col < p.w; col++) p.pixels.push_back(from[col] | opaque);
            }
        } else {
            fprintf(stderr, "kdscreen_shots: picture %d (%s) does not load\n", index, file.c_str());
        }
        cairo_surface_destroy(image);
        return p;
    }
    // Picture `index` of the unit's board lies on the screen with its top-left
    // corner at (x, y): most of its opaque pixels show as they are (the rest
    // may have been drawn over).
    bool Shows(int index, int x, int y)
    {
        auto found = pictures_.find(index);
        if (found == pictures_.end()) found = pictures_.emplace(index, LoadPicture(index)).first;
        const Picture& p = found->second;
        int opaque = 0, same = 0;
        for (int row = 0; row < p.h && y + row < kHeight; row++)
            for (int col = 0; col < p.w && x + col < kWidth; col++) {
                uint32_t pixel = p.pixels[static_cast<size_t>(row) * p.w + col];
                if (pixel >> 24 != 0xff) continue;
                opaque++;
                same += (screen_[(y + row) * kWidth + x + col] & 0xffffff) == (pixel & 0xffffff);
            }
        return opaque > 0 && same * 4 >= opaque * 3;
    }
    // Most of the middle of the screen shows a picture, not black.
    bool Lit() const
    {
        int lit = 0, all = 0;
        for (int y = 100; y < 380; y += 4)
            for (int x = 60; x < 740; x += 4, all++) lit += (screen_[y * kWidth + x] & 0xfcfcfc) != 0;
        return lit > all / 3;
    }
    void Tap(int x, int y)
    {
        int32_t at[3] = {x, y, 0};
        finger_->Send(2000, IPC_MSG_ID_KDSCREEN_MOUSE_DOWN, at, sizeof(at));
        at[2] = 120;
        finger_->Send(2000, IPC_MSG_ID_KDSCREEN_MOUSE_UP, at, sizeof(at));
    }
    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    bool Keep(const std::string& name)
    {
        std::string path = folder_ + "/" + name + ".png";
        if (!ShotsWritePng(screen_, kWidth, kHeight, path)) return Fail("cannot write " + path);
        printf("kdscreen_shots: %s.png\n", name.c_str());
        fflush(stdout);
        kept_++;
        return true;
    }
    void StopDrive()
    {
        if (drive_ <= 0) return;
        kill(drive_, SIGTERM);
        waitpid(drive_, nullptr, 0);
        drive_ = -1;
    }

    std::string folder_;
    kdtest::BoardFolder board_;
    std::unique_ptr<kdscreen_test::ScreenReader> reader_;
    std::unique_ptr<kdtest::FakePeer> finger_, user_;
    std::unique_ptr<kdtest::Program> kdmain_;
    std::vector<uint32_t> screen_;
    std::map<int, Picture> pictures_;
    pid_t drive_ = -1;
    int kept_ = 0;
};

// The unit's queue key is fixed: a queue of its own keeps it off a unit
// running on another board of this machine.
bool PrivateIpc()
{
    return unshare(CLONE_NEWIPC) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWIPC) == 0;
}

}  // namespace

int ShotsOfTheUnit(const std::string& folder, const std::string& kdhw, const std::string& route)
{
    if (!PrivateIpc()) {
        fprintf(stderr, "kdscreen_shots: no IPC namespace of its own here (unshare: %s): the unit's screens are not taken\n",
                strerror(errno));
        return 1;
    }
    if (!kdscreen_test::VirtualDisplay::Available()) {
        fprintf(stderr, "kdscreen_shots: %s is missing (scripts/install-deps.sh): the unit's screens are not taken\n",
                kdscreen_test::kXvfb);
        return 1;
    }
    kdscreen_test::VirtualDisplay x;   // started in the new namespace, where the screen's shared memory is
    if (x.Name().empty()) {
        fprintf(stderr, "kdscreen_shots: the virtual X server did not start\n");
        return 1;
    }
    Unit unit(folder);
    bool ok = unit.Start(x.Name()) && unit.LiveView() && unit.SpeedCamera(kdhw, route) && unit.Settings() &&
              unit.Play();
    printf("kdscreen_shots: %d of the unit's screens in %s\n", unit.Kept(), folder.c_str());
    return ok ? 0 : 1;
}
