// The passcode lock of the live screen: the keypad and its marks, the right
// code opening the question, five wrong codes locking for three minutes with
// the lockout files, and the lockout surviving a restart of kdscreen in drive
// mode, with the code in no log line and in no file but the settings store.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "live_fixture.h"

namespace {

using live_test::DriveInfo;
using live_test::kWallTime;
using live_test::LiveScreen;

// Saved as setting 121 in both parts of the tests, and searched for as text at the end, so the
// regexes there must change with it.
const int kCode = 7391;
const int kDotX[4] = {153, 265, 377, 489};

// The centre of a digit key.
void KeyOf(int digit, int* x, int* y)
{
    // Zero is handled first because it sits after 9 at the end of the second row, where the
    // formula for 6 to 9 would misplace it. Digit 7 gives x = 176 + 112 * 1 = 288, y = 300. There
    // is no range check, so callers pass 0 to 9.
    if (digit == 0) {
        *x = 624;
        *y = 300;
    } else if (digit <= 5) {
        *x = 176 + 112 * (digit - 1);
        *y = 188;
    } else {
        *x = 176 + 112 * (digit - 6);
        *y = 300;
    }
}

// What the one-second popups showed, read while they stand.
std::vector<int> s_popups;
// A file-level pointer because the sleeper is a plain function that receives just an int; SetUp
// points it at the current test's screen.
SDL_Surface* s_screen = nullptr;
void RecordPopup(int)
{
    // The popup covers the place of digit key 1, so this point reads the popup's picture while it
    // stands and 514 once the keypad is back.
    s_popups.push_back(kdscreen_test::MarkAt(s_screen, 123, 135));
}

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps the bytes as they are, and a file that cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Fourteen UTC digits, largest unit first, so two stamps compared as numbers are also in time
// order.
std::string Stamp(time_t t)
{
    struct tm parts;
    gmtime_r(&t, &parts);
    char text[32];
    strftime(text, sizeof(text), "%Y%m%d%H%M%S", &parts);
    return text;
}

class LiveSecret : public LiveScreen {
protected:
    void SetUp() override
    {
        LiveScreen::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone; without this
        // check the lines below would run on a half-made fixture.
        if (IsSkipped() || HasFatalFailure()) return;
        SaveSettingValue(120, 1);
        SaveSettingValue(121, kCode);
        s_screen = Screen();
        s_popups.clear();
        GuiComSetSleeper(RecordPopup);
        // The record of wrong codes goes into this folder. mkdir makes one level, so /mnt/mmc has
        // to exist by now.
        mkdir(gui.board.Path("/mnt/mmc/.CONFIG").c_str(), 0755);
    }
    // Taps one key per character with no check for other characters, so the text must hold digits
    // alone.
    void Digits(const char* code)
    {
        for (const char* c = code; *c; c++) {
            int x, y;
            KeyOf(*c - '0', &x, &y);
            Tap(x, y);
        }
    }
    void Ok() { Tap(540, 402); }
    int Dots()
    {
        int n = 0;
        // Each comparison adds 1 or 0: an entered digit shows picture 532 at its place in the row.
        for (int x : kDotX) n += Mark(x, 55) == 532;
        return n;
    }
    void OpenKeypad()
    {
        Tap(65, 423);
        // A failed ASSERT leaves this helper but not the test that called it, which goes on with
        // its next line.
        ASSERT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SECRET_MODE);
    }
    std::string WaitFile() { return gui.board.ReadFile("/mnt/userdata/secret_wait.txt"); }
};

