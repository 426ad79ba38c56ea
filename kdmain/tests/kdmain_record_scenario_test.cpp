// The unit recording on fresh simulated boards: the real kdmain, kdcapture
// and avimend, a fake kdscreen that says it is alive every second and records
// what it is told. A card at start, a knock, the ignition off and on, a low
// battery while parked, a recorder killed while recording, and a few minutes
// with the real kdscreen, power cuts on a kept board. Every recording left on
// the card is checked by the repair tool in test mode and by ffprobe.
#include <gtest/gtest.h>
#include <signal.h>
#include <strings.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "board_sim.h"
#include "harness.h"
#include "hw_gps.h"
#include "hw_sim.h"
#include "kdmain_info.h"
#include "ipc_catalogue.h"
#include "klv_util.h"
#include "ipc_record_size.h"
#include "ipc_service.h"
#include "media_sim.h"
#include "recorder_client.h"
#include "sample_route.h"
#include "settings_store.h"
#include "test_main.h"

namespace {

using Clock = std::chrono::steady_clock;

// The speed-camera popup record as kdscreen receives it.
struct SPEEDCAM_INFO_WIRE {
    uint8_t type;
    uint8_t reserved[3];
    int32_t limit;
    int32_t speed;
    int32_t overSpeed;
    int32_t distance;
};

// Setting ids written before the unit starts.
const int kDriveFileLength = 240;
const int kEventPreLength = 241;
const int kEventPostLength = 242;
const int kFrontResolution = 243;
const int kLowPowerParking = 55;

size_t Count(const std::vector<std::string>& lines, const std::string& text)
{
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

class KdmainRecordsOnBoard : public ::testing::Test {
protected:
    // With a `rootLength` the board folder's path has that many characters.
    explicit KdmainRecordsOnBoard(size_t rootLength = 0) : board(kdtest::BoardFolder::DefaultBinDir(), rootLength) {}
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        for (const char* name : {"kdmain", "kdcapture", "avimend"}) {
            if (!board.HasProgram(name)) GTEST_SKIP() << "SKIPPED LOUDLY: " << name << " is not built";
        }
        if (!mediatest::HaveFfprobe()) GTEST_SKIP() << "SKIPPED LOUDLY: ffprobe is not installed (Debian ffmpeg)";
    }
    void TearDown() override
    {
        StopHeartbeat();
        if (kdmain) kdmain->Stop(10000);
    }

    // The shipped settings with short files and a small picture, so that a
    // test sees several files in seconds on any machine.
    void ShortFiles()
    {
        SettingSetDebeg(0, "KP4410", "test");
        SaveSettingValue(kDriveFileLength, 10);
        SaveSettingValue(kEventPreLength, 2);
        SaveSettingValue(kEventPostLength, 5);
        SaveSettingValue(kFrontResolution, 2);
        ASSERT_EQ(SettingSave(1), 1);
    }
    // kdscreen stands in as a program that only records its arguments; the
    // fake peer takes its messages and says it is alive every second.
    void FakeScreen()
    {
        std::string target = board.Path("/mnt/blackbox/bin/kdscreen");
        std::filesystem::copy_file(KD_CHILD_RECORDER, target, std::filesystem::copy_options::overwrite_existing);
        screen = std::make_unique<kdtest::FakePeer>(IPC_MSG_TYPE_KDSCREEN, "kdscreen");
        ASSERT_TRUE(screen->Ok());
        heartbeat = true;
        beats = std::thread([this] {
            while (heartbeat) {
                screen->Send(IPC_MSG_TYPE_KDMAIN, IPC_MSG_ID_KDMAIN_GUI_ALIVE);
                for (int i = 0; i < 10 && heartbeat; i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    void StopHeartbeat()
    {
        heartbeat = false;
        if (beats.joinable()) beats.join();
    }
    // With `trace` the controller logs every record it sends and the
    // recorder dumps the record it takes.
    // With `byHostPath` kdmain is started by its host path, as by hand.
    void StartUnit(bool trace = true, std::vector<std::string> env = {}, bool byHostPath = false)
    {
        if (trace) {
            env.push_back("BB_DEBUG_APP=3");
            env.push_back("BB_DEBUG_RECORD=3");
        }
        // A 4 GiB card: the recorder that takes the command prepares few reserve files.
        ASSERT_TRUE(SendMediaSimCommand("card-size /mnt/mmc 4294967296"));
        kdmain = std::make_unique<kdtest::Program>(board, "kdmain", std::vector<std::string>{}, env);
        if (byHostPath) kdmain->NameByHostPath();
        ASSERT_TRUE(kdmain->Start()) << kdmain->Error();
    }
    // Waits until the screen has been told `id` `count` times.
    bool ScreenTold(int id, size_t count, int timeoutMs = kdtest::kPatienceMs)
    {
        return screen->WaitForCount(id, count, timeoutMs);
    }
    // The ids the screen was sent, in order, without status records and notices.
    std::vector<int> ScreenCommands() const
    {
        std::vector<int> ids;
        for (const auto& r : screen->Messages()) {
            int id = r.message.id;
            if (id != IPC_MSG_ID_KDSCREEN_APPUPDATE && id != IPC_MSG_ID_KDSCREEN_NOTIFICATION) ids.push_back(id);
        }
        return ids;
    }
    // The unit started with the ignition off and parked at once: the screen
    // was told of no drive recording before the first park recording.
    void ExpectParkedFromTheStart() const
    {
        std::vector<int> commands = ScreenCommands();
        auto park = std::find(commands.begin(), commands.end(), IPC_MSG_ID_KDSCREEN_PARK_START);
        EXPECT_NE(park, commands.end());
        EXPECT_EQ(std::count(commands.begin(), park, IPC_MSG_ID_KDSCREEN_DRIVE_START), 0) << kdmain->Log();
    }
    std::vector<int> Notices() const
    {
        std::vector<int> notices;
        for (const auto& r : screen->Messages()) {
            if (r.message.id != IPC_MSG_ID_KDSCREEN_NOTIFICATION) continue;
            int32_t value;
            memcpy(&value, r.message.data, sizeof(value));
            notices.push_back(value);
        }
        return notices;
    }

    // Closed recordings ("<time>_<letter>.avi") of a card folder, oldest first.
    std::vector<std::string> Recordings(const std::string& folder, const std::string& letter) const
    {
        std::regex pattern("^[0-9]{8}-[0-9]{2}h[0-9]{2}m[0-9]{2}s_" + letter + "\\.avi$");
        std::vector<std::string> found;
        for (const std::string& name : mediatest::ListFolder(board.Path(folder))) {
            if (std::regex_match(name, pattern)) found.push_back(folder + "/" + name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    std::vector<std::string> Unfinished(const std::string& folder) const
    {
        std::vector<std::string> found;
        for (const std::string& name : mediatest::ListFolder(board.Path(folder))) {
            if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".tmp") == 0) found.push_back(name);
        }
        return found;
    }
    bool WaitForRecordings(const std::string& folder, const std::string& letter, size_t count,
                           int timeoutMs = kdtest::kPatienceMs) const
    {
        return kdtest::WaitUntil([&] { return Recordings(folder, letter).size() >= count; }, timeoutMs);
    }
    // Good for the repair tool in test mode, and read by ffprobe with an
    // H.264 stream that has frames. The frame count of that stream.
    int ExpectGood(const std::string& boardPath) const
    {
        std::string output;
        int status = mediatest::RunTool({mediatest::AvimendPath(), board.Path(boardPath), "1"}, &output);
        EXPECT_EQ(status, 0) << boardPath << ": avimend\n" << output;
        std::string error;
        int frames = 0;
        bool video = false;
        for (const auto& s : mediatest::Probe(board.Path(boardPath), &error)) {
            if (s.type == "video" && s.codec == "h264") {
                video = true;
                frames = std::max(frames, s.frames);
            }
        }
        EXPECT_TRUE(video && frames > 0) << boardPath << ": ffprobe finds no H.264 frames " << error;
        return frames;
    }
    void ExpectAllGood(const std::vector<std::string>& folders) const
    {
        for (const std::string& folder : folders) {
            for (const char* letter : {"N", "E", "M", "P", "C", "I"}) {
                for (const std::string& file : Recordings(folder, letter)) ExpectGood(file);
            }
            EXPECT_TRUE(Unfinished(folder).empty()) << folder << " holds an unfinished recording";
        }
    }
    // Seconds of the day of a recording's name ("...-HHhMMmSSs_N.avi").
    static int NameSeconds(const std::string& path)
    {
        std::smatch m;
        std::regex time("-([0-9]{2})h([0-9]{2})m([0-9]{2})s_");
        if (!std::regex_search(path, m, time)) return -1;
        return std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
    }
    // The pid of a process of this board with the given name, or -1.
    int BoardPid(const std::string& name) const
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
            if (env.find("KD_BOARD_ROOT=" + board.Root() + std::string(1, '\0')) != std::string::npos) found = pid;
        }
        if (proc != nullptr) closedir(proc);
        return found;
    }
    // The drive recording opened past `from` in the framework's call log
    // (".../NAME.tmp"), once the recorder has put `seconds` seconds of pictures
    // into it; "" when none came in time.
    std::string WaitForRecordingSeconds(size_t from, int seconds, int timeoutMs = kdtest::kPatienceMs) const
    {
        std::string name;
        kdtest::WaitUntil(
            [&] {
                std::string calls = board.ReadFile("/mediasim/calls.log");
                size_t open = calls.size() > from ? calls.rfind("file open name=/mnt/mmc/Normal/") : std::string::npos;
                if (open == std::string::npos || open < from) return false;
                size_t start = open + strlen("file open name=");
                std::string opened = calls.substr(start, calls.find(' ', start) - start);
                int shown = 0;
                for (size_t at = calls.find("callback font-overlay channel=0", open); at != std::string::npos;
                     at = calls.find("callback font-overlay channel=0", at + 1))
                    ++shown;
                if (shown < seconds || !std::filesystem::exists(board.Path(opened))) return false;
                name = opened;
                return true;
            },
            timeoutMs);
        return name;
    }
    // Waits until `count` lines of kdmain's log past byte `from` hold `text`,
    // reading only what the log gained since the last look.
    bool WaitForLogLines(const std::string& text, size_t count, size_t from, int timeoutMs = kdtest::kPatienceMs) const
    {
        std::ifstream log(kdmain->LogPath(), std::ios::binary);
        log.seekg(static_cast<std::streamoff>(from));
        std::string pending;
        size_t seen = 0;
        return kdtest::WaitUntil(
            [&] {
                char chunk[65536];
                while (log.read(chunk, sizeof chunk), log.gcount() > 0) pending.append(chunk, log.gcount());
                log.clear();
                size_t end = pending.rfind('\n');
                if (end == std::string::npos) return false;
                for (size_t at = pending.find(text); at != std::string::npos && at < end; at = pending.find(text, at + 1))
                    ++seen;
                pending.erase(0, end + 1);
                return seen >= count;
            },
            timeoutMs);
    }
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::Program> kdmain;
    std::unique_ptr<kdtest::FakePeer> screen;
    std::atomic<bool> heartbeat{false};
    std::thread beats;
};

class KdmainRecordsOnALongBoard : public KdmainRecordsOnBoard {
protected:
    KdmainRecordsOnALongBoard() : KdmainRecordsOnBoard(250) {}
};

// Power cuts on a kept board: the whole unit (kdmain, kdcapture and the
// screen) killed at once while it records, then the board laid out again as
// scripts/run.sh lays out a kept board, and the unit started on it.
class KdmainPowerCuts : public KdmainRecordsOnBoard {
protected:
    // Every process of the board killed at once, as the power takes them.
    void CutPower()
    {
        auto until = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            bool any = false;
            for (const BoardProcess& p : BoardListProcesses()) {
                if (p.pid == getpid() || p.state == 'Z') continue;
                kill(p.pid, SIGKILL);
                any = true;
            }
            if (!any) break;
            ASSERT_LT(Clock::now(), until) << "the board's processes outlived SIGKILL";
            Sleep(50);
        }
        ASSERT_TRUE(kdmain->Wait(10000));
        EXPECT_EQ(kdmain->ExitStatus(), 128 + SIGKILL);
        StopHeartbeat();
        screen.reset();
    }
};

}  // namespace

// A card at start: the start-up road runs, the recorder is started and sent
// the 772-byte record, and drive files of the configured length appear.
TEST_F(KdmainRecordsOnBoard, CardAtStartRecordsDriveFilesOfTheConfiguredLength)
{
    ShortFiles();
    FakeScreen();
    StartUnit();
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_SD_STATUS", 20000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("\\[Elapse Start\\]")) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("AppNewSettingApply\\(1\\) done", 15000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("KDMAIN run KDCAPTURE\\.")) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("IPC_MSG_TYPE_KDCAPTURE - command:4001, type:4000, id:4001, size:772"))
        << kdmain->Log();
    // The recorder got the record: its durations are the settings' milliseconds.
    ASSERT_TRUE(kdmain->WaitForLine("kdCaptureInfo\\.duration\\.driveDuration *= 10000$", 15000)) << kdmain->Log();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_DRIVE_START, 1, 20000)) << kdmain->Log();
    EXPECT_EQ(ScreenCommands().front(), IPC_MSG_ID_KDSCREEN_LOADSETTING);

    ASSERT_TRUE(WaitForRecordings("/mnt/mmc/Normal", "N", 3, 60000)) << kdmain->Log();
    EXPECT_EQ(kdmain->Stop(15000), 1) << "ended by SIGTERM through the handler";
    std::vector<std::string> files = Recordings("/mnt/mmc/Normal", "N");
    ASSERT_GE(files.size(), 3u);
    for (size_t i = 1; i + 1 < files.size(); i++) {
        int gap = NameSeconds(files[i]) - NameSeconds(files[i - 1]);
        EXPECT_GE(gap, 9) << files[i - 1] << " -> " << files[i];
        EXPECT_LE(gap, 11) << files[i - 1] << " -> " << files[i];
    }
    for (size_t i = 0; i + 1 < files.size(); i++) {
        int frames = ExpectGood(files[i]);
        EXPECT_GE(frames, 200) << files[i] << ": ten seconds at 30 frames a second";
        EXPECT_LE(frames, 330) << files[i];
    }
    ExpectAllGood({"/mnt/mmc/Normal"});
}

// A knock during drive: the impact event records into the event folder, the
// event light comes on, and the screen hears of the start and the end.
TEST_F(KdmainRecordsOnBoard, KnockDuringDriveRecordsAnEventFile)
{
    ShortFiles();
    FakeScreen();
    StartUnit();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_DRIVE_START, 1, 40000)) << kdmain->Log();
    ASSERT_FALSE(WaitForRecordingSeconds(0, 4).empty()) << kdmain->Log();
    ASSERT_TRUE(hw::WriteKnock(3.0, 0.0, 0.0));
    ASSERT_TRUE(kdmain->WaitForLine("\\[Led Driver\\] SetStatusMode - 8$", 10000)) << kdmain->Log();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_GSENSOR_START, 1, 10000)) << kdmain->Log();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_GSENSOR_STOP, 1, 30000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED\\(/mnt/mmc/Event/"));
    std::vector<int> commands = ScreenCommands();
    auto start = std::find(commands.begin(), commands.end(), IPC_MSG_ID_KDSCREEN_GSENSOR_START);
    auto stop = std::find(commands.begin(), commands.end(), IPC_MSG_ID_KDSCREEN_GSENSOR_STOP);
    EXPECT_LT(start, stop);
    // The light goes back to drive recording.
    ASSERT_TRUE(kdmain->WaitForLine("\\[Led Driver\\] SetStatusMode - 5$")) << kdmain->Log();

    std::vector<std::string> events = Recordings("/mnt/mmc/Event", "E");
    ASSERT_EQ(events.size(), 1u) << kdmain->Log();
    EXPECT_EQ(kdmain->Stop(15000), 1);
    ExpectAllGood({"/mnt/mmc/Normal", "/mnt/mmc/Event"});

    // The unit announced its start, and the knock played the event sound for its real length.
    std::string journal = board.Journal();
    EXPECT_NE(journal.find("sound: play /mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/start_system.wav"),
              std::string::npos) << journal;
    std::smatch played;
    ASSERT_TRUE(std::regex_search(journal, played, std::regex("sound: play (\\S+/wav/ring\\.wav) \\((\\d+) ms, silent\\)")))
        << journal;
    int length = std::stoi(played[2]);
    EXPECT_GT(length, 100);
    std::smatch ended;
    ASSERT_TRUE(std::regex_search(journal, ended, std::regex("sound: end \\S+/wav/ring\\.wav \\[\\d+\\] after (\\d+) ms")));
    EXPECT_GE(std::stoi(ended[1]), length - 5) << "the player took the sound's length";
}

