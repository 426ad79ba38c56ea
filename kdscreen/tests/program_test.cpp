// kdscreen as kdmain starts it, on a fresh simulated board with a fake
// kdmain on the real queue: options and start modes, the alive message,
// control messages and fatal signals.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui_apps.h"
#include "gui_main.h"
#include "gui_msg.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "ipc_service.h"
#include "system_message_service.h"
#include "test_main.h"

namespace {

std::vector<std::string> Env()
{
    // Leak reports of the graphics libraries would change the exit status.
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    return {"SDL_VIDEODRIVER=dummy", "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "detect_leaks=0"};
}

class KdscreenProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        if (!board.HasProgram("kdscreen")) GTEST_SKIP() << "SKIPPED LOUDLY: kdscreen is not built";
        kdmain.reset(new kdtest::FakePeer(1000, "fake kdmain"));
        ASSERT_TRUE(kdmain->Ok());
    }
    std::unique_ptr<kdtest::Program> Start(const std::vector<std::string>& args)
    {
        std::unique_ptr<kdtest::Program> p(new kdtest::Program(board, "kdscreen", args, Env()));
        EXPECT_TRUE(p->Start()) << p->Error();
        return p;
    }
    static bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::FakePeer> kdmain;
};

TEST_F(KdscreenProgram, HelpPrintsTheUsageAndExitsZero)
{
    auto p = Start({"-h"});
    ASSERT_TRUE(p->Wait());
    EXPECT_EQ(p->ExitStatus(), 0);
    std::string log = p->Log();
    EXPECT_TRUE(Has(log, "Usage: ./kdscreen [OPTION]\n"));
    EXPECT_TRUE(Has(log, "-s [Start Mode] : gui start mode\n"));
    EXPECT_TRUE(Has(log, "CAPTURE         : capture(bmp image) all popups\n"));
    EXPECT_TRUE(Has(log, "-u              : upgrade mode\n"));
    EXPECT_FALSE(Has(log, "Gui start.")) << "no service is touched";
}

// The program's command line stays as it was started (ps shows it whole),
// and the program folder it takes from it is the board's.
TEST_F(KdscreenProgram, TheCommandLineStaysAsStarted)
{
    auto p = Start({"-nKP4410", "-sPOWERON"});
    ASSERT_TRUE(p->WaitForLine("Gui start\\.")) << p->Log();
    std::ifstream in("/proc/" + std::to_string(p->Pid()) + "/cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(cmdline, std::string("/mnt/blackbox/bin/kdscreen\0-nKP4410\0-sPOWERON\0", 46));
    EXPECT_TRUE(Has(p->Log(), "Gui Curr Path:/mnt/blackbox/bin(")) << p->Log();
    EXPECT_EQ(p->Stop(), 1);
}

TEST_F(KdscreenProgram, TheStartModeChoosesTheFirstScreen)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;   // in this order
    } cases[] = {
        {{"-nKP4410", "-sPOWERON"}, {"Start Mode - POWERON\\(0\\)", "\\[Notification App\\] Reload\\(type:1, param:1\\)"}},
        {{"-sINITPOWERON"}, {"Start Mode - INITPOWERON\\(1\\)", "Reload\\(type:1, param:1\\)"}},
        {{"-sPOWEROFF"}, {"\\[Notification App\\] Reload\\(type:2, param:0\\)"}},
        {{"-sRESET"}, {"\\[Notification App\\] Reload\\(type:3, param:0\\)"}},
        {{"-sCALIBRATION"}, {"\\[Calibration App\\] Reload"}},
        {{"-sDRIVE"}, {"Start Mode - DRIVE\\(5\\)", "\\[Recording App\\] Start\\. menuOn:0"}},
        {{"-sNORMAL"}, {"Start Mode - NORMAL\\(5\\)", "\\[Recording App\\] Start\\. menuOn:0"}},
        {{"-sPARK"}, {"Start Mode - PARK\\(6\\)", "\\[Recording App\\] Start\\. menuOn:0"}},
        {{"-sPLAY"}, {"\\[FileList\\] PlaySDScanInit - 0", "\\[PlaylistApp\\] Reload"}},
        {{"-sSETTING"}, {"\\[Setting App\\] Setting App ------> Enter Setting Request"}},
        {{"-sNOSD"}, {"Reload\\(type:4, param:0\\)"}},
        {{"-sNOTSUPPORTSD"}, {"Reload\\(type:7, param:0\\)"}},
        {{"-sSDERROR"}, {"Reload\\(type:5, param:0\\)"}},
        {{"-sSDFORMAT"}, {"Reload\\(type:8, param:0\\)"}},
        {{"-sSDREVERSE"}, {"Reload\\(type:12, param:0\\)"}},
        {{"-sSDSELECT"}, {"Reload\\(type:9, param:0\\)"}},
        {{"-sUPGRADE"}, {"Reload\\(type:21, param:0\\)"}},
        {{"-sUPGRADE_MODE"}, {"Reload\\(type:24, param:0\\)"}},
        {{"-sSLEEP"}, {"Reload\\(type:26, param:0\\)"}},
        {{"-sIMAGE"}, {"\\*\\*\\*\\*\\* Image Viewer Mode \\*\\*\\*\\*\\*", "Start Mode - IMAGE\\(21\\)",
                       "\\[ImageViewer App\\] Reload"}},
        {{}, {"Gui start. type:-1", "\\[Notification App\\] Reload\\(type:1, param:0\\)"}},
        {{"-sFOO"}, {"Start Mode - FOO\\(-1\\)", "\\[Notification App\\] Reload\\(type:1, param:0\\)"}},
        {{"-sDRIVE", "-sFOO"},
         {"Start Mode - DRIVE\\(5\\)", "Start Mode - FOO\\(5\\)", "\\[Recording App\\] Start\\. menuOn:0"}},
        {{"-u", "-sPARK"}, {"kdscreen - blackbox upgrade mode.", "\\[Recording App\\] Start\\. menuOn:0"}},
    };
    for (const Case& c : cases) {
        std::string name = c.args.empty() ? "(no arguments)" : c.args.back();
        auto p = Start(c.args);
        for (const std::string& line : c.lines) EXPECT_TRUE(p->WaitForLine(line)) << name << ": " << line;
        EXPECT_EQ(p->Stop(), 1) << name;
    }
}

