// kdmain started on fresh simulated boards: options, children, the status
// record a fake kdscreen receives, the ends of a run, signals and shutdown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "board.h"
#include "fw_image.h"
#include "harness.h"
#include "hw_gps.h"
#include "hw_sim.h"
#include "ipc_catalogue.h"
#include "ipc_service.h"
#include "kdcapture_info.h"
#include "sample_route.h"
#include "test_main.h"

namespace {

using Clock = std::chrono::steady_clock;

// Host paths a real board would touch; the simulation must leave them alone.
const char* const hostPaths[] = {"/mnt/blackbox", "/mnt/mmc", "/mnt/userdata", "/sys/devices/platform/pmic-watchdog/force",
                                 "/sys/devices/platform/pmic-watchdog/refresh"};

class KdmainOnBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        if (!board.HasProgram("kdmain")) GTEST_SKIP() << "SKIPPED LOUDLY: kdmain is not built";
        for (const char* name : {"kdscreen", "kdcapture", "kdreplay"}) InstallChild(name);
        for (const char* path : hostPaths) hostBefore.push_back(Stat(path));
    }
    void TearDown() override
    {
        if (!KdTestHasPrivateIpc() || !board.Ok()) return;
        for (size_t i = 0; i < hostBefore.size(); i++) {
            EXPECT_EQ(Stat(hostPaths[i]), hostBefore[i]) << hostPaths[i] << " changed on the host";
        }
    }

    // The stand-in child that records its arguments, under the name kdmain starts.
    void InstallChild(const std::string& name)
    {
        std::string target = board.Path("/mnt/blackbox/bin/" + name);
        std::filesystem::copy_file(KD_CHILD_RECORDER, target, std::filesystem::copy_options::overwrite_existing);
        chmod(target.c_str(), 0755);
    }

    static std::string Stat(const char* path)
    {
        struct stat info;
        if (stat(path, &info) != 0) return "absent";
        return std::to_string(info.st_mtime) + "/" + std::to_string(info.st_size);
    }

    // The arguments a stand-in child was started with, or empty.
    std::vector<std::string> ChildArgs(const std::string& name, int timeoutMs)
    {
        auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            std::string text = board.ReadFile("/tmp/" + name + ".args");
            if (!text.empty()) {
                std::vector<std::string> args;
                std::istringstream lines(text);
                for (std::string line; std::getline(lines, line);) args.push_back(line);
                return args;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < until);
        return {};
    }

    // The pid of a process of this board with the given name, or -1.
    int BoardPid(const std::string& name)
    {
        DIR* proc = opendir("/proc");
        int found = -1;
        for (dirent* entry; proc != nullptr && (entry = readdir(proc)) != nullptr;) {
            int pid = atoi(entry->d_name);
            if (pid <= 0) continue;
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string line;
            std::getline(comm, line);
            if (line != name) continue;
            std::ifstream environ("/proc/" + std::to_string(pid) + "/environ");
            std::string env((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string state;
            std::getline(stat, state);
            size_t close = state.rfind(')');
            if (close != std::string::npos && close + 2 < state.size() && state[close + 2] == 'Z') continue;
            if (env.find("KD_BOARD_ROOT=" + board.Root() + std::string(1, '\0')) != std::string::npos) found = pid;
        }
        if (proc != nullptr) closedir(proc);
        return found;
    }

    static bool QueueExists(key_t key) { return msgget(key, 0) >= 0; }

    // Each line is in the log, after the one before it.
    static ::testing::AssertionResult LinesInOrder(const std::string& log, std::initializer_list<const char*> lines)
    {
        size_t at = 0;
        for (const char* line : lines) {
            size_t found = log.find(line, at);
            if (found == std::string::npos)
                return ::testing::AssertionFailure() << "no \"" << line << "\" in its place\n" << log;
            at = found;
        }
        return ::testing::AssertionSuccess();
    }

    // Runs a program file with these arguments and environment, its working
    // folder `cwd`; its exit status and output. With `logFile` it is left
    // running, its output going to that file, and its pid is returned.
    static int Run(const std::string& file, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& cwd, std::string* output, const std::string& logFile = "")
    {
        bool wait = logFile.empty();
        int out[2];
        if (pipe(out) != 0) return -1;
        pid_t child = fork();
        if (child == 0) {
            int target = wait ? out[1] : open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(target, 1);
            dup2(target, 2);
            close(out[0]);
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
            std::vector<char*> args, envp;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            execve(file.c_str(), args.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        if (!wait) {
            close(out[0]);
            return child;
        }
        char buffer[4096];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // A fake kdscreen that says it is alive every second, as the real one does.
    void StartHeartbeat(kdtest::FakePeer& screen)
    {
        heartbeat = true;
        beats = std::thread([this, &screen] {
            while (heartbeat) {
                screen.Send(IPC_MSG_TYPE_KDMAIN, IPC_MSG_ID_KDMAIN_GUI_ALIVE);
                for (int i = 0; i < 10 && heartbeat; i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    void StopHeartbeat()
    {
        heartbeat = false;
        if (beats.joinable()) beats.join();
    }

    // A fake kdcapture: confirms the first start with its record (zeros
    // unless given) and then says it is alive every second, as the real one does.
    void StartRecorder(kdtest::FakePeer& recorder, kdtest::FakePeer& reply, const KDCAPTURE_INFO* given = nullptr)
    {
        KDCAPTURE_INFO record;
        memset(&record, 0, sizeof(record));
        if (given != nullptr) record = *given;
        recording = true;
        recorderThread = std::thread([this, &recorder, &reply, record] {
            while (recording && !recorder.WaitFor(IPC_MSG_ID_KDCAPTURE_ENCODING_START, 100)) {
            }
            if (recording) reply.Send(IPC_MSG_TYPE_KDMAIN, IPC_MSG_ID_KDMAIN_ENCODING_STARTED, &record, sizeof(record));
            while (recording) {
                reply.Send(IPC_MSG_TYPE_KDMAIN, IPC_MSG_ID_KDMAIN_ENCODING_ALIVE, &record, sizeof(record));
                for (int i = 0; i < 10 && recording; i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    void StopRecorder()
    {
        recording = false;
        if (recorderThread.joinable()) recorderThread.join();
    }

    void SendTester(kdtest::FakePeer& peer, std::vector<int32_t> words)
    {
        ASSERT_TRUE(peer.Send(IPC_MSG_TYPE_KDMAIN, IPC_MSG_ID_KDMAIN_IPC_TESTER, words.data(),
                              static_cast<int>(words.size() * sizeof(int32_t))));
    }

    kdtest::BoardFolder board;
    std::vector<std::string> hostBefore;
    std::atomic<bool> heartbeat{false};
    std::thread beats;
    std::atomic<bool> recording{false};
    std::thread recorderThread;
};

// Satellites counted, average of the five strongest levels and the strongest
// level, as the user-data record carries them.
using SignalFigures = std::tuple<uint32_t, uint32_t, uint32_t>;

// The figures of every complete GSV group of a drive, and those of no group.
std::set<SignalFigures> RouteSignalFigures(const std::vector<hw::NmeaSecond>& seconds)
{
    std::set<SignalFigures> figures = {SignalFigures(0, 0, 0)};
    std::vector<int> levels;
    for (const hw::NmeaSecond& second : seconds) {
        for (const std::string& sentence : second.sentences) {
            if (sentence.compare(0, 7, "$GPGSV,") != 0) continue;
            std::vector<std::string> fields;
            std::stringstream body(sentence.substr(1, sentence.find('*') - 1));
            for (std::string field; std::getline(body, field, ',');) fields.push_back(field);
            if (body.str().back() == ',') fields.push_back("");
            if (fields.size() < 4) continue;
            if (fields[2] == "1") levels.clear();
            for (size_t k = 0; 8 + 4 * k <= fields.size(); k++) {
                if (fields[4 + 4 * k].empty()) continue;
                levels.push_back(fields[7 + 4 * k].empty() ? 0 : std::stoi(fields[7 + 4 * k]));
            }
            if (fields[1] != fields[2]) continue;
            std::vector<int> sorted = levels;
            std::sort(sorted.begin(), sorted.end(), std::greater<int>());
            int sum = 0;
            for (size_t i = 0; i < 5 && i < sorted.size(); i++) sum += sorted[i];
            figures.insert(SignalFigures(static_cast<uint32_t>(sorted.size()), static_cast<uint32_t>(sum / 5),
                                         sorted.empty() ? 0u : static_cast<uint32_t>(sorted[0])));
        }
    }
    return figures;
}

}  // namespace

TEST_F(KdmainOnBoard, HelpPrintsBannerEchoLineAndUsageAndEnds)
{
    kdtest::Program kdmain(board, "kdmain", {"-h"});
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    ASSERT_TRUE(kdmain.Wait(10000));
    EXPECT_EQ(kdmain.ExitStatus(), 0);
    std::string log = kdmain.Log();
    for (const char* line : {" Orvel Blackbox \n", " LUMO - KP4410(Version - 1.00.000) \n", " Version - 0.20\n",
                             "[APP] Disable GPS Echo : stty -F /dev/ttyS4 -echo -echoe -echok -echoctl -echoke\n",
                             "Usage: ./kdmain [OPTION]\n", "-h\t\t\t\t: help\n", "-s [Start Mode] : app start mode\n",
                             "PLAY\t\t\t: player\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_LT(log.find("Disable GPS Echo"), log.find("Usage:"));
    EXPECT_EQ(log.find("blackbox normal mode."), std::string::npos);
    EXPECT_EQ(log.find("Turn On"), std::string::npos) << "nothing else starts";
    EXPECT_TRUE(ChildArgs("kdscreen", 0).empty());
}

// The help of the programs works without any board folder.
TEST_F(KdmainOnBoard, HelpWorksWithoutABoardFolder)
{
    const struct {
        std::string file;
        std::vector<std::string> argv;
        const char* line;
    } cases[] = {
        {board.Path("/mnt/blackbox/bin/kdmain"), {"kdmain", "-h"}, "Usage: ./kdmain [OPTION]\n"},
        {kdtest::BoardFolder::DefaultBinDir() + "/kdhw", {"kdhw", "-h"}, "kdhw knock X Y Z [MS] [ring|pulse|swing]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string output;
        EXPECT_EQ(Run(c.file, c.argv, {"PATH=/usr/bin:/bin"}, "/", &output), 0) << output;
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
        EXPECT_EQ(output.find("KD_BOARD_ROOT"), std::string::npos) << output;
    }
}

// Started from the host's path of its folder, as a person starts it, kdmain
// still starts its children under their board paths: their command lines
// and their logs speak the board's paths.
TEST_F(KdmainOnBoard, ChildrenStartedFromTheHostPathCarryTheirBoardPaths)
{
    ASSERT_TRUE(hw::RemoveCard(0, false));
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (strncmp(*e, "KD_BOARD_ROOT=", 14) != 0) env.push_back(*e);
    env.push_back("KD_BOARD_ROOT=" + board.Root());
    std::string host = board.Path("/mnt/blackbox/bin/kdmain");
    std::string ignored;
    int pid = Run(host, {host}, env, board.Path("/mnt/blackbox/bin"), &ignored, board.Parent() + "/kdmain-host.log");
    ASSERT_GT(pid, 0);
    std::vector<std::string> args = ChildArgs("kdscreen", 20000);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], "/mnt/blackbox/bin/kdscreen");
    EXPECT_TRUE(board.WaitForJournal("run: /mnt/blackbox/bin/kdscreen -nKP4410 -sPOWERON &$", 0)) << board.Journal();
}

// A card put in while the unit was off is examined afresh at the next start:
// the power-off took the old mount with it.
TEST_F(KdmainOnBoard, CardInsertedWhileOffIsExaminedAfreshAtTheNextStart)
{
    kdtest::FakePeer console(IPC_MSG_TYPE_RTEST, "kdipcprobe");
    ASSERT_TRUE(console.Ok());
    {
        kdtest::Program kdmain(board, "kdmain");
        ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
        ASSERT_TRUE(kdmain.WaitForLine("\\[EVENT\\] SD STATUS\\(SD0:1,", 20000)) << kdmain.Log();
        SendTester(console, {102});
        ASSERT_TRUE(kdmain.Wait(20000)) << kdmain.Log();
    }
    EXPECT_EQ(board.ReadFile("/proc/mounts"), "") << "the power-off unmounted everything";
    hw::CardModel exfat;
    exfat.fs = "exfat";
    ASSERT_TRUE(hw::InsertCard(0, exfat, false));   // the unit is off: no uevent
    kdtest::Program kdmain(board, "kdmain");
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    ASSERT_TRUE(kdmain.WaitForLine("\\[EVENT\\] SD STATUS\\(SD0:", 20000)) << kdmain.Log();
    EXPECT_NE(kdmain.Log().find("[EVENT] SD STATUS(SD0:7,"), std::string::npos) << kdmain.Log();
    kdmain.Stop(10000);
}

TEST_F(KdmainOnBoard, PlayModeStartsTheRecorderAtOnce)
{
    kdtest::Program kdmain(board, "kdmain", {"-s", "PLAY"});
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    ASSERT_TRUE(kdmain.WaitForLine("KDMAIN run KDCAPTURE\\.", 10000)) << kdmain.Log();
    std::vector<std::string> args = ChildArgs("kdcapture", kdtest::kPatienceMs);
    ASSERT_EQ(args.size(), 1u) << "kdcapture is started without arguments";
    EXPECT_EQ(args[0], "/mnt/blackbox/bin/kdcapture");
    std::string log = kdmain.Log();
    EXPECT_LT(log.find("KDMAIN run KDCAPTURE."), log.find("Turn On")) << "before any device exists";
    kdmain.Stop(10000);
}

TEST_F(KdmainOnBoard, FreshBoardStartsTheScreenAndSendsItTheStatusRecordEverySecond)
{
    // No card, so nothing records while the status records are watched.
    ASSERT_TRUE(hw::RemoveCard(0, false));
    ASSERT_TRUE(hw::SetSupplyVolts(12.0));
    kdtest::FakePeer screen(IPC_MSG_TYPE_KDSCREEN, "kdscreen");
    ASSERT_TRUE(screen.Ok());
    kdtest::Program kdmain(board, "kdmain");
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    StartHeartbeat(screen);

    ASSERT_TRUE(kdmain.WaitForLine(">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> KDMAIN_INFO size is OK\\(380/800\\)\\.", 20000))
        << kdmain.Log();
    ASSERT_TRUE(kdmain.WaitForLine(">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> KDCAPTURE_INFO size is OK\\(772/800\\)\\."));

    std::vector<std::string> args = ChildArgs("kdscreen", kdtest::kPatienceMs);
    ASSERT_EQ(args.size(), 3u) << kdmain.Log();
    EXPECT_EQ(args[0], "/mnt/blackbox/bin/kdscreen");
    EXPECT_EQ(args[1], "-nKP4410");
    EXPECT_EQ(args[2], "-sPOWERON");
    EXPECT_NE(kdmain.Log().find("/mnt/blackbox/bin/kdscreen -nKP4410 -sPOWERON &\n"), std::string::npos);

    ASSERT_TRUE(screen.WaitForCount(IPC_MSG_ID_KDSCREEN_APPUPDATE, 4)) << kdmain.Log();
    std::vector<Clock::time_point> times;
    for (const auto& received : screen.Messages()) {
        const IPC_MESSAGE& m = received.message;
        if (m.id != IPC_MSG_ID_KDSCREEN_APPUPDATE) continue;
        times.push_back(received.when);
        EXPECT_EQ(m.size, 380);
        EXPECT_STREQ(m.data, "KP4410");
        EXPECT_STREQ(m.data + 32, "0.20");
        int32_t sdStatus;
        memcpy(&sdStatus, m.data + 320, 4);
        // -1 until the card device reports, then 0: no card.
        EXPECT_TRUE(sdStatus == -1 || sdStatus == 0) << sdStatus;
    }
    for (size_t i = 1; i < times.size(); i++) {
        auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count();
        EXPECT_GT(gap, 700) << "record " << i;
        EXPECT_LT(gap, 1500) << "record " << i;
    }
    ASSERT_TRUE(kdmain.WaitForLine("\\[APP\\] MEM: ")) << "the 5-second usage report";
    EXPECT_NE(kdmain.Log().find("[APP] MEM: 64M/240M 26% (CMA 16M/64M, free 48.0M)"), std::string::npos)
        << "the board's memory model, not the host's";
    // The board's thermal zone reads 45 C.
    EXPECT_NE(kdmain.Log().find("[APP] Temp:045 'C. Volt:12.0 V GPS:0 dB"), std::string::npos);
    StopHeartbeat();
    kdmain.Stop(10000);
}

TEST_F(KdmainOnBoard, SigtermEndsThroughTheHandlerKillsTheChildrenAndRemovesTheQueues)
{
    kdtest::Program kdmain(board, "kdmain", {"-s", "PLAY"});
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    ASSERT_TRUE(kdmain.WaitForLine("run App Ui Thread", 20000)) << kdmain.Log();
    ASSERT_FALSE(ChildArgs("kdscreen", kdtest::kPatienceMs).empty());
    ASSERT_FALSE(ChildArgs("kdcapture", kdtest::kPatienceMs).empty());
    int screenPid = BoardPid("kdscreen");
    int capturePid = BoardPid("kdcapture");
    ASSERT_GT(screenPid, 0);
    ASSERT_GT(capturePid, 0);
    EXPECT_TRUE(QueueExists(12341234));
    EXPECT_TRUE(QueueExists(43214321));

    ASSERT_EQ(kill(kdmain.Pid(), SIGTERM), 0);
    ASSERT_TRUE(kdmain.Wait(20000)) << kdmain.Log();
    EXPECT_EQ(kdmain.ExitStatus(), 1);
    ASSERT_TRUE(LinesInOrder(kdmain.Log(), {"KdMain Aborted by signal Terminated (15)..\n", "KdMain SIGTERM..\n",
                                            "IPC App Destroy\n", "KDMAIN kill KDSCREEN.\n", "KDMAIN kill KDREPLAY.\n",
                                            "          app stoppped in handler       \n"}));
    EXPECT_EQ(BoardPid("kdscreen"), -1);
    EXPECT_EQ(BoardPid("kdcapture"), -1);
    EXPECT_FALSE(QueueExists(12341234));
    EXPECT_FALSE(QueueExists(43214321));
}

// A signal while start-up is still making the devices: the clean-up tears
// down only once the main thread has finished that step, so it never
// destroys what is being made. The supply's ADC node is a FIFO, which holds
// the battery's first reading, and with it the device start-up, until the
// test writes a value.
TEST_F(KdmainOnBoard, SigtermDuringStartUpTearsDownOnlyAfterTheStepUnderWay)
{
    const std::string adc = board.Path("/sys/devices/platform/gpadc_iio/gp1data");
    ASSERT_EQ(unlink(adc.c_str()), 0);
    ASSERT_EQ(mkfifo(adc.c_str(), 0644), 0);
    kdtest::Program kdmain(board, "kdmain");
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    // A writer opens without waiting only while the battery has the node open.
    int writer = -1;
    ASSERT_TRUE(kdtest::WaitUntil([&] { return (writer = open(adc.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }))
        << kdmain.Log();
    ASSERT_FALSE(ChildArgs("kdscreen", kdtest::kPatienceMs).empty());

    ASSERT_EQ(kill(kdmain.Pid(), SIGTERM), 0);
    const char* waiting = "signal clean-up waits for the main thread to stop\n";
    ASSERT_TRUE(kdtest::WaitUntil([&] {
        std::string log = kdmain.Log();
        return log.find(waiting) != std::string::npos || log.find("IPC App Destroy\n") != std::string::npos;
    })) << kdmain.Log();
    EXPECT_EQ(kdmain.Log().find("IPC App Destroy\n"), std::string::npos) << "torn down under the device start-up";

    // The node becomes a plain file again for the readings that follow, and
    // the waiting one gets its value.
    ASSERT_TRUE(board.WriteFile("/tmp/gp1data", "1640\n"));
    ASSERT_EQ(rename(board.Path("/tmp/gp1data").c_str(), adc.c_str()), 0);
    ASSERT_EQ(write(writer, "1640\n", 5), 5);
    close(writer);

    ASSERT_TRUE(kdmain.Wait()) << kdmain.Log();
    EXPECT_EQ(kdmain.ExitStatus(), 1);
    EXPECT_TRUE(LinesInOrder(kdmain.Log(), {"KdMain Aborted by signal Terminated (15)..\n", "KdMain SIGTERM..\n",
                                            waiting, "[Battery] Wait Ready Complete(1).\n", "IPC App Destroy\n",
                                            "KDMAIN kill KDSCREEN.\n", "          app stoppped in handler       \n"}));
    EXPECT_EQ(kdmain.Log().find("[Elapse Init]"), std::string::npos) << "no run began after the stop";
    EXPECT_EQ(BoardPid("kdscreen"), -1);
    EXPECT_FALSE(QueueExists(12341234));
    EXPECT_FALSE(QueueExists(43214321));
}

TEST_F(KdmainOnBoard, CrashInAWorkerThreadStillEndsCleanly)
{
    kdtest::Program kdmain(board, "kdmain");
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    ASSERT_TRUE(kdmain.WaitForLine("run App Ui Thread", 20000)) << kdmain.Log();

    // The newest thread: the worker of the last device created.
    int newest = 0;
    int count = 0;
    std::string task = "/proc/" + std::to_string(kdmain.Pid()) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(task)) {
        int tid = atoi(entry.path().filename().c_str());
        if (tid > newest) newest = tid;
        count++;
    }
    ASSERT_GT(count, 10);
    ASSERT_NE(newest, kdmain.Pid());
    ASSERT_EQ(syscall(SYS_tgkill, kdmain.Pid(), newest, SIGSEGV), 0);

    ASSERT_TRUE(kdmain.Wait(30000)) << kdmain.Log();
    std::string log = kdmain.Log();
    EXPECT_EQ(kdmain.ExitStatus(), 1) << log;
    EXPECT_NE(log.find("KdMain Aborted by signal Segmentation fault (11)..\n"), std::string::npos) << log;
    EXPECT_NE(log.find("KdMain SIGSEGV..\n"), std::string::npos);
    EXPECT_NE(log.find("app stoppped in handler"), std::string::npos) << log;
    EXPECT_EQ(BoardPid("kdscreen"), -1);
    EXPECT_FALSE(QueueExists(12341234));
    EXPECT_FALSE(QueueExists(43214321));
}

TEST_F(KdmainOnBoard, TesterPowerOffEndsTheRunAndTheShutdownPowersTheBoardOff)
{
    kdtest::FakePeer console(IPC_MSG_TYPE_RTEST, "kdipcprobe");
    ASSERT_TRUE(console.Ok());
    kdtest::Program kdmain(board, "kdmain");
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    ASSERT_TRUE(kdmain.WaitForLine("run App Ui Thread", 20000)) << kdmain.Log();

    SendTester(console, {102});
    ASSERT_TRUE(kdmain.Wait(20000)) << kdmain.Log();
    EXPECT_EQ(kdmain.ExitStatus(), 0) << kdmain.Log();
    std::string log = kdmain.Log();
    ASSERT_TRUE(LinesInOrder(log, {"app Ui msg : APP_MSG_ID_SYSTEM_POWER_OFF\n", "kdmain DeviceDrvWatchdogOff\n",
                                   "kdmain AppDestroy\n", "kdmain unregister_signal\n", "kdmain DeInit\n",
                                   "      End Of Blackbox Application(1)   \n", "[Watchdog Run Ext WDG]\n",
                                   "System power off(0)\n", " Turn Off \n"}));
    EXPECT_EQ(log.find("AppSystemPowerOff"), std::string::npos) << "command 0 skips the power-off policy";
    std::vector<std::string> journal = board.JournalLines();
    ASSERT_FALSE(journal.empty());
    EXPECT_NE(journal.back().find("power-off:"), std::string::npos) << board.Journal();
    EXPECT_FALSE(QueueExists(12341234));
    EXPECT_FALSE(QueueExists(43214321));
    EXPECT_EQ(BoardPid("kdscreen"), -1);
}

// A damaged database on the card (a megabyte of random bytes) at start-up:
// the engine refuses it, it stays on the card, and the installed database
// stays as it was and opens.
TEST_F(KdmainOnBoard, DamagedSpeedCameraDatabaseOnTheCardLeavesTheInstalledOneOpening)
{
    const std::string installed = board.ReadFile("/mnt/userdata/speedcam_e.bin");
    ASSERT_NE(installed.find("KDSPEEDCAM 1\n"), std::string::npos) << "the board is laid out with a database";
    std::string damaged(1 << 20, '\0');
    std::mt19937 generator(4);
    for (char& c : damaged) c = static_cast<char>(generator());
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/speedcam_x.bin", damaged));

    kdtest::Program kdmain(board, "kdmain");
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    ASSERT_TRUE(kdmain.WaitForLine("\\[PELORA\\] New DB Found\\. Start\\.", 30000)) << kdmain.Log();
    ASSERT_TRUE(kdmain.WaitForLine(
        "\\[PELORA\\] New DB is not a camera database\\(2\\) - /mnt/mmc/speedcam_x\\.bin\\. the old db is kept\\.", 30000))
        << kdmain.Log();
    ASSERT_TRUE(kdmain.WaitForLine("\\[PELORA\\] DB Open Success! .* ver:20240501", 30000)) << kdmain.Log();
    ASSERT_TRUE(kdmain.WaitForLine("\\[PELORA\\] New DB Found\\. End\\.", 10000)) << kdmain.Log();
    kdmain.Stop(10000);
    std::string log = kdmain.Log();
    EXPECT_NE(log.find("not a camera database: line 1: not text"), std::string::npos) << log;
    EXPECT_EQ(log.find("DB Open Fail!"), std::string::npos) << log;
    EXPECT_EQ(log.find("New DB Delete"), std::string::npos) << log;
    EXPECT_TRUE(board.ReadFile("/mnt/userdata/speedcam_e.bin") == installed) << "the installed database changed";
    EXPECT_TRUE(board.ReadFile("/mnt/mmc/speedcam_x.bin") == damaged) << "the card's file went or changed";
}

TEST_F(KdmainOnBoard, LostScreenHeartbeatResetsTheUnit)
{
    kdtest::FakePeer console(IPC_MSG_TYPE_RTEST, "kdipcprobe");
    ASSERT_TRUE(console.Ok());
    kdtest::Program kdmain(board, "kdmain");
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    ASSERT_TRUE(kdmain.WaitForLine("run App Ui Thread", 20000)) << kdmain.Log();

    SendTester(console, {223, 26});
    ASSERT_TRUE(kdmain.Wait(30000)) << kdmain.Log();
    std::string log = kdmain.Log();
    EXPECT_NE(log.find(" GUI heart beat is stopped. What?. GUI process is dead. \n"), std::string::npos) << log;
    EXPECT_NE(log.find("AppSystemPowerOff - command:7, subtype:10\n"), std::string::npos) << log;
    EXPECT_NE(log.find("System reboot\n"), std::string::npos) << log;
    std::vector<std::string> journal = board.JournalLines();
    ASSERT_FALSE(journal.empty());
    EXPECT_NE(journal.back().find("reboot:"), std::string::npos) << board.Journal();
}

// The one scenario that waits the real minute: a screen that stops saying it
// is alive ends the run about 60 s after its last heartbeat.
TEST_F(KdmainOnBoard, ScreenThatFallsSilentEndsTheRunAfterAMinute)
{
    // The card is ready, so recording starts; a recorder that confirms and
    // stays alive leaves the screen's watchdog the only one to end the run
    // (without a card the card-error announcements would end it first).
    kdtest::FakePeer screen(IPC_MSG_TYPE_KDSCREEN, "kdscreen");
    ASSERT_TRUE(screen.Ok());
    kdtest::FakePeer recorder(IPC_MSG_TYPE_KDCAPTURE, "kdcapture");
    ASSERT_TRUE(recorder.Ok());
    StartRecorder(recorder, screen);
    kdtest::Program kdmain(board, "kdmain");
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    StartHeartbeat(screen);
    ASSERT_TRUE(kdmain.WaitForLine("run App Ui Thread", 20000)) << kdmain.Log();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    StopHeartbeat();
    auto silent = Clock::now();

    ASSERT_TRUE(kdmain.WaitForLine("GUI heart beat is stopped", 75000)) << kdmain.Log();
    auto after = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - silent).count();
    EXPECT_GE(after, 57);
    EXPECT_LE(after, 65);
    ASSERT_TRUE(kdmain.Wait(30000));
    StopRecorder();
}

// A drive along the sample route while the unit records: every user-data
// record sent to the recorder carries, in bytes 48 to 59, the satellite count
// and the average and highest signal level of one of the route's GSV groups
// (or zeros while there is none), and the fix's groups show up in them.
TEST_F(KdmainOnBoard, UserDataCarriesTheSignalFiguresOfTheRoutesSatellites)
{
    kdtest::FakePeer screen(IPC_MSG_TYPE_KDSCREEN, "kdscreen");
    ASSERT_TRUE(screen.Ok());
    kdtest::FakePeer recorder(IPC_MSG_TYPE_KDCAPTURE, "kdcapture");
    ASSERT_TRUE(recorder.Ok());
    // The recorder's record as it reports a recording with user data 20 times a second.
    KDCAPTURE_INFO record;
    memset(&record, 0, sizeof record);
    record.recordStatus = 1;
    record.userDataEnable = 1;
    record.userDataRate = 20;
    StartRecorder(recorder, screen, &record);
    kdtest::Program kdmain(board, "kdmain");
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    StartHeartbeat(screen);
    ASSERT_TRUE(recorder.WaitFor(IPC_MSG_ID_KDCAPTURE_ENCODING_USERDATA_UPDATE, 40000)) << kdmain.Log();

    std::vector<hw::NmeaSecond> seconds;
    std::string error;
    ASSERT_TRUE(SampleRouteNmea(&seconds, &error)) << error;
    hw::SerialFeed port;
    ASSERT_TRUE(port.Connect(10000)) << "the unit opened no GPS port";
    ASSERT_TRUE(hw::PlayNmea(port, seconds, 8.0));
    EXPECT_TRUE(screen.WaitFor(IPC_MSG_ID_KDSCREEN_GPS_DISCONNECT, 15000)) << "the silence at the end";
    StopHeartbeat();
    StopRecorder();
    kdmain.Stop(10000);

    std::set<SignalFigures> possible = RouteSignalFigures(seconds);
    ASSERT_GT(possible.size(), 3u) << "the route's groups differ from second to second";
    size_t records = 0;
    std::set<SignalFigures> seen;
    for (const auto& r : recorder.Messages()) {
        if (r.message.id != IPC_MSG_ID_KDCAPTURE_ENCODING_USERDATA_UPDATE || r.message.size != 64) continue;
        records++;
        uint32_t words[3];
        memcpy(words, reinterpret_cast<const char*>(r.message.data) + 48, sizeof words);
        SignalFigures figures(words[0], words[1], words[2]);
        EXPECT_TRUE(possible.count(figures)) << "count " << words[0] << ", average " << words[1] << ", max "
                                             << words[2] << " is no group of the route";
        seen.insert(figures);
    }
    ASSERT_GT(records, 100u) << "too few user-data records for a drive";
    size_t withFix = 0;
    for (const SignalFigures& f : seen) withFix += std::get<0>(f) == 12 && std::get<1>(f) > 0 && std::get<2>(f) > 0;
    EXPECT_GE(withFix, 2u) << "the figures of the drive's twelve satellites, second after second";
}

// Started in upgrade mode with an image on the card: the unit asks, the
// screen says yes, every part lands on the NAND byte for byte, the image
// goes and the unit reboots.
TEST_F(KdmainOnBoard, UpgradeModeFlashesTheCardsImageAndReboots)
{
    fwtest::Image image = fwtest::FullImage();
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/KP4410_FW.bin", image.Pack()));
    kdtest::FakePeer screen(IPC_MSG_TYPE_KDSCREEN, "kdscreen");
    ASSERT_TRUE(screen.Ok());
    kdtest::Program kdmain(board, "kdmain", {"-s", "UPGRADE"}, {"BB_DEBUG_FWUP=1"});
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    StartHeartbeat(screen);
    auto asked = [&] {
        for (const auto& r : screen.Messages()) {
            int32_t notice = 0;
            if (r.message.id == IPC_MSG_ID_KDSCREEN_NOTIFICATION) memcpy(&notice, r.message.data, 4);
            if (notice == 46) return true;
        }
        return false;
    };
    auto until = Clock::now() + std::chrono::seconds(30);
    while (!asked() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(asked()) << kdmain.Log();
    ASSERT_TRUE(screen.Send(IPC_MSG_TYPE_KDMAIN, IPC_MSG_ID_KDMAIN_FIRMWAREUPGRADE_CHECK_POPUP));
    ASSERT_TRUE(kdmain.Wait(40000)) << kdmain.Log();
    StopHeartbeat();
    EXPECT_EQ(kdmain.ExitStatus(), 100) << kdmain.Log();
    for (const auto& t : fwtest::kTargets) {
        std::string data = board.ReadFile(t.file);
        const std::string& part = image.parts[t.part];
        EXPECT_TRUE(data.compare(0, part.size(), part) == 0) << t.file;
    }
    EXPECT_TRUE(board.ReadFile("/mnt/mmc/firmware.bin").empty()) << "the image stayed";
    EXPECT_TRUE(board.ReadFile("/mnt/mmc/KP4410_FW.bin").empty());
    EXPECT_NE(kdmain.Log().find("Firmware Upgrade Finished. System Reboot"), std::string::npos) << kdmain.Log();
    EXPECT_TRUE(board.WaitForJournal("reboot:", 0)) << board.Journal();
    std::string journal = board.Journal();
    size_t done = journal.find("sound: end /mnt/blackbox/upgrade/complete_reboot.wav");
    EXPECT_NE(done, std::string::npos) << "the completion prompt\n" << journal;
    EXPECT_LT(done, journal.find("reboot:"));
}

// A queue another local user made before the unit started, with a forged
// reset waiting in it: kdmain removes it and makes its own, so the forged
// record never arrives and the stranger keeps no hold on the queue.
TEST_F(KdmainOnBoard, AQueueAnotherUserMadeFirstIsReplacedBeforeTheStart)
{
    if (geteuid() != 0) GTEST_SKIP() << "SKIPPED LOUDLY: making a queue as another user needs root";
    pid_t stranger = fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        int queue = msgget(12341234, IPC_CREAT | IPC_EXCL | 0666);
        struct {
            long type;
            int32_t body[202];
        } forged = {IPC_MSG_TYPE_KDMAIN, {IPC_MSG_ID_KDMAIN_RESET, 0}};
        _exit(queue >= 0 && msgsnd(queue, &forged, sizeof forged.body, IPC_NOWAIT) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(stranger, &status, 0), stranger);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    int before = msgget(12341234, 0);

    kdtest::Program kdmain(board, "kdmain", {"-s", "PLAY"}, {"BB_DEBUG_APP=2"});
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    ASSERT_TRUE(kdmain.WaitForLine("run App Ui Thread", 20000)) << kdmain.Log();
    std::string log = kdmain.Log();
    EXPECT_NE(log.find("queue 12341234 belongs to uid 65534 gid 65534 (made by uid 65534 gid 65534), not to this "
                       "system's uid 0 gid 0: removing it and making it anew"),
              std::string::npos)
        << log;
    int after = msgget(12341234, 0);
    ASSERT_GE(after, 0);
    EXPECT_NE(after, before);
    struct msqid_ds info {};
    ASSERT_EQ(msgctl(after, IPC_STAT, &info), 0);
    EXPECT_EQ(info.msg_perm.uid, 0u);
    EXPECT_EQ(info.msg_perm.cuid, 0u);
    EXPECT_EQ(info.msg_perm.mode & 0777, 0660u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(kdmain.Log().find("IPC_MSG_ID_KDMAIN_RESET"), std::string::npos) << "the forged reset arrived";
    EXPECT_TRUE(kdmain.Running());
    kdmain.Stop(10000);
}

// An outside peer (the connection daemon) that takes one record every 1.2 s
// while twelve alike records come to it 0.3 s apart, as a peer's polls do:
// the queue has room, so each of them waits for it, however long.
TEST_F(KdmainOnBoard, ASlowOutsideReaderGetsEveryOneOfTwelveAlikeRecords)
{
    kdtest::FakePeer screen(IPC_MSG_TYPE_KDSCREEN, "kdscreen");
    ASSERT_TRUE(screen.Ok());
    kdtest::Program kdmain(board, "kdmain");
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    StartHeartbeat(screen);
    ASSERT_TRUE(kdmain.WaitForLine("run IPC App Thread", 20000)) << kdmain.Log();

    std::mutex lock;
    std::condition_variable stop;
    bool stopping = false;
    std::vector<IPC_MESSAGE> got;
    std::thread reader([&] {
        std::unique_lock<std::mutex> hold(lock);
        while (!stopping) {
            IPC_MESSAGE message;
            if (IPCMessageReceive(&message, IPC_MSG_TYPE_CONNECT, 1) == 1) got.push_back(message);
            stop.wait_for(hold, std::chrono::milliseconds(1200), [&] { return stopping; });
        }
    });
    const int32_t poll = 7;
    int sent = 0;
    for (int i = 0; i < 12; i++) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sent += screen.Send(IPC_MSG_TYPE_CONNECT, IPC_MSG_ID_KDLINK_CONNECT_START, &poll, sizeof poll) ? 1 : 0;
    }
    EXPECT_EQ(sent, 12);
    auto count = [&] {
        std::lock_guard<std::mutex> hold(lock);
        return got.size();
    };
    kdtest::WaitUntil([&] { return count() >= 12; }, kdtest::kPatienceMs + 12 * 1200);
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    stop.notify_all();
    reader.join();
    StopHeartbeat();
    kdmain.Stop(10000);
    EXPECT_EQ(got.size(), 12u) << kdmain.Log();
    for (const IPC_MESSAGE& message : got) {
        EXPECT_EQ(message.id, IPC_MSG_ID_KDLINK_CONNECT_START);
        EXPECT_EQ(message.size, static_cast<int>(sizeof poll));
    }
    EXPECT_EQ(kdmain.Log().find("of type 9000"), std::string::npos) << kdmain.Log();
}

// A reset for the controller left in the system's own queue before it
// started (by a run before it, or a console) is dropped at the start, not
// obeyed: a record sent once it runs is the first it takes.
TEST_F(KdmainOnBoard, ARecordLeftForTheControllerBeforeItStartsIsDropped)
{
    int queue = msgget(12341234, IPC_CREAT | 0660);
    ASSERT_GE(queue, 0);
    struct {
        long type;
        int32_t body[202];
    } left = {IPC_MSG_TYPE_KDMAIN, {IPC_MSG_ID_KDMAIN_RESET, 0}};
    ASSERT_EQ(msgsnd(queue, &left, sizeof left.body, IPC_NOWAIT), 0);

    kdtest::Program kdmain(board, "kdmain", {"-s", "PLAY"}, {"BB_DEBUG_APP=2"});
    ASSERT_TRUE(kdmain.Start()) << kdmain.Error();
    ASSERT_TRUE(kdmain.WaitForLine("\\[IPC\\] KdMain: cleared 1 records of type 1000", 20000)) << kdmain.Log();
    ASSERT_TRUE(kdmain.WaitForLine("run IPC App Thread", 20000)) << kdmain.Log();
    kdtest::FakePeer console(IPC_MSG_TYPE_RTEST, "kdipcprobe");
    ASSERT_TRUE(console.Send(IPC_MSG_TYPE_KDMAIN, IPC_MSG_ID_KDMAIN_END));
    ASSERT_TRUE(kdmain.WaitForLine("app ipc msg : IPC_MSG_ID_KDMAIN_END", 20000)) << kdmain.Log();
    EXPECT_EQ(kdmain.Log().find("IPC_MSG_ID_KDMAIN_RESET"), std::string::npos) << "the left reset was obeyed";
    EXPECT_TRUE(kdmain.Running());
    kdmain.Stop(10000);
}

// Where the system's user may not remove a stranger's queue, kdmain does not
// start on it: one clear line and exit status 1.
TEST_F(KdmainOnBoard, AQueueItMayNotReplaceKeepsKdmainFromStarting)
{
    if (geteuid() != 0) GTEST_SKIP() << "SKIPPED LOUDLY: running as two other users needs root";
    pid_t stranger = fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(msgget(12341234, IPC_CREAT | IPC_EXCL | 0666) >= 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(stranger, &status, 0), stranger);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // kdmain as an unprivileged system user, on a board that user may use.
    std::string log = board.Parent() + "/kdmain-unprivileged.log";
    std::filesystem::permissions(board.Parent(), std::filesystem::perms::all, std::filesystem::perm_options::add);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(board.Root()))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::all, std::filesystem::perm_options::add,
                                     ignored);
    std::filesystem::permissions(board.Root(), std::filesystem::perms::all, std::filesystem::perm_options::add);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(90);
        if (setgid(65533) != 0 || setuid(65533) != 0) _exit(91);
        if (chdir(board.Root().c_str()) != 0) _exit(92);
        std::string program = board.Path("/mnt/blackbox/bin/kdmain");
        execl(program.c_str(), "kdmain", static_cast<char*>(nullptr));
        _exit(93);
    }
    auto until = Clock::now() + std::chrono::seconds(20);
    int ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    std::ifstream in(log);
    std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(ended, 0) << "kdmain started on the stranger's queue\n" << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("Not starting on a queue another user controls"), std::string::npos) << output;
    EXPECT_NE(output.find("kdmain: the IPC queue 12341234 cannot be made this system's own; not starting"),
              std::string::npos)
        << output;
    struct msqid_ds info {};
    ASSERT_EQ(msgctl(msgget(12341234, 0), IPC_STAT, &info), 0);
    EXPECT_EQ(info.msg_perm.uid, 65534u) << "the queue changed hands";
}