// The ignition off: the drive recording stops and parking recording starts;
// on again: back to driving.
TEST_F(KdmainRecordsOnBoard, IgnitionOffParksAndOnDrivesAgain)
{
    ShortFiles();
    FakeScreen();
    StartUnit();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_DRIVE_START, 1, 40000)) << kdmain->Log();
    ASSERT_FALSE(WaitForRecordingSeconds(0, 2).empty()) << kdmain->Log();
    ASSERT_TRUE(hw::SetIgnition(false));
    ASSERT_TRUE(kdmain->WaitForLine("\\[EVENT\\] ACC - OUT", 10000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("command:4002, type:4000, id:4002, size:772")) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("record msg : RECORD_MSG_ID_KDCAPTURE_ENCODING_STOP\\(", 10000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_STOPPED$", 15000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("command:4005, type:4000, id:4005, size:772")) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("record msg : RECORD_MSG_ID_KDCAPTURE_ENCODING_PARK_START\\(recordMode:1", 10000))
        << kdmain->Log();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_PARK_START, 1, 15000)) << kdmain->Log();
    EXPECT_TRUE(kdmain->WaitForLine("\\[Led Driver\\] SetStatusMode - 6$")) << kdmain->Log();
    Sleep(3000);

    ASSERT_TRUE(hw::SetIgnition(true));
    ASSERT_TRUE(kdmain->WaitForLine("\\[EVENT\\] ACC - IN", 20000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("record msg : RECORD_MSG_ID_KDCAPTURE_ENCODING_STOP\\(", 10000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("record msg : RECORD_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START\\(recordMode:0", 15000))
        << kdmain->Log();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_DRIVE_START, 2, 15000)) << kdmain->Log();
    std::vector<int> commands = ScreenCommands();
    auto park = std::find(commands.begin(), commands.end(), IPC_MSG_ID_KDSCREEN_PARK_START);
    EXPECT_EQ(std::count(park, commands.end(), IPC_MSG_ID_KDSCREEN_DRIVE_START), 1) << "drive again after parking";
    // Driving records into the drive folder again.
    size_t before = Recordings("/mnt/mmc/Normal", "N").size();
    ASSERT_TRUE(WaitForRecordings("/mnt/mmc/Normal", "N", before + 1, 25000)) << kdmain->Log();
    EXPECT_EQ(kdmain->Stop(15000), 1);
    ExpectAllGood({"/mnt/mmc/Normal", "/mnt/mmc/Motion", "/mnt/mmc/Parking", "/mnt/mmc/Event"});
}