TEST_F(LiveSecret, KeypadMarksTheDigitsAndTheRightCodeOpensTheQuestion)
{
    Drive();
    EXPECT_EQ(Mark(8, 366), 66) << "the settings key shows the lock";
    OpenKeypad();
    EXPECT_EQ(s_popups, std::vector<int>{540}) << "'enter the passcode' first";
    EXPECT_EQ(Mark(115, 27), 505) << "the entry display";
    EXPECT_EQ(Mark(571, 35), 506) << "CLEAR";
    EXPECT_EQ(Mark(123, 135), 514) << "digit 1";
    EXPECT_EQ(Mark(571, 247), 512) << "digit 0";
    EXPECT_EQ(Mark(403, 359), 509) << "OK waits for four digits";
    EXPECT_EQ(Dots(), 0);
    const char* code = "73915";   // the fifth digit is ignored
    for (int i = 0; i < 5; i++) {
        if (i == 2) Dump("keypad");
        // One digit per call, so that the marks and the OK key can be checked after every tap.
        Digits(std::string(1, code[i]).c_str());
        EXPECT_EQ(Dots(), i < 4 ? i + 1 : 4) << i;
        // OK changes from picture 509 to 508 with the fourth digit, at i = 3, and stays so after
        // the ignored fifth.
        EXPECT_EQ(Mark(403, 359), i >= 3 ? 508 : 509) << i;
    }
    Tap(624, 78);   // CLEAR
    EXPECT_EQ(Dots(), 0);
    EXPECT_EQ(Mark(403, 359), 509);
    Digits("739");
    Ok();
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SECRET_MODE) << "OK with three digits does nothing";
    // Adding just the last digit shows that the early OK kept the three already entered: 739 and 1
    // make the right code.
    Digits("1");
    Ok();
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SETTING_WAIT) << "the right code opens the question";
    EXPECT_EQ(Mark(58, 53), 901);
    EXPECT_EQ(Live()->GetSecretWindow(), nullptr);
}

TEST_F(LiveSecret, FiveWrongCodesLockForThreeMinutesWithTheirFiles)
{
    Drive();
    OpenKeypad();
    // Drops the 540 recorded when the keypad opened, so the list compared below holds the five
    // answers alone.
    s_popups.clear();
    for (int i = 1; i <= 5; i++) {
        Digits("1234");
        Ok();
        // The count runs 1, 2, 3, 4 and is back at 0 after the fifth code, when the lock has taken
        // over.
        EXPECT_EQ(Live()->GetSecretErrorCount(), i < 5 ? i : 0) << i;
        if (i == 3) {
            std::string record = gui.board.ReadFile("/mnt/mmc/.CONFIG/secret_err.txt");
            EXPECT_EQ(record.size(), 128u);
            // The pattern is tied to the start of the record alone; the rest of the 128 bytes is
            // left open.
            EXPECT_TRUE(std::regex_search(record, std::regex("^\\[2026031[45]_[0-9]{6}\\] wrong password 3 times")))
                << record;
        }
        if (i < 5) {
            EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SECRET_MODE) << i;
            EXPECT_EQ(Dots(), 0) << "the entry starts again";
        }
    }
    EXPECT_EQ(s_popups, (std::vector<int>{537, 537, 538, 537, 539})) << "wrong, wrong, three times, wrong, locked";
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
    EXPECT_EQ(Live()->IsSecretLocked(), 1);
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_SECRET_ERROR), 0);
    std::string wait = WaitFile();
    // The size is asserted first because stoll throws on an empty string. Fourteen digits do not
    // fit in 32 bits, hence long long.
    ASSERT_EQ(wait.size(), 14u) << wait;
    long long stored = std::stoll(wait);
    EXPECT_GE(stored, std::stoll(Stamp(kWallTime)));
    // The exact second is unknown, so the stored time is held between the clock's start value and
    // its value now.
    EXPECT_LE(stored, std::stoll(Stamp(BoardWallTime())));
    // Locked: the settings key does nothing.
    s_popups.clear();
    // The same tap that OpenKeypad makes, here expected to leave the step, the window and the
    // popups untouched.
    Tap(65, 423);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
    EXPECT_EQ(Live()->GetSecretWindow(), nullptr);
    EXPECT_TRUE(s_popups.empty());
    // The lockout's end writes the zero time; the keypad opens again.
    Tick(GUI_TIMER_ID_SECRET_ERROR);
    EXPECT_EQ(WaitFile(), "00000000000000");
    EXPECT_EQ(Live()->IsSecretLocked(), 0);
    OpenKeypad();
}