TEST_F(KdscreenProgram, TheImageCheckLoadsEveryPictureWithoutALoadError)
{
    auto p = Start({"-sIMG"});
    ASSERT_TRUE(p->WaitForLine("Img Test End", 30000));
    ASSERT_TRUE(p->WaitForLine("\\[Notification App\\] Reload\\(type:1, param:0\\)"));
    p->Stop();
    std::string log = p->Log();
    size_t paths = 0;
    for (size_t at = log.find("Img path:"); at != std::string::npos; at = log.find("Img path:", at + 1)) paths++;
    EXPECT_EQ(paths, 1136u);
    EXPECT_FALSE(Has(log, "IMG_Load")) << "no load error";
}

TEST_F(KdscreenProgram, AliveReachesKdmainAboutOnceASecond)
{
    auto p = Start({"-sPOWERON"});
    ASSERT_TRUE(kdmain->WaitForCount(IPC_MSG_ID_KDMAIN_GUI_ALIVE, 8));
    p->Stop();
    std::vector<std::chrono::steady_clock::time_point> times;
    for (const auto& r : kdmain->Messages())
        if (r.message.id == IPC_MSG_ID_KDMAIN_GUI_ALIVE) {
            EXPECT_EQ(r.message.size, 0);
            times.push_back(r.when);
        }
    ASSERT_GE(times.size(), 8u);
    // Stamped as the peer takes them, so a busy machine may bunch two; what
    // holds is the rate over the run, and no gap near kdmain's 60 s.
    for (size_t i = 1; i < times.size(); i++) {
        double gap = std::chrono::duration<double>(times[i] - times[i - 1]).count();
        EXPECT_LT(gap, 10.0) << i;
    }
    double mean = std::chrono::duration<double>(times.back() - times.front()).count() / (times.size() - 1);
    EXPECT_GT(mean, 0.7);
    EXPECT_LT(mean, 1.5);
}

// A record type no program sends.
constexpr long kNobodysType = 99999;