// A low battery while parked, with the sleep setting off: one last parking
// recording, the stop, and the power-off road with its notices; the card's
// recordings are all closed.
TEST_F(KdmainRecordsOnBoard, LowVoltageWhileParkedPowersOff)
{
    ShortFiles();
    FakeScreen();
    // The ignition is off from the start: the unit parks. The card asks for the boot log.
    ASSERT_TRUE(hw::SetIgnition(false));
    std::filesystem::create_directories(board.Path("/mnt/mmc/.CONFIG"));
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/.CONFIG/bootlog.txt", ""));
    StartUnit();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_PARK_START, 1, 40000)) << kdmain->Log();
    ExpectParkedFromTheStart();
    Sleep(3000);
    ASSERT_TRUE(hw::SetSupplyVolts(11.0));
    ASSERT_TRUE(kdmain->WaitForLine("\\[EVENT\\] Low Voltage : 11\\.0", 90000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("Request record stop\\. stop type:15")) << kdmain->Log();
    ASSERT_TRUE(kdmain->Wait(60000)) << kdmain->Log();
    EXPECT_EQ(kdmain->ExitStatus(), 0) << kdmain->Log();
    std::string log = kdmain->Log();
    for (const char* line : {"app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED(15)", "AppSystemPowerOff - command:8, subtype:0",
                             "AppCheckEnterSleepCondition. RECORD_STOP_REQUEST_LOW_VOLT_OFF. sleep",
                             "[LOW-VOLT-OFF Sleep Error] Too low voltage. Power-Off.", "System power off(0)"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    std::vector<std::string> journal = board.JournalLines();
    ASSERT_FALSE(journal.empty());
    EXPECT_NE(journal.back().find("power-off: power hold released"), std::string::npos) << board.Journal();
    std::vector<int> notices = Notices();
    auto low = std::find(notices.begin(), notices.end(), 16);
    ASSERT_NE(low, notices.end()) << "the low-voltage notice";
    EXPECT_NE(std::find(low, notices.end(), 26), notices.end()) << "the power-off notice after it";
    std::vector<int> commands = ScreenCommands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), IPC_MSG_ID_KDSCREEN_BATTERY_LOW_VOLTAGE), commands.end());
    EXPECT_EQ(BoardPid("kdcapture"), -1);
    ExpectAllGood({"/mnt/mmc/Normal", "/mnt/mmc/Motion", "/mnt/mmc/Parking", "/mnt/mmc/Event"});

    // The boot log on the card: the boot, the first recording start and the low-voltage power-off.
    std::string bootLog = board.ReadFile("/mnt/mmc/.CONFIG/boot.log");
    ASSERT_EQ(bootLog.size(), 49152u);
    int count = std::stoi(bootLog.substr(0, 4));
    ASSERT_GE(count, 3);
    EXPECT_EQ(bootLog.substr(50 + 22, 5), "BOOT ");
    std::string first = bootLog.substr(100 + 22, 26);
    EXPECT_TRUE(first == "PARK ON                   " || first == "DRIVE ON                  ") << first;
    EXPECT_EQ(bootLog.substr(50 * count + 22, 26), "OFF-LOW VOLT 11.0V 045`C  ") << bootLog.substr(0, 50 * (count + 1));
    EXPECT_EQ(bootLog.substr(50 * count + 48, 2), "\r\n");
    EXPECT_EQ(bootLog[50 * (count + 1)], '\0');
    // The prompts: the parking start, the battery cut and the power-off ring, which ends before the power does.
    auto at = [&](const std::string& what) {
        for (size_t i = 0; i < journal.size(); i++)
            if (journal[i].find(what) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    int cut = at("sound: play /mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/battary_cut.wav");
    int ring = at("sound: play /mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/power_off_ring.wav");
    int ringEnd = at("sound: end /mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/power_off_ring.wav");
    EXPECT_GE(at("sound: play /mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/start_park"), 0) << board.Journal();
    EXPECT_GE(cut, 0) << board.Journal();
    EXPECT_GT(ring, cut) << board.Journal();
    EXPECT_GT(ringEnd, ring);
    EXPECT_LT(ringEnd, static_cast<int>(journal.size()) - 1) << "the power goes after the ring";
}

// Low-power parking: the parking time-out puts the unit to sleep; the
// 30-minute timer wakes it for a battery check and it sleeps again without
// waking the others; an impact brings it up to record the event and sleep
// again; the ignition brings it up driving.
TEST_F(KdmainRecordsOnBoard, ParkedUnitSleepsAndWakesOnTheTimerAnImpactAndTheIgnition)
{
    ShortFiles();
    SaveSettingValue(kLowPowerParking, 1);
    ASSERT_EQ(SettingSave(1), 1);
    FakeScreen();
    ASSERT_TRUE(hw::SetIgnition(false));
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/.CONFIG/parktimeout.txt", "4\n"));
    StartUnit();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_PARK_START, 1, 40000)) << kdmain->Log();
    ExpectParkedFromTheStart();
    auto suspended = [&](size_t times) {
        auto until = Clock::now() + std::chrono::seconds(40);
        while (Clock::now() < until) {
            if (Count(board.JournalLines(), "suspend: to RAM, wake-up timer 1800000 ms") >= times) return true;
            Sleep(100);
        }
        return false;
    };
    ASSERT_TRUE(suspended(1)) << kdmain->Log();
    EXPECT_NE(kdmain->Log().find("AppSystemPowerOff - command:9, subtype:0"), std::string::npos) << "the park time-out";
    EXPECT_TRUE(kdmain->Running());

    // The timer: five seconds of battery watch, then asleep again; nobody else woke.
    size_t screenBefore = screen->Messages().size();
    ASSERT_TRUE(hw::WriteWake("timer"));
    ASSERT_TRUE(suspended(2)) << kdmain->Log();
    EXPECT_TRUE(kdmain->WaitForLine("\\[V526 Exit Sleep\\] AHD RX wakeup skip", 0)) << kdmain->Log();
    EXPECT_EQ(screen->Messages().size(), screenBefore) << "the screen was woken";

    // An impact: the unit comes up, records the parking event and sleeps again.
    size_t events = Recordings("/mnt/mmc/Parking", "P").size();
    ASSERT_TRUE(hw::WriteWake("impact"));
    ASSERT_TRUE(kdmain->WaitForLine("stop App PowerOnWait\\. exit sleep:3$", 10000)) << kdmain->Log();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_EXIT_SLEEP, 1));
    ASSERT_TRUE(kdmain->WaitForLine("wakeuptype:3", 30000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED\\(/mnt/mmc/Parking/", 30000)) << kdmain->Log();
    ASSERT_TRUE(WaitForRecordings("/mnt/mmc/Parking", "P", events + 1)) << kdmain->Log();
    ASSERT_TRUE(suspended(3)) << kdmain->Log();

    // The ignition: up and driving.
    ASSERT_TRUE(hw::WriteWake("acc"));
    ASSERT_TRUE(kdmain->WaitForLine("stop App PowerOnWait\\. exit sleep:2$", 10000)) << kdmain->Log();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_DRIVE_START, 1, 40000)) << kdmain->Log();
    EXPECT_EQ(kdmain->Stop(15000), 1);
    ExpectAllGood({"/mnt/mmc/Normal", "/mnt/mmc/Motion", "/mnt/mmc/Parking", "/mnt/mmc/Event"});

    // Each suspend set 0.94 V first and each wake-up wrote the chip's wake-up register.
    std::vector<std::string> journal = board.JournalLines();
    EXPECT_EQ(Count(journal, "run: echo 84AC > /sys/class/axp/axp_reg"), 3u);
    EXPECT_EQ(Count(journal, "run: echo 1801 > /sys/class/axp/axp_reg"), 3u);
    EXPECT_EQ(Count(journal, "suspend: woken by "), 3u);
    std::string interrupts = board.ReadFile("/proc/interrupts");
    EXPECT_TRUE(std::regex_search(interrupts, std::regex(R"(:\s+1\s.*gsensor)"))) << interrupts;
    EXPECT_TRUE(std::regex_search(interrupts, std::regex(R"(:\s+1\s.*acc)"))) << interrupts;
}