TEST_F(LiveSecret, CancelAndTheTimeOutCloseTheKeypadAndTheCountStartsAgain)
{
    Drive();
    OpenKeypad();
    // Four wrong codes, one short of the lock, so that a count surviving the cancel would show at
    // the next wrong code.
    for (int i = 0; i < 4; i++) {
        Digits("1111");
        Ok();
    }
    ASSERT_EQ(Live()->GetSecretErrorCount(), 4);
    Tap(260, 402);   // CANCEL
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
    EXPECT_EQ(Live()->GetSecretErrorCount(), 0);
    OpenKeypad();
    Digits("1111");
    Ok();
    EXPECT_EQ(Live()->IsSecretLocked(), 0) << "one wrong code after the cancel, not five";
    // The time-out must close the keypad as CANCEL did, this time with one wrong code already
    // counted.
    Tick(GUI_TIMER_ID_SECRET_TIMEOUT);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
    EXPECT_EQ(Live()->GetSecretWindow(), nullptr);
}

TEST_F(LiveSecret, ARestartInDriveModeResumesARecentLockoutOnly)
{
    const std::string now = Stamp(kWallTime);
    // The ages are measured against a lockout of 180 seconds: 170 still holds and 185 has passed.
    // The overlong text starts with a valid 14-digit stamp 60 seconds old, and that part alone
    // decides.
    struct Case {
        std::string text;
        bool park;
        bool locked;
    } cases[] = {
        {Stamp(kWallTime - 60), false, true},
        {Stamp(kWallTime - 170), false, true},
        {Stamp(kWallTime - 185), false, false},
        {Stamp(kWallTime + 30), false, false},             // in the future
        {"20211231235959", false, false},                  // 2021 or earlier
        {"00000000000000", false, false},                  // ended normally
        {"garbage", false, false},
        {Stamp(kWallTime - 60) + "999999999999999999", false, true},   // 32 bytes, no end
        {Stamp(kWallTime - 60), true, false},              // parked: never resumed
    };
    for (const Case& c : cases) {
        // The file has to be in place before Drive or Park, since the start is what reads it.
        ASSERT_TRUE(gui.board.WriteFile("/mnt/userdata/secret_wait.txt", c.text));
        // The clock is set back for each case; otherwise the time spent on earlier cases would age
        // the later stamps, and 170 seconds leaves a margin of just ten.
        ASSERT_EQ(BoardSetWallTime(kWallTime), 1);
        if (c.park)
            Park();
        else
            Drive();
        EXPECT_EQ(Live()->IsSecretLocked(), c.locked ? 1 : 0) << c.text << (c.park ? " parked" : "");
        EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SECRET_ERROR) != 0, c.locked) << c.text;
    }
    (void)now;
}