// The process's own control messages can only come from inside it, so this
// runs kdscreen's main in a child of the test, with a thread that posts them.
struct ChildRun {
    int status = -1;
    std::string log;
};

// Runs kdscreen's main in a child of the test; `inside` runs on a thread of
// the child once the first screen is shown. The child keeps only the forking
// thread, and a lock another thread of the test held at the fork stays held
// in it for ever (the sanitizer's allocator has no fork handler, and takes
// its locks while a thread starts): the test's other threads are let settle
// first. The fake peer has taken every record sent to it and waits again,
// and the IPC service's waker thread, started by the peer's first wait, has
// ended a wait of this thread's, so it runs its loop.
template <typename F>
ChildRun RunMainWith(kdtest::FakePeer& peer, const std::string& logPath, F inside)
{
    ChildRun run;
    EXPECT_TRUE(peer.Sync());
    IPC_MESSAGE none;
    EXPECT_LT(IPCMessageReceiveBlocked(&none, kNobodysType), 1);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::thread([inside] {
            kdtest::WaitUntil([] { return GetAppID() != -1; });
            usleep(100000);
            inside();
        }).detach();
        char program[] = "/mnt/blackbox/bin/kdscreen";   // SetCurrPath cuts it in place
        char mode[] = "-sPOWERON";
        char* argv[] = {program, mode, nullptr};
        int status = GuiMain(2, argv);
        fflush(nullptr);
        _exit(status);
    }
    int raw = 0;
    // Long enough for a sanitizer build on a loaded machine.
    bool ended = kdtest::WaitUntil([&] { return waitpid(child, &raw, WNOHANG) == child; }, 3 * kdtest::kPatienceMs);
    if (ended) {
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    } else {
        kill(child, SIGKILL);
        waitpid(child, &raw, 0);
    }
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    run.log = text.str();
    return run;
}

ChildRun RunMainPosting(kdtest::FakePeer& peer, const std::string& logPath, int id)
{
    return RunMainWith(peer, logPath, [id] {
        GuiSystemCommand(104);   // taken and ignored
        usleep(300000);
        puts("poster: still running after 104");
        fflush(stdout);
        GuiSystemCommand(id);
    });
}

TEST_F(KdscreenProgram, ControlMessagesEndTheProcessInOrder)
{
    struct Case {
        int id;
        const char* line;
    } cases[] = {{101, "Gui control msg : GUI_MSG_ID_SYSTEM_EXIT"},
                 {102, "Gui control msg : GUI_MSG_ID_SYSTEM_RESET"},
                 {103, "Gui control msg : GUI_MSG_ID_SYSTEM_POWER_OFF"}};
    for (const Case& c : cases) {
        ChildRun run = RunMainPosting(*kdmain, board.Parent() + "/control-" + std::to_string(c.id) + ".log", c.id);
        EXPECT_EQ(run.status, 1) << c.line << run.log;
        size_t at = run.log.find("poster: still running after 104");
        EXPECT_NE(at, std::string::npos) << c.id << ": 104 does not end the process";
        for (const char* line : {c.line, "GuiDestroy", "IPC Gui Destroy", "SDLDestroy End.", "gui stoppped"}) {
            size_t next = run.log.find(line, at == std::string::npos ? 0 : at);
            EXPECT_NE(next, std::string::npos) << c.id << ": " << line << " in order";
            if (next != std::string::npos) at = next;
        }
        EXPECT_FALSE(Has(run.log, "in handler"));
    }
}

TEST_F(KdscreenProgram, SigtermTearsDownWithoutAReport)
{
    auto p = Start({"-sPOWERON"});
    ASSERT_TRUE(p->WaitForLine("Reload\\(type:1, param:1\\)"));
    kill(p->Pid(), SIGTERM);
    ASSERT_TRUE(p->Wait());
    EXPECT_EQ(p->ExitStatus(), 1);
    for (const char* line : {"KdScreen Aborted by signal Terminated \\(15\\)\\.\\.", "KdScreen SIGTERM\\.\\.",
                             "stop Gui Ui Thread", "GuiDestroy", "IPC Gui Destroy", "SDLDestroy End\\.",
                             "gui stoppped in handler"})
        EXPECT_TRUE(p->WaitForLine(line)) << line;
    EXPECT_EQ(kdmain->Count(IPC_MSG_ID_KDMAIN_GUI_SIG_ERROR), 0u);
}