// The recorder killed while recording: its heartbeat watchdog reboots the
// unit after 20 s; the next start repairs the unfinished file and records.
TEST_F(KdmainRecordsOnBoard, RecorderKilledRebootsAndTheNextStartRepairsTheFile)
{
    ShortFiles();
    FakeScreen();
    StartUnit();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_DRIVE_START, 1, 40000)) << kdmain->Log();
    ASSERT_FALSE(WaitForRecordingSeconds(0, 4).empty()) << kdmain->Log();
    std::vector<std::string> open;
    kdtest::WaitUntil([&] { return (open = Unfinished("/mnt/mmc/Normal")).size() == 1; });
    ASSERT_EQ(open.size(), 1u) << kdmain->Log();
    int recorder = BoardPid("kdcapture");
    ASSERT_GT(recorder, 0);
    ASSERT_EQ(kill(recorder, SIGKILL), 0);
    auto killed = Clock::now();

    ASSERT_TRUE(kdmain->WaitForLine(" Encoder heart beat is stopped. What\\?. Encoder process is dead. ", 30000))
        << kdmain->Log();
    auto after = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - killed).count();
    EXPECT_GE(after, 17);
    EXPECT_LE(after, 24);
    ASSERT_TRUE(kdmain->Wait(30000)) << kdmain->Log();
    EXPECT_EQ(kdmain->ExitStatus(), 100) << "a reboot";
    EXPECT_NE(kdmain->Log().find("AppSystemPowerOff - command:7, subtype:9"), std::string::npos);
    std::vector<std::string> journal = board.JournalLines();
    ASSERT_FALSE(journal.empty());
    EXPECT_NE(journal.back().find("reboot:"), std::string::npos) << board.Journal();
    ASSERT_EQ(Unfinished("/mnt/mmc/Normal"), open) << "the killed recording stays unfinished until the next start";

    // The unit starts again on the same board. The reboot removed the queue,
    // so the fake kdscreen opens the new one.
    StopHeartbeat();
    screen.reset();
    FakeScreen();
    StartUnit();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_DRIVE_START, 1, 60000)) << kdmain->Log();
    std::string base = open[0].substr(0, open[0].size() - 4);
    ASSERT_TRUE(board.WaitForJournal("run: /mnt/blackbox/bin/avimend .*" + base)) << board.Journal();
    size_t before = Recordings("/mnt/mmc/Normal", "N").size();
    ASSERT_TRUE(WaitForRecordings("/mnt/mmc/Normal", "N", before + 1, 30000)) << kdmain->Log();
    EXPECT_EQ(kdmain->Stop(15000), 1);
    std::vector<std::string> files = Recordings("/mnt/mmc/Normal", "N");
    std::string repaired = "/mnt/mmc/Normal/" + base + ".avi";
    ASSERT_NE(std::find(files.begin(), files.end(), repaired), files.end()) << "the repaired recording";
    EXPECT_GT(ExpectGood(repaired), 0);
    ExpectAllGood({"/mnt/mmc/Normal"});
}

// The card's writes fail while recording: the recorder reports the
// framework's error, the controller asks for the power-off stop, the recorder
// confirms it with its 4-byte stop report, and the stop's continuation resets
// the unit at once instead of waiting for the stop time-out.
TEST_F(KdmainRecordsOnBoard, CardWriteFailureResetsTheUnitAtOnce)
{
    ShortFiles();
    FakeScreen();
    StartUnit();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_DRIVE_START, 1, 40000)) << kdmain->Log();
    ASSERT_FALSE(WaitForRecordingSeconds(0, 2).empty()) << kdmain->Log();
    ASSERT_TRUE(SendMediaSimCommand("card-removed /mnt/mmc on"));
    ASSERT_TRUE(kdmain->WaitForLine("app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_CALLBACK_ERROR", 30000))
        << kdmain->Log();
    auto failed = Clock::now();
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED\\(29\\)", 15000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->Wait(30000)) << kdmain->Log();
    // The power-off sequence plays its sounds (about 6 s); the stop time-out alone is 20 s.
    auto after = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - failed).count();
    EXPECT_LE(after, 15) << "the reset waited for the stop time-out";
    EXPECT_EQ(kdmain->ExitStatus(), 100) << "a reboot";
    std::string log = kdmain->Log();
    EXPECT_EQ(log.find(" refused: size "), std::string::npos) << log;
    EXPECT_EQ(log.find("encoder didn't response"), std::string::npos) << log;
    std::vector<std::string> journal = board.JournalLines();
    ASSERT_FALSE(journal.empty());
    EXPECT_NE(journal.back().find("reboot:"), std::string::npos) << board.Journal();
}