// kdscreen itself on a board: the lockout made in one run holds in the next,
// and neither run writes the code into its log or a file of its own.
TEST(LiveSecretProgram, TheLockoutSurvivesARestartAndTheCodeStaysOutOfLogsAndFiles)
{
    KD_REQUIRE_PRIVATE_IPC();
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    if (!board.HasProgram("kdscreen")) GTEST_SKIP() << "SKIPPED LOUDLY: kdscreen is not built";
    mkdir(board.Path("/mnt/mmc/.CONFIG").c_str(), 0755);
    SettingSetDebeg(0, "KP4410", "test");
    SaveSettingValue(120, 1);
    SaveSettingValue(121, kCode);
    SaveSettingValue(210, 1);   // no setup question
    // kdscreen runs as a process of its own, so the settings must be in the store before it
    // starts.
    ASSERT_EQ(SettingSave(1), 1);
    kdtest::FakePeer main(1000, "fake kdmain");
    ASSERT_TRUE(main.Ok());
    // The log levels are raised so that the search for the code at the end has detailed logs to
    // look through.
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "BB_DEBUG_RECORDING=4", "BB_DEBUG_GUI=4",
                                          "BB_DEBUG_DRAW=4", "BB_DEBUG_TOUCH=4"};
    auto tap = [&](int x, int y) {
        int32_t at[3] = {x, y, 100};
        main.Send(2000, IPC_MSG_ID_KDSCREEN_MOUSE_DOWN, at, sizeof(at));
        main.Send(2000, IPC_MSG_ID_KDSCREEN_MOUSE_UP, at, sizeof(at));
    };
    std::string logs;
    {
        kdtest::Program screen(board, "kdscreen", {"-sDRIVE"}, env);
        ASSERT_TRUE(screen.Start()) << screen.Error();
        ASSERT_TRUE(screen.WaitForLine("Start - DRIVE", 10000)) << screen.Log();
        tap(65, 423);
        // The digits must wait for the keypad window, or the first taps would reach the live
        // screen instead.
        ASSERT_TRUE(screen.WaitForLine("CWindowBase\\] Secret, ID")) << screen.Log();
        for (int i = 1; i <= 5; i++) {
            // A wrong code that differs from the right one in the last digit alone.
            for (char c : std::string("7390")) {
                int x, y;
                KeyOf(c - '0', &x, &y);
                tap(x, y);
            }
            tap(540, 402);
            // The line reports the count before this attempt, 0 to 4. Waiting for it keeps the
            // next code's taps from running into this check.
            ASSERT_TRUE(screen.WaitForLine("SecretCheck. secretErrCnt:" + std::to_string(i - 1))) << screen.Log();
        }
        // Stopping before the file is written would leave the second run nothing to resume.
        ASSERT_TRUE(screen.WaitForLine("SecretErrorUpdate. write file open")) << screen.Log();
        screen.Stop();
        logs += screen.Log();
    }
    ASSERT_EQ(board.ReadFile("/mnt/userdata/secret_wait.txt").size(), 14u);
    // A restart takes longer than a second (within the lockout's own second
    // nothing is resumed).
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    {
        kdtest::Program screen(board, "kdscreen", {"-sDRIVE"}, env);
        ASSERT_TRUE(screen.Start()) << screen.Error();
        EXPECT_TRUE(screen.WaitForLine("Secret. on:1, lock:1, errCnt:5, elapsed:[0-9]+", 10000)) << screen.Log();
        screen.Stop();
        logs += screen.Log();
    }
    // The word boundaries keep a longer number that happens to contain these digits from failing
    // the test.
    EXPECT_FALSE(std::regex_search(logs, std::regex("\\b7391\\b"))) << "the code in a log line";
    EXPECT_FALSE(std::regex_search(logs, std::regex("\\b7390\\b"))) << "a typed code in a log line";
    // Without this check the two searches above would also pass on a log that recorded no keys at
    // all.
    EXPECT_NE(logs.find("Event : SETTING_SECRET_NUMBER"), std::string::npos) << "the keys were logged, as keys";
    // No file the programs write holds the code (the settings store keeps it,
    // the pictures and programs were laid out before).
    for (const auto& e : std::filesystem::recursive_directory_iterator(board.Root())) {
        if (!e.is_regular_file()) continue;
        std::string path = e.path().string();
        std::string name = e.path().filename().string();
        // rfind with position 0 tests for a prefix, so names that continue after .config.bin are
        // skipped too.
        if (name.rfind(".config.bin", 0) == 0 || path.find("/mnt/blackbox/") != std::string::npos) continue;
        EXPECT_FALSE(std::regex_search(ReadAll(path), std::regex("7391"))) << path;
    }
}

}  // namespace