TEST_F(KdscreenProgram, SigintIsOnlyLogged)
{
    auto p = Start({"-sPOWERON"});
    ASSERT_TRUE(p->WaitForLine("Reload\\(type:1, param:1\\)"));
    kill(p->Pid(), SIGINT);
    EXPECT_TRUE(p->WaitForLine("KdScreen Aborted by signal Interrupt \\(2\\)\\.\\."));
    EXPECT_TRUE(p->WaitForLine("KdScreen SIGINT\\.\\."));
    kdmain->Clear();
    EXPECT_TRUE(kdmain->WaitFor(IPC_MSG_ID_KDMAIN_GUI_ALIVE)) << "still alive";
    EXPECT_TRUE(p->Running());
    EXPECT_EQ(p->Stop(), 1);
}

TEST_F(KdscreenProgram, SigsegvInAThreadReportsToKdmainAndEndsTheProcess)
{
    auto p = Start({"-sPOWERON"});
    ASSERT_TRUE(p->WaitForLine("Reload\\(type:1, param:1\\)"));
    // A worker thread of the process, not its main thread.
    std::string tasks = "/proc/" + std::to_string(p->Pid()) + "/task";
    pid_t worker = -1;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* e = readdir(dir)) {
            pid_t tid = atoi(e->d_name);
            if (tid > 0 && tid != p->Pid()) worker = tid;
        }
        closedir(dir);
    }
    ASSERT_GT(worker, 0);
    ASSERT_EQ(syscall(SYS_tgkill, p->Pid(), worker, SIGSEGV), 0);
    IPC_MESSAGE report;
    ASSERT_TRUE(kdmain->WaitFor(IPC_MSG_ID_KDMAIN_GUI_SIG_ERROR, kdtest::kPatienceMs, &report));
    ASSERT_EQ(report.size, 4);
    int32_t signo;
    memcpy(&signo, report.data, 4);
    EXPECT_EQ(signo, SIGSEGV);
    ASSERT_TRUE(p->Wait());
    EXPECT_EQ(p->ExitStatus(), 1);
    for (const char* line : {"KdScreen Aborted by signal Segmentation fault \\(11\\)\\.\\.", "KdScreen SIGSEGV\\.\\.",
                             "gui process send IPC_MSG_ID_KDMAIN_GUI_SIG_ERROR msg in handler", "GuiDestroy",
                             "IPC Gui Destroy", "gui stoppped in handler"})
        EXPECT_TRUE(p->WaitForLine(line)) << line;
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define KDSCREEN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define KDSCREEN_SANITIZED 1
#endif
#endif

TEST_F(KdscreenProgram, AFaultInAThreadParksItWhileTheMainThreadTearsDown)
{
#ifdef KDSCREEN_SANITIZED
    GTEST_SKIP() << "SKIPPED LOUDLY: the sanitizers take a real memory fault over themselves";
#else
    ChildRun run = RunMainWith(*kdmain, board.Parent() + "/fault.log", [] {
        volatile int* nowhere = nullptr;
        *nowhere = 1;   // a real fault, raised by this thread's own code
    });
    EXPECT_EQ(run.status, 1) << run.log;
    IPC_MESSAGE report;
    ASSERT_TRUE(kdmain->WaitFor(IPC_MSG_ID_KDMAIN_GUI_SIG_ERROR, kdtest::kPatienceMs, &report));
    int32_t signo;
    memcpy(&signo, report.data, 4);
    EXPECT_EQ(signo, SIGSEGV);
    size_t at = 0;
    for (const char* line : {"KdScreen Aborted by signal Segmentation fault (11)..", "KdScreen SIGSEGV..",
                             "gui process send IPC_MSG_ID_KDMAIN_GUI_SIG_ERROR msg in handler", "GuiDestroy",
                             "IPC Gui Destroy", "SDLDestroy End.", "gui stoppped in handler"}) {
        size_t next = run.log.find(line, at);
        EXPECT_NE(next, std::string::npos) << line << " in order";
        if (next != std::string::npos) at = next;
    }
#endif
}

}  // namespace