// The unit as a person starts it: a fresh board, the real kdscreen without a
// display, the shipped settings; it records minute files for a few minutes
// and no watchdog resets it.
TEST_F(KdmainRecordsOnBoard, RecordsForMinutesWithoutAWatchdogReset)
{
    if (!board.HasProgram("kdscreen")) GTEST_SKIP() << "SKIPPED LOUDLY: kdscreen is not built";
    StartUnit(false, {"SDL_VIDEODRIVER=dummy"});
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED\\(returnMute:0\\)", 60000))
        << kdmain->Log();
    auto started = Clock::now();
    while (Clock::now() - started < std::chrono::seconds(150)) {
        ASSERT_TRUE(kdmain->Running()) << kdmain->Log();
        Sleep(1000);
    }
    std::string log = kdmain->Log();
    EXPECT_EQ(log.find("heart beat is stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("didn't response"), std::string::npos) << log;
    EXPECT_EQ(board.Journal().find("reboot:"), std::string::npos) << board.Journal();
    EXPECT_EQ(board.Journal().find("watchdog: expired"), std::string::npos) << board.Journal();
    std::vector<std::string> files = Recordings("/mnt/mmc/Normal", "N");
    ASSERT_GE(files.size(), 2u) << log;
    int gap = NameSeconds(files[1]) - NameSeconds(files[0]);
    EXPECT_GE(gap, 59);
    EXPECT_LE(gap, 61);
    EXPECT_EQ(kdmain->Stop(15000), 1);
    ExpectAllGood({"/mnt/mmc/Normal"});
}

// Started by hand from a board folder of 250 characters: the unit starts its
// real screen and its recorder from the board's program folder and records.
TEST_F(KdmainRecordsOnALongBoard, StartsItsScreenAndRecorderAndRecords)
{
    if (!board.HasProgram("kdscreen")) GTEST_SKIP() << "SKIPPED LOUDLY: kdscreen is not built";
    ASSERT_EQ(board.Root().size(), 250u);
    ShortFiles();
    StartUnit(false, {"SDL_VIDEODRIVER=dummy"}, true);
    ASSERT_TRUE(kdmain->WaitForLine("App Curr Path:", 20000)) << kdmain->Log();
    ASSERT_TRUE(WaitForRecordings("/mnt/mmc/Normal", "N", 2, 90000)) << kdmain->Log();
    std::string log = kdmain->Log();
    EXPECT_NE(log.find("[APP] App Curr Path:/mnt/blackbox/bin("), std::string::npos) << log;
    EXPECT_EQ(log.find("start error"), std::string::npos) << log;
    EXPECT_EQ(log.find("device open failed"), std::string::npos) << "the GPS port opens too\n" << log;
    EXPECT_GT(BoardPid("kdscreen"), 0) << log;
    EXPECT_GT(BoardPid("kdcapture"), 0) << log;
    std::string journal = board.Journal();
    EXPECT_NE(journal.find("run: /mnt/blackbox/bin/kdscreen -nKP4410 -sPOWERON"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("reboot:"), std::string::npos) << journal;
    EXPECT_EQ(kdmain->Stop(15000), 1);
    // Each recording checked by the repair tool under its board path, as the
    // unit runs it: its trailer names the board path, not the host's.
    for (const std::string& file : Recordings("/mnt/mmc/Normal", "N")) {
        std::string output;
        EXPECT_EQ(mediatest::RunTool({mediatest::AvimendPath(), file, "1"}, &output), 0) << file << "\n" << output;
    }
}

// A knock on one axis of the parked car (a ringing on x, as a hand on the
// bumper gives): the impact event records, the analysis reports the impact
// with its strength, the recorder logs it, renames the closed file "_I" and
// writes the classification byte into its metadata.
TEST_F(KdmainRecordsOnBoard, SingleAxisKnockWhileParkedGivesAParkingImpactFile)
{
    ShortFiles();
    SaveSettingValue(kEventPostLength, 12);   // the file is still open when the analysis reports
    ASSERT_EQ(SettingSave(1), 1);
    FakeScreen();
    kdtest::FakePeer console(IPC_MSG_TYPE_RTEST, "kdipcprobe");
    ASSERT_TRUE(console.Ok());
    ASSERT_TRUE(hw::SetIgnition(false));
    StartUnit(true, {"BB_DEBUG_GSENSOR=3"});   // the accelerometer's every sample logged
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_PARK_START, 1, 40000)) << kdmain->Log();
    ExpectParkedFromTheStart();
    // The developer console ends the first parked minute, in which impacts are
    // not counted, at once: the expiry of timer 27 through the tester record.
    const int32_t expiry[2] = {223, 27};
    ASSERT_TRUE(console.Send(IPC_MSG_TYPE_KDMAIN, IPC_MSG_ID_KDMAIN_IPC_TESTER, expiry, sizeof(expiry)));
    ASSERT_TRUE(kdmain->WaitForLine("Park Event Enable\\(0\\)")) << kdmain->Log();
    // A thousand samples of the still car (ten seconds at 100 a second): the
    // window fills and the analysis calibrates (about 500).
    ASSERT_TRUE(WaitForLogLines("[Gsensor Driver] MIN=x:", 1000, kdmain->Log().size(), 60000)) << kdmain->Log();

    ASSERT_TRUE(hw::WriteKnock(1.2, 0.0, 0.0, 50));
    ASSERT_TRUE(kdmain->WaitForLine("\\[EVENT\\] First\\(Trig X--\\)")) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("Improve info save\\. kind:6, strength:3, conf:[0-9]+, strength_value:100, ", 20000))
        << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine(
        "ipc msg : IPC_MSG_ID_KDCAPTURE_ENCODING_PARKEVTAI\\. kind:6, strength:3, conf:[0-9]+, strength_value:100", 3000))
        << kdmain->Log();
    std::vector<std::string> impacts;
    for (int i = 0; i < 150 && impacts.empty(); i++) {
        for (const char* folder : {"/mnt/mmc/Event", "/mnt/mmc/Parking", "/mnt/mmc/Motion"})
            for (const std::string& file : Recordings(folder, "I")) impacts.push_back(file);
        if (impacts.empty()) Sleep(200);
    }
    ASSERT_EQ(impacts.size(), 1u) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("AI2\\.0 info\\. kind:6, strength:3, ai2:0x36")) << kdmain->Log();
    EXPECT_EQ(KLVUtil_MetaDataRead(impacts[0].c_str(), 1), 6 + 16 * 3) << "the classification byte of slot 1";
    EXPECT_GT(ExpectGood(impacts[0]), 0);
    EXPECT_EQ(kdmain->Stop(15000), 1);
    ExpectAllGood({"/mnt/mmc/Event", "/mnt/mmc/Parking", "/mnt/mmc/Motion"});
}

// The unit started on a fresh board with its real screen and stopped: no
// line of the logs reports an error the simulated board made up (a missing
// node, a command acted out wrongly, a queue removed under a waiting thread).
TEST_F(KdmainRecordsOnBoard, HealthyStartAndStopPrintNoErrorLine)
{
    if (!board.HasProgram("kdscreen")) GTEST_SKIP() << "SKIPPED LOUDLY: kdscreen is not built";
    StartUnit(false, {"SDL_VIDEODRIVER=dummy"});
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED\\(returnMute:0\\)", 60000))
        << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("\\[APP\\] MEM: ", 10000)) << kdmain->Log();
    EXPECT_EQ(kdmain->Stop(15000), 1);
    std::string log = kdmain->Log();
    // The lines a board without the port, the card's nodes or the frame
    // buffer, a statfs that leaves errno behind, or a queue removed under a
    // waiting thread would print.
    for (const char* line : {"stty: ", "Write Protect Path Open Error", "open (/dev/fb0) failed!", "ioctl (FBIOGET",
                             "Identifier removed"}) {
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // A full queue may refuse a record on a loaded machine whose queue holds
    // only a few records (EAGAIN); any other refusal means the queue is gone.
    std::regex refused("queue refused record[^\n]*\\((?!Resource temporarily unavailable)");
    EXPECT_FALSE(std::regex_search(log, refused)) << log;
    EXPECT_FALSE(std::regex_search(log, std::regex("mount try\\([0-9]+\\).*error:[1-9]"))) << log;
    EXPECT_NE(log.find("[APP] MEM: 64M/240M 26% (CMA 16M/64M, free 48.0M)"), std::string::npos)
        << "the board's memory, not the host's";
}

// Settings of another model in the unit's own copy: the unit takes the
// defaults and records all the same.
TEST_F(KdmainRecordsOnBoard, SettingsOfAnotherModelGiveTheDefaultsAndTheUnitRecords)
{
    SettingSetDebeg(0, "OTHER-9", "test");
    MakeDefaultSetting();
    SaveSettingValue(kDriveFileLength, 10);
    ASSERT_EQ(SettingSave(1), 1);
    std::filesystem::remove(board.Path("/mnt/mmc/.CONFIG/.config.bin"));
    FakeScreen();
    StartUnit();
    ASSERT_TRUE(kdmain->WaitForLine("holds settings of model \"OTHER-9\", not \"KP4410\"", 20000)) << kdmain->Log();
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_DRIVE_START, 1, 40000)) << kdmain->Log();
    EXPECT_EQ(kdmain->Log().find("Detect diffrent model config"), std::string::npos);
    EXPECT_TRUE(kdmain->WaitForLine("kdCaptureInfo\\.duration\\.driveDuration *= 60000$"))
        << "the default file length: " << kdmain->Log();
    EXPECT_EQ(kdmain->Stop(15000), 1);
}

// Forged and malformed records for a minute, on the shared queue, to a unit
// recording with the real kdscreen: an id of -1 to every program, ids no
// program of the type handles, every id that carries a record with a wrong
// size, ids that only log with random payloads, records whose size field or
// length lies, and random records to the types outside the system (drained
// there as their daemons would). Valid commands that stop, reset or
// reconfigure the unit are orders, not faults, and are not sent. The unit
// records on without a reset, and every recording is complete or repaired.
TEST_F(KdmainRecordsOnBoard, AMinuteOfForgedRecordsLeavesTheUnitRecording)
{
    if (!board.HasProgram("kdscreen")) GTEST_SKIP() << "SKIPPED LOUDLY: kdscreen is not built";
    ShortFiles();
    StartUnit(false, {"SDL_VIDEODRIVER=dummy"});
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED\\(returnMute:0\\)", 60000))
        << kdmain->Log();
    int recorder = BoardPid("kdcapture");
    int screenPid = BoardPid("kdscreen");
    ASSERT_GT(recorder, 0);
    ASSERT_GT(screenPid, 0);

    // The outside daemons' types and the player's are read, as their programs would.
    std::vector<std::unique_ptr<kdtest::FakePeer>> drains;
    for (long type : {3000L, 5000L, 6000L, 7000L, 8000L, 9000L}) {
        drains.push_back(std::make_unique<kdtest::FakePeer>(type, "drain"));
        ASSERT_TRUE(drains.back()->Ok());
    }
    kdtest::FakePeer& sender = *drains.front();
    int queue = msgget(12341234, 0);
    ASSERT_GE(queue, 0);

    // What each program only logs or drops, beside the ids it has no handler for.
    const std::vector<int> harmless[] = {
        {1000, 1001, 1004, 1009, 1058, 1059, 1071, 1072, 1075, 1076, 1077, 1078, 1079, 1118, 1121, 1124, 1128, 1129,
         1131, 1134, 1144, 1150, 1172, 1173, 1174, 1182, 1199, 1213},
        {2001, 2010, 2014, 2016, 2017, 2019, 2020, 2021, 2022, 2023, 2024, 2025, 2062, 2070, 2071, 2072, 2073, 2074,
         2091, 2109, 2115},
        {4000, 4041, 4042, 4052, 4055, 4058, 4059},
    };
    const long programs[] = {IPC_MSG_TYPE_KDMAIN, IPC_MSG_TYPE_KDSCREEN, IPC_MSG_TYPE_KDCAPTURE};
    std::vector<const IPC_RECORD_SIZE_ENTRY*> records;
    for (int i = 0; i < IpcRecordSizeCount(); i++) records.push_back(IpcRecordSizeEntry(i));

    std::mt19937 random(1414);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<char> payload(IPC_MESSAGE_QUEUE_BODY);   // a payload, or a whole raw record body
    size_t sent = 0, wrongSizes = 0, endMarks = 0;
    size_t filesBefore = Recordings("/mnt/mmc/Normal", "N").size();
    auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(60)) {
        for (char& byte : payload) byte = static_cast<char>(random());
        int program = pick(3);
        long type = programs[program];
        int id = 0;
        int size = pick(IPC_MESSAGE_DATA_MAX + 1);
        switch (pick(7)) {
        case 0:
            id = -1;
            endMarks++;
            break;
        case 1: {
            // A record of the wrong size, to its own program.
            const IPC_RECORD_SIZE_ENTRY* e = records[static_cast<size_t>(pick(static_cast<int>(records.size())))];
            type = e->id / 1000 * 1000;
            if (type == IPC_MSG_TYPE_KDREPLAY) type = IPC_MSG_TYPE_KDCAPTURE;   // no player runs
            id = e->id;
            while (IpcRecordSizeFits(e->id, size)) size = pick(IPC_MESSAGE_DATA_MAX + 1);   // no form of the id
            if (id / 1000 != type / 1000) id = -1;
            wrongSizes++;
            break;
        }
        case 2:
            id = harmless[program][static_cast<size_t>(pick(static_cast<int>(harmless[program].size())))];
            break;
        case 3:
            id = static_cast<int>(type) + 300 + pick(700);   // no program has ids this high in its thousand
            if (type == IPC_MSG_TYPE_KDMAIN) id = 1222 + pick(778);
            break;
        case 4:
            id = static_cast<int>(random());   // anything at all
            if (id / 1000 == type / 1000) id = -id;
            break;
        case 5: {
            // A record the queue's receivers must drop: its size field or its length lies.
            struct {
                long type;
                char body[IPC_MESSAGE_QUEUE_BODY];
            } raw;
            raw.type = type;
            memcpy(raw.body, payload.data(), sizeof raw.body);
            int32_t lie[2] = {static_cast<int32_t>(type) + 1, pick(2) ? -5 - pick(100) : 801 + pick(100000)};
            memcpy(raw.body, lie, sizeof lie);
            size_t length = pick(2) ? sizeof raw.body : static_cast<size_t>(pick(IPC_MESSAGE_QUEUE_BODY));
            msgsnd(queue, &raw, length, IPC_NOWAIT);
            sent++;
            continue;
        }
        default:
            // The outside types: anything.
            type = 5000 + 1000 * pick(5);
            if (pick(6) == 0) type = IPC_MSG_TYPE_KDREPLAY;
            id = static_cast<int>(random() % 20000) - 5000;
            break;
        }
        sender.Send(type, id, payload.data(), size);
        sent++;
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
        ASSERT_TRUE(kdmain->Running()) << kdmain->Log();
    }
    std::printf("forged records sent: %zu (%zu of a wrong size, %zu with id -1)\n", sent, wrongSizes, endMarks);

    // Still recording, with the same recorder and screen, and nothing reset.
    size_t filesAfter = Recordings("/mnt/mmc/Normal", "N").size();
    EXPECT_GE(filesAfter, filesBefore + 4) << "drive files stopped coming";
    EXPECT_EQ(BoardPid("kdcapture"), recorder) << "the recorder was restarted";
    EXPECT_EQ(BoardPid("kdscreen"), screenPid) << "the screen was restarted";
    std::string log = kdmain->Log();
    for (const char* bad : {"heart beat is stopped", "didn't response", "system reset", "Aborted by signal",
                            "has a picture of 0x0", "ERROR_REPORT"}) {
        EXPECT_EQ(log.find(bad), std::string::npos) << bad;
    }
    EXPECT_NE(log.find("refused: size"), std::string::npos) << "no record size was checked";
    EXPECT_NE(log.find("Record ipc msg : Unknown msg : -1"), std::string::npos);
    std::string journal = board.Journal();
    for (const char* bad : {"reboot:", "power-off:", "watchdog: expired"})
        EXPECT_EQ(journal.find(bad), std::string::npos) << journal;

    EXPECT_EQ(kdmain->Stop(15000), 1);
    // Every recording complete, or repaired from what reached the card.
    for (const std::string& folder : {std::string("/mnt/mmc/Normal"), std::string("/mnt/mmc/Event")}) {
        for (const std::string& name : Unfinished(folder)) {
            std::string output;
            EXPECT_EQ(mediatest::RunTool({mediatest::AvimendPath(), board.Path(folder + "/" + name)}, &output), 0)
                << name << "\n" << output;
        }
        for (const char* letter : {"N", "E"})
            for (const std::string& file : Recordings(folder, letter)) ExpectGood(file);
    }
}

// Ten seconds of records for programs that do not run, with nothing to read
// them: the player (none runs), the outside daemons and a type of no program,
// twenty a second, a queue-full each second. The controller sweeps out the
// player's at once and the others, oldest first, whenever the queue is about
// to fill, and the unit records on with its own records flowing: the screen
// is told the status every second, the recorder's and the screen's heartbeats
// keep reaching the controller through its watchdog's 20 s, and nothing resets.
TEST_F(KdmainRecordsOnBoard, TenSecondsOfRecordsForAbsentProgramsLeaveTheUnitRecording)
{
    ShortFiles();
    FakeScreen();
    StartUnit(false);
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_DRIVE_START, 1, 40000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("\\[IPC\\] KdMain: queue [^\n]*byte limit [0-9]+", 1000))
        << "the queue's byte limit is logged\n" << kdmain->Log();
    int recorder = BoardPid("kdcapture");
    ASSERT_GT(recorder, 0);
    const long absent[] = {IPC_MSG_TYPE_KDREPLAY, IPC_MSG_TYPE_WIFI, IPC_MSG_TYPE_RTEST,   IPC_MSG_TYPE_HTTPD,
                           IPC_MSG_TYPE_STREAMER, IPC_MSG_TYPE_CONNECT, 31337};
    int queue = msgget(12341234, 0);
    ASSERT_GE(queue, 0);
    auto waiting = [&](long type) {
        struct {
            long type;
            char body[IPC_MESSAGE_QUEUE_BODY];
        } record;
        int count = 0;
        for (long i = 0; msgrcv(queue, &record, sizeof record.body, i, MSG_COPY | IPC_NOWAIT | MSG_NOERROR) >= 0; i++)
            count += record.type == type ? 1 : 0;
        return count;
    };

    size_t filesBefore = Recordings("/mnt/mmc/Normal", "N").size();
    size_t statusBefore = screen->Count(IPC_MSG_ID_KDSCREEN_APPUPDATE);
    int sent = 0, refused = 0;
    auto start = Clock::now();
    for (int i = 0; Clock::now() - start < std::chrono::seconds(10); i++) {
        int32_t word = i;
        (screen->Send(absent[i % 7], static_cast<int>(absent[i % 7]) + 1 + i % 20, &word, sizeof word) ? sent
                                                                                                       : refused)++;
        Sleep(50);
    }
    size_t statusDuring = screen->Count(IPC_MSG_ID_KDSCREEN_APPUPDATE) - statusBefore;
    std::printf("records for absent programs: %d queued, %d refused; status records to the screen meanwhile: %zu\n",
                sent, refused, statusDuring);
    EXPECT_GE(statusDuring, 8u) << "the controller's status stopped reaching the screen";
    EXPECT_LE(refused, sent / 10) << "the queue stayed jammed";

    // Nothing for the player stays, and the unit goes on past the watchdog's 20 s.
    EXPECT_TRUE(kdtest::WaitUntil([&] { return waiting(IPC_MSG_TYPE_KDREPLAY) == 0; }))
        << "records for the player stay in the queue";
    EXPECT_TRUE(WaitForRecordings("/mnt/mmc/Normal", "N", filesBefore + 3, 40000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->Running()) << kdmain->Log();
    EXPECT_EQ(BoardPid("kdcapture"), recorder) << "the recorder was restarted";
    std::string log = kdmain->Log();
    const std::string line = "took [0-9]+ records from the queue [^\n]*";
    for (const char* taken : {"\\(of programs not running: [0-9]+ of type 3000[;)]",
                              "[(;] to keep it from filling, oldest first: [0-9]+ of type "})
        EXPECT_TRUE(std::regex_search(log, std::regex(line + taken))) << taken << "\n" << log;
    for (const char* bad : {"heart beat is stopped", "didn't response", "system reset"})
        EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
    // A loaded machine may find the queue full for a moment; a jammed one refuses thousands.
    std::regex refusals("\\[IPC\\] (\\S+): queue refused record [^\n]*, ([0-9]+) in all");
    std::map<std::string, int> refusedInAll;
    for (std::sregex_iterator m(log.begin(), log.end(), refusals), end; m != end; ++m)
        refusedInAll[(*m)[1]] = std::max(refusedInAll[(*m)[1]], std::stoi((*m)[2]));
    for (const auto& program : refusedInAll)
        EXPECT_LE(program.second, 10) << program.first << "'s records were refused";
    std::string journal = board.Journal();
    for (const char* bad : {"reboot:", "power-off:", "watchdog: expired"})
        EXPECT_EQ(journal.find(bad), std::string::npos) << journal;
    EXPECT_EQ(kdmain->Stop(15000), 1);
    ExpectAllGood({"/mnt/mmc/Normal"});
}

// One record longer than any of this system's for an outside peer that
// reads nothing (the Wi-Fi daemon), then a minute of records to it ten a
// second: the queue never fills, the peer's records going oldest first, the
// long one first, whenever it is about to. A jammed queue fills within a few
// seconds and then stops the recorder's heartbeat (20 s) and resets the unit.
TEST_F(KdmainRecordsOnBoard, AnOversizedRecordThenRecordsForAnOutsidePeerNeverFillTheQueue)
{
    ShortFiles();
    FakeScreen();
    StartUnit(false);
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_DRIVE_START, 1, 40000)) << kdmain->Log();
    int recorder = BoardPid("kdcapture");
    ASSERT_GT(recorder, 0);
    int queue = msgget(12341234, 0);
    ASSERT_GE(queue, 0);
    struct msqid_ds state {};
    ASSERT_EQ(msgctl(queue, IPC_STAT, &state), 0);
    const size_t limit = state.msg_qbytes;
    struct {
        long type;
        char body[1000];
    } oversized = {IPC_MSG_TYPE_WIFI, {}};
    ASSERT_EQ(msgsnd(queue, &oversized, sizeof oversized.body, IPC_NOWAIT), 0);

    const auto length = std::chrono::seconds(60);
    size_t filesBefore = Recordings("/mnt/mmc/Normal", "N").size();
    int refused = 0;
    size_t mostInUse = 0;
    size_t fullLooks = 0;
    auto start = Clock::now();
    for (int i = 0; Clock::now() - start < length; i++) {
        if (!screen->SendInt(IPC_MSG_TYPE_WIFI, 5001, i)) refused++;
        if (msgctl(queue, IPC_STAT, &state) < 0) {
            ADD_FAILURE() << "the queue is gone: the controller ended\n" << kdmain->Log();
            break;
        }
        mostInUse = std::max<size_t>(mostInUse, state.msg_cbytes);
        if (state.msg_cbytes + IPC_MESSAGE_QUEUE_BODY > limit) fullLooks++;
        Sleep(100);
    }
    std::printf("records for the Wi-Fi daemon for %lld s: %d refused; at most %zu of %zu bytes in use\n",
                static_cast<long long>(length.count()), refused, mostInUse, limit);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(fullLooks, 0u) << "the queue had no room for another record";
    EXPECT_GT(mostInUse * 100, limit * IPC_SWEEP_FULL_PERCENT / 2) << "the records were not left waiting";

    // The long record is gone; the unit recorded throughout, with nothing reset.
    struct {
        long type;
        char body[8192];
    } look;
    ssize_t size;
    for (long i = 0; (size = msgrcv(queue, &look, sizeof look.body, i, MSG_COPY | IPC_NOWAIT)) >= 0; i++)
        EXPECT_NE(size, static_cast<ssize_t>(sizeof oversized.body)) << "the oversized record stays";
    EXPECT_TRUE(WaitForRecordings("/mnt/mmc/Normal", "N", filesBefore + 2)) << kdmain->Log();
    ASSERT_TRUE(kdmain->Running()) << kdmain->Log();
    EXPECT_EQ(BoardPid("kdcapture"), recorder) << "the recorder was restarted";
    std::string log = kdmain->Log();
    EXPECT_TRUE(std::regex_search(log, std::regex("took [0-9]+ records from the queue \\([^\n]*to keep it from "
                                                  "filling, oldest first: [0-9]+ of type 5000\\)")))
        << log;
    for (const char* bad : {"cannot look into queue", "queue refused record", "heart beat is stopped",
                            "didn't response", "system reset"})
        EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
    std::string journal = board.Journal();
    for (const char* bad : {"reboot:", "power-off:", "watchdog: expired"})
        EXPECT_EQ(journal.find(bad), std::string::npos) << journal;
    EXPECT_EQ(kdmain->Stop(15000), 1);
    ExpectAllGood({"/mnt/mmc/Normal"});
}

// A drive along the sample route into the running unit: the receiver's fix,
// the clock set from it, position and speed in the status record, the speed
// cameras' prompts and popups, a lane-departure warning raised through the
// recorder's analysis (a detection written into the media framework's control
// folder), and the drive's position and speed in the recordings' user data.
TEST_F(KdmainRecordsOnBoard, ADriveAlongTheSampleRouteGivesAFixSpeedCamerasAndAWarning)
{
    ShortFiles();
    SaveSettingValue(65, 1);   // lane departure on, from 60 km/h
    ASSERT_EQ(SettingSave(1), 1);
    FakeScreen();
    StartUnit(true, {"BB_DEBUG_PELORA=3"});
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_DRIVE_START, 1, 40000)) << kdmain->Log();

    std::vector<hw::NmeaSecond> seconds;
    std::string error;
    ASSERT_TRUE(SampleRouteNmea(&seconds, &error)) << error;
    hw::SerialFeed port;
    ASSERT_TRUE(port.Connect(10000)) << "the unit opened no GPS port";
    std::thread drive([&] { hw::PlayNmea(port, seconds, 8.0); });
    // Once the unit runs the lane analysis (at 60 km/h), a detection is raised.
    bool warned = false;
    auto until = Clock::now() + std::chrono::seconds(25);
    while (!warned && Clock::now() < until) {
        if (kdmain->Log().find("IPC_MSG_TYPE_KDCAPTURE - command:4047") != std::string::npos)
            SendMediaSimCommand("lane 1");
        warned = screen->WaitFor(IPC_MSG_ID_KDSCREEN_LDWS_LEFT, 1000);
    }
    drive.join();
    EXPECT_TRUE(warned) << "no lane-departure warning reached the screen";
    ASSERT_TRUE(ScreenTold(IPC_MSG_ID_KDSCREEN_GPS_DISCONNECT, 1, 15000)) << "the silence at the end";
    std::string log = kdmain->Log();

    // The receiver's states and the clock.
    EXPECT_EQ(screen->Count(IPC_MSG_ID_KDSCREEN_GPS_CONNECT), 2u) << "at the start and in the tunnel";
    EXPECT_EQ(screen->Count(IPC_MSG_ID_KDSCREEN_GPS_RECEIVE_OK), 2u);
    EXPECT_EQ(screen->Count(IPC_MSG_ID_KDSCREEN_GPS_TIME_SYNC), 1u);
    EXPECT_NE(log.find("GPS Time Update. GMT:"), std::string::npos) << log;
    EXPECT_NE(board.Journal().find("clock: wall time set to"), std::string::npos) << "the system clock follows GPS";
    EXPECT_TRUE(screen->WaitFor(IPC_MSG_ID_KDSCREEN_LDWS_END)) << "the warning ends after 3 s";

    // Position and speed in the status record while driving north.
    bool driving = false;
    for (const auto& r : screen->Messages()) {
        if (r.message.id != IPC_MSG_ID_KDSCREEN_APPUPDATE || r.message.size < static_cast<int>(sizeof(KDMAIN_INFO)))
            continue;
        KDMAIN_INFO info;
        memcpy(&info, r.message.data, sizeof info);
        if (info.gpsStatus != 2 || info.gpsSpeed != 72.0f) continue;
        driving = true;
        EXPECT_GE(info.gpsLatitude, 3730.0f);
        EXPECT_LE(info.gpsLatitude, 3731.0f);
        EXPECT_GE(info.gpsLongitude, 12700.0f);
        EXPECT_LE(info.gpsLongitude, 12701.0f);
    }
    EXPECT_TRUE(driving) << "no status record with the fix at 72 km/h";

    // The three cameras: their prompts (metres block from 214) and popups.
    std::vector<int> prompts;
    std::regex said("PeLoraPlayWav2?\\. org_id:[0-9]+ => id:([0-9]+)");
    for (auto m = std::sregex_iterator(log.begin(), log.end(), said); m != std::sregex_iterator(); ++m)
        prompts.push_back(std::stoi((*m)[1]));
    EXPECT_EQ(prompts, (std::vector<int>{214, 227, 237, 215, 214, 221, 215, 214, 217, 239, 215}))
        << "fixed 60 km/h, red light, average-speed zone 80 km/h, each with its pass";
    std::vector<SPEEDCAM_INFO_WIRE> shown;
    for (const auto& r : screen->Messages()) {
        if (r.message.id != IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_SHOW || r.message.size != 20) continue;
        SPEEDCAM_INFO_WIRE camera;
        memcpy(&camera, r.message.data, sizeof camera);
        shown.push_back(camera);
    }
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(std::vector<int>({shown[0].type, shown[0].limit, shown[0].speed}), std::vector<int>({0, 60, 72}));
    EXPECT_GE(shown[0].distance, 250);
    EXPECT_LE(shown[0].distance, 300);
    EXPECT_EQ(std::vector<int>({shown[1].type, shown[1].limit}), std::vector<int>({4, 50}));
    EXPECT_EQ(std::vector<int>({shown[2].type, shown[2].limit}), std::vector<int>({3, 80}));
    EXPECT_NEAR(shown[2].speed, 90, 1) << "90 km/h sent in knots, whole km/h read back";
    EXPECT_GE(screen->Count(IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_UPDATE), 10u);
    EXPECT_GE(screen->Count(IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_DISAPPEAR), 3u);
    // The prompt player plays them one after another: the first camera's in the journal.
    EXPECT_TRUE(board.WaitForJournal("sound: play .*/pelora/wav/meters/pass\\.wav", 30000)) << board.Journal();
    std::vector<std::string> played;
    std::regex play("sound: play .*/pelora/wav/meters/([a-z_0-9]+)\\.wav");
    for (const std::string& line : board.JournalLines()) {
        std::smatch m;
        if (std::regex_search(line, m, play)) played.push_back(m[1]);
    }
    ASSERT_GE(played.size(), 4u) << board.Journal();
    EXPECT_EQ(std::vector<std::string>(played.begin(), played.begin() + 4),
              (std::vector<std::string>{"on", "speed_1", "speed_60", "pass"}));

    // The drive's fixes in the user data of the drive recordings: the
    // stream's 72-byte record made from the controller's, with speed (56),
    // latitude as written (60) and the hemispheres (52: bit 0 north, bit 2 east).
    EXPECT_EQ(kdmain->Stop(15000), 1);
    ExpectAllGood({"/mnt/mmc/Normal"});
    int records = 0, moving = 0;
    for (const std::string& file : Recordings("/mnt/mmc/Normal", "N")) {
        for (const mediatest::IndexedChunk& c : mediatest::ReadIndex(board.Path(file))) {
            if (c.fourcc.compare(2, 2, "tx") != 0 || c.size != 72) continue;
            std::vector<uint8_t> data = mediatest::ChunkHead(board.Path(file), c.offset, 72);
            if (data.size() < 72) continue;
            records++;
            float speed, latitude, longitude;
            memcpy(&speed, data.data() + 56, sizeof speed);
            memcpy(&latitude, data.data() + 60, sizeof latitude);
            memcpy(&longitude, data.data() + 64, sizeof longitude);
            if (speed == 72.0f && latitude > 3730.0f && latitude < 3731.0f && longitude >= 12700.0f &&
                longitude < 12701.0f && data[52] == 0x05)
                moving++;
        }
    }
    ASSERT_GT(records, 0) << "no user data in the drive recordings";
    EXPECT_GT(moving, 0) << "no user-data record with the fix at 72 km/h among " << records;
}

// Each start records, the next one repairs what the cut left unfinished, and
// every recording is judged by the repair tool in test mode and by ffprobe.
TEST_F(KdmainPowerCuts, AfterEachOfThreeCutsTheKeptBoardIsLaidOutAgainAndTheUnitRecords)
{
    ShortFiles();
    const std::string port = board.Path("/dev/ttyS4");
    std::vector<std::string> cut;   // the recording each cut left unfinished
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        size_t calls = board.ReadFile("/mediasim/calls.log").size();
        FakeScreen();
        StartUnit(false);
        std::string recording = WaitForRecordingSeconds(calls, 3, 90000);
        ASSERT_FALSE(recording.empty()) << kdmain->Log();
        if (!cut.empty()) {
            std::string repaired = cut.back().substr(0, cut.back().size() - 4) + ".avi";
            EXPECT_TRUE(board.WaitForJournal("run: /mnt/blackbox/bin/avimend .*" + cut.back(), 0)) << board.Journal();
            EXPECT_TRUE(std::filesystem::exists(board.Path(repaired))) << "the cut recording repaired at the next start";
        }
        if (start == 4) break;
        ASSERT_EQ(kdtest::NodeKind(port), "link") << "the GPS port is open";
        CutPower();
        cut.push_back(recording);
        EXPECT_EQ(Unfinished("/mnt/mmc/Normal").size(), 1u) << "the cut leaves its recording unfinished";
        EXPECT_EQ(kdtest::NodeKind(port), "link") << "nothing ran to put the port back";
        std::string output;
        ASSERT_EQ(board.LayOut(&output), 0) << output;
        EXPECT_EQ(kdtest::NodeKind(port), "empty file") << "the layout replaced the port's link";
    }

    // A normal stop puts the port back as laid out.
    EXPECT_EQ(kdmain->Stop(15000), 1) << "ended by SIGTERM through the handler";
    EXPECT_EQ(kdtest::NodeKind(port), "empty file");
    EXPECT_TRUE(Unfinished("/mnt/mmc/Normal").empty()) << "every recording closed or repaired";
    std::vector<std::string> files = mediatest::ListFolder(board.Path("/mnt/mmc/Normal"), ".avi");
    EXPECT_GE(files.size(), 4u) << "a recording of each start";
    for (const std::string& name : files) ExpectGood("/mnt/mmc/Normal/" + name);
}
