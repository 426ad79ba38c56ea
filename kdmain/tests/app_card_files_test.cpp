// The controller's card files: the park-event record byte for byte, the
// setup helper's angle file, factory mode's start-up, the service option
// files, and the speed-camera database install that checks the new one with
// the engine and replaces the old one in one rename.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "app_factory.h"
#include "app_loop_fixture.h"
#include "app_option.h"
#include "app_parkevent.h"
#include "app_speedcam.h"
#include "app_timer.h"
#include "board.h"
#include "audio.h"
#include "battery.h"
#include "gps.h"
#include "hw_sim.h"
#include "lcd.h"
#include "led.h"
#include "log.h"
#include "settings_getters.h"
#include "speaker.h"
#include "temp.h"

namespace fs = std::filesystem;

namespace {

using apptest::AppLoop;

// The file helpers are public because the option table's lambdas call them through a fixture
// pointer from outside the class. Paths are the unit's own; the board maps them to where the test
// keeps its files.
class KdmainCardFiles : public AppLoop {
public:
    // ASSERT_TRUE needs a void function and leaves just this helper when it fails; the calling
    // test goes on.
    void Config(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(board.WriteFile("/mnt/mmc/.CONFIG/" + name, text));
    }
    void CardRoot(const std::string& name, const std::string& text) { ASSERT_TRUE(board.WriteFile("/mnt/mmc/" + name, text)); }
    // gmt.txt over a zone already set, so that a refused line shows as the zone kept.
    static constexpr int kKeptZone = 3600;
    // No accepted line of the option table gives 3600, so a kept zone and an applied one cannot be
    // confused; even +00:00 shows as a change. Accepted offsets become seconds: -03:30 is -(3 *
    // 3600 + 30 * 60) = -12600.
    void Zone(const std::string& text)
    {
        SetNetTimeZoneSettingValue(kKeptZone);
        CardRoot("gmt.txt", text);
    }

protected:
    void SetUp() override
    {
        AppLoop::SetUp();
        fs::create_directories(board.Path("/mnt/mmc/.CONFIG"));
        // Forgets what an earlier test's option check found, so that every test begins as a new
        // run of the controller.
        AppOptionReset();
    }
    // Reads in binary and keeps NUL bytes, which the fixed-size records are filled with. A file
    // that cannot be opened gives an empty string, the same as an empty file.
    std::string Raw(const std::string& path)
    {
        std::ifstream in(board.Path(path), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Fields not named here stay zero.
    static BB_TM Tm(int y, int mo, int d, int h, int mi, int s)
    {
        BB_TM t = {};
        t.year = y;
        t.month = static_cast<uint8_t>(mo);
        t.day = static_cast<uint8_t>(d);
        t.hour = static_cast<uint8_t>(h);
        t.minute = static_cast<uint8_t>(mi);
        t.second = static_cast<uint8_t>(s);
        return t;
    }
};

}  // namespace

// A parking with impacts: the record is exactly the seven lines and NUL fill;
// a second save keeps the first on time; the next start resumes from it.
TEST_F(KdmainCardFiles, ParkEventRecordIsByteExactAfterAParkingWithImpacts)
{
    ASSERT_EQ(BoardSetWallTime(1714564800), 1);   // 2024-05-01 12:00:00 UTC
    // With the zone set to UTC the record's local time equals what gmtime_r gives below; tzset
    // makes the C library take the new value at once.
    setenv("TZ", "UTC", 1);
    tzset();
    appContext.info.recordMode = 1;
    appContext.info.parkOnTime = Tm(2024, 5, 1, 11, 30, 5);
    appContext.parkEventGsensorCount = 3;
    appContext.parkEventMotionCount = 2;
    // The first index is the column and the second the row: [0][0] lands in the first row's first
    // place, [4][1] in the second row's fifth. Together they make 3, matching the impact count.
    appContext.improveEventCount[0][0] = 1;
    appContext.improveEventCount[4][1] = 2;
    // The board's clock runs on from 12:00:00: the save's time is a second of the call.
    time_t before = BoardWallTime();
    // The save lies between two readings of the clock, so the test holds even if a second ticks
    // over during the call.
    Logged([] { AppParkEventSave(); });
    time_t after = BoardWallTime();
    std::string text = Raw(PARK_EVENT_PATH);
    // The record has a fixed size of 256 bytes, whatever the length of its text.
    ASSERT_EQ(text.size(), 256u) << log;
    // The save time starts at byte 24: the on time takes 19 characters and a newline, then "3" and
    // "2" take two bytes each.
    std::string saved = text.substr(24, 19);
    bool inTheCall = false;
    // Formats every second from before to after and accepts a match with one of them, in place of
    // a fixed expected time.
    for (time_t t = before; t <= after; t++) {
        char stamp[32];
        struct tm when;
        gmtime_r(&t, &when);
        strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &when);
        inTheCall = inTheCall || saved == stamp;
    }
    EXPECT_TRUE(inTheCall) << saved << " is no second between " << before << " and " << after;
    // The save time is put in as read, having been checked above, so the other lines can be
    // compared byte for byte.
    std::string expected = "2024/05/01 11:30:05\n3\n2\n" + saved +
                           "\n1 0 0 0 0 0 0 0 0\n0 0 0 0 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_EQ(text.substr(expected.size()), std::string(256 - expected.size(), '\0'));

    // A later on time and higher counts: the second save has to take the counts and leave the on
    // time in the file. The impacts still agree with the table, 2 + 2 = 4.
    appContext.info.parkOnTime = Tm(2024, 5, 1, 11, 59, 0);
    appContext.parkEventGsensorCount = 4;
    appContext.improveEventCount[0][0] = 2;
    Logged([] { AppParkEventSave(); });
    // The first 22 bytes are the on time line of 20 and the new impact count with its newline.
    EXPECT_EQ(Raw(PARK_EVENT_PATH).substr(0, 22), "2024/05/01 11:30:05\n4\n") << "the first on time is kept";

    // Memory still holds the on time 11:59 from the second save, so the minute 30 checked below
    // can only have come from the file.
    EXPECT_EQ(AppParkEventLoad(1), 1);
    EXPECT_EQ(appContext.parkEventGsensorCount, 4);
    EXPECT_EQ(appContext.parkEventMotionCount, 2);
    EXPECT_EQ(appContext.info.parkOnTime.hour, 11);
    EXPECT_EQ(appContext.info.parkOnTime.minute, 30);
    // Ends the park period: the loaded impact count moves to the info record as the number to
    // report, and the file is removed.
    AppParkEventUpdate();
    EXPECT_FALSE(fs::exists(board.Path(PARK_EVENT_PATH))) << "the park period ended";
    EXPECT_EQ(appContext.info.parkGsensorEventNum, 4);
    unsetenv("TZ");
}

// Loads that stop: a file of NUL bytes, a short file; counts corrected to
// the rows; an unparsable time counts as no time.
TEST_F(KdmainCardFiles, ParkEventLoadReadsWithBounds)
{
    // The impacts column is the count after the load. Where the file says 5 but its rows add up to
    // 3, the rows win; a load that stops leaves 0, also after a case that had set the count to 1.
    const struct {
        const char* name;
        std::string text;
        int result;
        int impacts;
        const char* line;
    } cases[] = {
        {"all NUL", std::string(256, '\0'), 0, 0, "Park Event File Motion Num Read Error"},
        {"short", "2024/05/01 10:00:00\n5\n", 0, 0, "Park Event File Motion Num Read Error"},
        {"rows sum to 3", "2024/05/01 10:00:00\n5\n1\n2024/05/01 11:00:00\n1 1 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n",
         1, 3, "Park Event Count Error 5 => 3"},
        {"bad time", "garbage-time-line-longer-than-thirty-characters\n1\n0\nnot a time\n1 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n",
         1, 1, "Park Event Load. G:1, M:0, 0000/00/00"},
        {"long line", std::string(600, '7') + "\n", 0, 0, "Read Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(board.WriteFile(PARK_EVENT_PATH, c.text));
        // -1 is no result the table expects, so a value left unset shows as a failure.
        int result = -1;
        Logged([&] { result = AppParkEventLoad(1); });
        EXPECT_EQ(result, c.result) << log;
        EXPECT_EQ(appContext.parkEventGsensorCount, c.impacts);
        EXPECT_TRUE(InLog(c.line)) << log;
    }
    EXPECT_EQ(AppGetParkDuration(), 0) << "no on time";
}

// The angle file: 16 bytes written once per run; not while the helper runs.
TEST_F(KdmainCardFiles, AngleFileIsWrittenOncePerRun)
{
    // The angle is present and the unit is in parking mode, so the active helper is what holds
    // back the first save.
    appContext.info.setupHelperLastAngle = 37;
    appContext.info.recordMode = 1;
    SetSetuphelperValue(1);
    AppSaveSetupHelperLastAngle();
    EXPECT_FALSE(fs::exists(board.Path(SETUP_HELPER_ANGLE_PATH))) << "the helper is active";
    SetSetuphelperValue(0);
    AppSaveSetupHelperLastAngle();
    // The number is written as text and the rest of the 16 bytes is NUL.
    EXPECT_EQ(Raw(SETUP_HELPER_ANGLE_PATH), std::string("37") + std::string(14, '\0'));
    // A changed angle shows that the second call writes nothing: the file would no longer begin
    // with 37.
    appContext.info.setupHelperLastAngle = -1;
    Logged([] { AppSaveSetupHelperLastAngle(); });
    EXPECT_TRUE(InLog("[SetupHelper] already saved. angle save skip")) << log;
    EXPECT_EQ(Raw(SETUP_HELPER_ANGLE_PATH).substr(0, 2), "37");

    // A new run: the file tells only that an angle was saved before.
    AppOptionReset();
    // The file is found, but its 37 is not taken over. The angle goes from -1 to 0, so the check
    // did write the field.
    Logged([] { AppStartOptionCheck(); });
    EXPECT_EQ(appContext.info.setupHelperLastAngle, 0);
}

// factory.txt: the start-up road enters factory mode, starts the recorder in
// its factory form and shows the factory screen.
TEST_F(KdmainCardFiles, FactoryModeStartUp)
{
    // The file is empty: that it exists is enough.
    Config("factory.txt", "");
    // The speaker has to be there before the audio device, which gets a pointer to it.
    ledDrv = new CLed(DEVICE_ID_LED, "Led Driver");
    speakerDrv = new CSpeaker(DEVICE_ID_SPEAKER, "Speaker Driver");
    // A device made while this is set does not run by itself, so the ring stays in the audio queue
    // where QueueIndexes can see it. The switch is put back at once, as it applies to all devices
    // made after it.
    CDriverBase::SetAllHandStepped(1);
    audioDrv = new CAudio(DEVICE_ID_AUDIO, speakerDrv, "Audio Driver");
    CDriverBase::SetAllHandStepped(0);
    AppStartOptionCheck();
    EXPECT_EQ(appContext.factoryMode, 1);
    EXPECT_EQ(ledDrv->GetStatusMode(), 28);
    EXPECT_EQ(ledDrv->GetSecurityMode(), 3);
    // The unit's record mode follows the ignition as the battery device has
    // decided it (off only after a second of reading off).
    for (bool ignition : {true, false}) {
        SCOPED_TRACE(ignition ? "ignition on" : "ignition off");
        ASSERT_TRUE(hw::SetIgnition(ignition));
        // The same for the battery device: the test drives its cycles and decides what time it
        // sees.
        CBattery::SetHandStepped(1);
        batteryDrv = new CBattery(DEVICE_ID_BATTERY, "Battery Driver", nullptr, nullptr);
        CBattery::SetHandStepped(0);
        batteryDrv->ThreadStart(0);
        batteryDrv->Enable();
        // Two seconds of made-up time in steps of the device's own period, enough to pass the
        // second of reading off without waiting for it.
        for (int64_t now = 0; now < 2000; now += batteryDrv->GetPeriod()) batteryDrv->Cycle(now);
        // The start-up above and the pass before have already queued sounds and sent messages;
        // without clearing, the count of one ring and the last screen message would not belong to
        // this call.
        audioDrv->Clear();
        Drain();
        Logged([] { AppEnterFactoryMode(); });
        // Record mode 0 with the ignition on, 1 for parking with it off.
        EXPECT_EQ(appContext.info.recordMode, ignition ? 0 : 1);
        EXPECT_EQ(appContext.info.recordStatus, 0);
        EXPECT_EQ(appContext.info.sdStatus, 1);
        EXPECT_TRUE(InLog("kdcapture -r2 -c2 -f1 &")) << log;
        int queued[4];
        // The return value is the number of queued sounds; the array has room for more, so a
        // second sound would show.
        ASSERT_EQ(audioDrv->QueueIndexes(queued, 4), 1) << log;
        EXPECT_EQ(queued[0], 55) << "the ring";
        EXPECT_EQ(speakerDrv->GetVolume(), GetSpeakerMaxVolume());
        EXPECT_STREQ(getenv("TSLIB_CALIBFILE"), "/mnt/blackbox/bin/default_pointercal");
        std::vector<int> screen = SentIds(IPC_MSG_TYPE_KDSCREEN);
        // back() on an empty vector is undefined, so the test must stop here if no screen message
        // came.
        ASSERT_FALSE(screen.empty());
        EXPECT_EQ(screen.back(), IPC_MSG_ID_KDSCREEN_SIMPLE_FACTORY);
        // The next pass needs a battery device without this one's ignition state.
        delete batteryDrv;
        batteryDrv = nullptr;
        // Removed so that the second pass has to set the variable itself to meet the check.
        unsetenv("TSLIB_CALIBFILE");
    }
    // Audio goes before the speaker it points to. The globals are then cleared, since the tests
    // share them within one process.
    delete audioDrv;
    delete speakerDrv;
    delete ledDrv;
    audioDrv = nullptr;
    speakerDrv = nullptr;
    ledDrv = nullptr;
}

// Each option file with its effect. Values are applied as given, volume and
// brightness capped at 100; only a test-timer period past the timer's
// milliseconds and a time zone that is none keep the defaults. A test-timer
// period of 0 or below starts no timer.
TEST_F(KdmainCardFiles, EachOptionFileHasItsEffectAndOnlyHarmfulValuesKeepDefaults)
{
    // Each case writes its files with put, runs the start-up check, and looks at the effect with
    // check and at the log for line. Cases whose effect the context does not show have an empty
    // check and rest on the log line alone.
    const struct {
        const char* name;
        std::function<void(KdmainCardFiles*)> put;
        std::function<void()> check;
        const char* line;
    } cases[] = {
        {"autoevent", [](KdmainCardFiles* t) { t->Config("autoevent.txt", "30\n"); },
         [] {
             EXPECT_EQ(appContext.autoEventPeriod, 30);
             EXPECT_EQ(appContext.autoEventKind, 0);
             EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_AUTO_EVENT));
         },
         "Auto Event Generate."},
        {"both auto events: impact only wins", [](KdmainCardFiles* t) {
             // Both files are there together. The result has to be the 40 seconds of the second
             // and its kind, not the 30 of the first.
             t->Config("autoevent.txt", "30\n");
             t->Config("autogsensor.txt", "40\n");
         },
         [] {
             EXPECT_EQ(appContext.autoEventPeriod, 40);
             // 4096 is hexadecimal 1000, the way the log line prints the type.
             EXPECT_EQ(appContext.autoEventKind, 4096);
         },
         "Type:1000, Duration:40"},
        {"autoevent a week", [](KdmainCardFiles* t) { t->Config("autoevent.txt", "604800\n"); },
         [] {
             // A week is 604,800,000 milliseconds, which fits a signed 32-bit number. The year in
             // the next case would be 31,536,000,000 and does not, so there the period stays at
             // its default of 50.
             EXPECT_EQ(appContext.autoEventPeriod, 604800);
             EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_AUTO_EVENT));
         },
         "Auto Event duration changed:604800 sec"},
        {"autoevent a year: past the timer's milliseconds", [](KdmainCardFiles* t) { t->Config("autoevent.txt", "31536000\n"); },
         [] { EXPECT_EQ(appContext.autoEventPeriod, 50); }, "Auto Event duration out of range:31536000"},
        {"autoevent 0: no timer", [](KdmainCardFiles* t) { t->Config("autoevent.txt", "0\n"); },
         [] {
             // Zero is taken over as the period and not replaced by the default of 50; what is
             // left out is the timer.
             EXPECT_EQ(appContext.autoEventPeriod, 0);
             EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_AUTO_EVENT));
         },
         "Auto Event duration 0 sec: no timer"},
        {"impact-only autoevent negative: no timer", [](KdmainCardFiles* t) { t->Config("autogsensor.txt", "-3\n"); },
         [] {
             EXPECT_EQ(appContext.autoEventPeriod, -3);
             // The kind is set even though no timer starts.
             EXPECT_EQ(appContext.autoEventKind, 4096);
             EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_AUTO_EVENT));
         },
         "Auto Event duration -3 sec: no timer"},
        {"random range below a second: no timer", [](KdmainCardFiles* t) { t->Config("randomevent.txt", "-5\n0\n"); },
         [] {
             // A maximum of 0 is above the minimum of -5, so the range is accepted as a pair. The
             // timer is refused because the values lie below one second.
             EXPECT_EQ(appContext.randomEventMin, -5);
             EXPECT_EQ(appContext.randomEventMax, 0);
             EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_RANDOM_EVENT));
         },
         "sec: no timer"},
        {"touch and park changes of 0: no timers", [](KdmainCardFiles* t) {
             t->Config("autotouch.txt", "0\n100\n200\n");
             t->Config("autopark.txt", "0\n");
         },
         [] {
             EXPECT_EQ(appContext.autoTouchPeriod, 0);
             // The touch position is read from the following lines even when the period is 0.
             EXPECT_EQ(appContext.autoTouchX, 100);
             EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_AUTO_TOUCH));
             EXPECT_EQ(appContext.autoParkPeriod, 0);
             EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_AUTO_PARK));
         },
         "Auto Park Change duration 0 sec: no timer"},
        {"recorder test timers below a second: none, still the test mode", [](KdmainCardFiles* t) {
             t->Config("autostartstop.txt", "20\n0\n");
             t->Config("autorestart.txt", "-1\n");
         },
         [] {
             // The second line, the on time, is 0 while the off time is a usable 20; one bad half
             // is enough to start no timer.
             EXPECT_EQ(appContext.autoStartStopOnTime, 0);
             EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_AUTO_STARTSTOP));
             EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_AUTO_RESTART));
             // The files alone switch on the encoder test mode, independent of the timers.
             EXPECT_EQ(appContext.encoderTestMode, 1);
         },
         "Auto Record restart start duration -1 sec: no timer"},
        {"restart test every two days", [](KdmainCardFiles* t) { t->Config("autorestart.txt", "172800\n"); }, [] {},
         "Auto Record restart Generate. /mnt/mmc/.CONFIG/autorestart.txt, Sduration:172800"},
        {"random range not above its minimum", [](KdmainCardFiles* t) { t->Config("randomevent.txt", "30\n30\n"); },
         [] {
             // The maximum must be greater than the minimum: with 30 and 30 both values go back to
             // the defaults 10 and 50, not just one of them.
             EXPECT_EQ(appContext.randomEventMin, 10);
             EXPECT_EQ(appContext.randomEventMax, 50);
         },
         "Random Event Generate."},
        {"startstop with one line", [](KdmainCardFiles* t) { t->Config("autostartstop.txt", "20\n"); },
         [] {
             // A missing second line leaves the on time at its default of 90, while the off time
             // from the first line is used.
             EXPECT_EQ(appContext.autoStartStopOffTime, 20);
             EXPECT_EQ(appContext.autoStartStopOnTime, 90);
             EXPECT_EQ(appContext.encoderTestMode, 1);
         },
         " Encoder Test Mode(1). Ignore encoder error. "},
        {"park", [](KdmainCardFiles* t) { t->Config("park.txt", ""); },
         [] {
             EXPECT_EQ(appContext.forcedPark, 1);
             // The case starts in record mode 0, so the 1 comes from park.txt.
             EXPECT_EQ(appContext.info.recordMode, 1);
         },
         "Forced Park Recording.(1)"},
        {"park time-out", [](KdmainCardFiles* t) { t->Config("parktimeout.txt", "90\n"); },
         [] { EXPECT_EQ(appContext.parkTimeoutOverride, 90000); }, "park timeout duration :90000 msec"},
        {"park time-out of two days", [](KdmainCardFiles* t) { t->Config("parktimeout.txt", "172800\n"); },
         [] { EXPECT_EQ(appContext.parkTimeoutOverride, 172800000); }, "park timeout duration :172800000 msec"},
        {"park time-out negative: none", [](KdmainCardFiles* t) { t->Config("parktimeout.txt", "-5\n"); },
         [] { EXPECT_EQ(appContext.parkTimeoutOverride, -5000); }, "park timeout duration :-5000 msec"},
        {"adas test timers as given", [](KdmainCardFiles* t) { t->Config("autoadas.txt", "172800\n-1\n"); },
         [] {
             // Seconds in the file become milliseconds in the context: 172800 gives 172,800,000
             // and -1 gives -1000. The first line belongs to the lane timer, the second to
             // stop-and-go, and each starts or stays off by its own value.
             EXPECT_EQ(appContext.autoLdwsPeriod, 172800000);
             EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_AUTO_LDWS));
             EXPECT_EQ(appContext.autoStopGoPeriod, -1000);
             EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_AUTO_STOP_GO));
         },
         "auto adas ldws duration :172800000 msec"},
        {"volume 0 mutes", [](KdmainCardFiles* t) { t->Config("volume.txt", "0\n"); },
         [] {
             EXPECT_EQ(speakerVolumeOverride, 0);
             EXPECT_EQ(speakerDrv->GetMute(), 1);
             EXPECT_EQ(speakerDrv->GetVolume(), 0);
         },
         "Speaker Volume Set:0"},
        {"volume 150 unmutes and sets 100", [](KdmainCardFiles* t) {
             t->Config("volume.txt", "150\n");
             // Muted beforehand, so that the check sees the option undo it. This works because put
             // runs after the loop has set the volume.
             speakerDrv->Mute();
         },
         [] {
             // The cap applies to the stored override as well as to the speaker.
             EXPECT_EQ(speakerVolumeOverride, 100);
             EXPECT_EQ(speakerDrv->GetMute(), 0);
             EXPECT_EQ(speakerDrv->GetVolume(), 100);
         },
         "Speaker Volume Set:100"},
        {"volume negative mutes and is passed on", [](KdmainCardFiles* t) { t->Config("volume.txt", "-3\n"); },
         [] {
             // There is a cap at the top but none at the bottom: -3 mutes like 0 and is still
             // handed on as it is.
             EXPECT_EQ(speakerVolumeOverride, -3);
             EXPECT_EQ(speakerDrv->GetMute(), 1);
             EXPECT_EQ(speakerDrv->GetVolume(), -3);
         },
         "Speaker Volume Set:-3"},
        {"brightness", [](KdmainCardFiles* t) { t->Config("brightness.txt", "60\n"); },
         [] { EXPECT_EQ(lcdDrv->GetBrightness(), 60); }, "LCD Brightness Set:60"},
        {"brightness 101 becomes 100", [](KdmainCardFiles* t) { t->Config("brightness.txt", "101\n"); },
         [] { EXPECT_EQ(lcdDrv->GetBrightness(), 100); }, "LCD Brightness Set:100"},
        {"lcd on", [](KdmainCardFiles* t) { t->Config("lcdon.txt", ""); },
         [] {
             // The flag is kept twice, in the controller's context and in the info record, and
             // both must follow the file.
             EXPECT_EQ(appContext.lcdAlwaysOn, 1);
             EXPECT_EQ(appContext.info.lcdAlwaysOn, 1);
         },
         "LCD always on(1)."},
        {"event disable", [](KdmainCardFiles* t) { t->Config("event_disable.txt", ""); },
         [] { EXPECT_EQ(appContext.eventProtectTest, 1); }, "Gsensor & Motion Event are disable(1)."},
        {"temperature display and sensitivity", [](KdmainCardFiles* t) {
             // Three files in one case: their effects must not exclude one another.
             t->Config("tempon.txt", "");
             t->Config("gps_sense.txt", "");
             t->Config("sys_info.txt", "");
         },
         [] {
             EXPECT_EQ(appContext.info.tempDisplay, 1);
             EXPECT_EQ(appContext.info.gpsSenseShow, 1);
             EXPECT_EQ(appContext.info.sysInfoShow, 1);
             EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_GPS_SENSE));
         },
         "GPS Sensitivity(1)"},
        {"temperatures in order", [](KdmainCardFiles* t) { t->Config("tempset.txt", "55\n95\n80\n75\n70\n90\n"); },
         [] { EXPECT_EQ(tempDrv->GetPowerOffTemp(), 95); }, "Temp Set - lcdOffTemp:90"},
        {"temperatures: power back on above power off", [](KdmainCardFiles* t) { t->Config("tempset.txt", "99\n90\n"); },
         [] { EXPECT_EQ(tempDrv->GetPowerOffTemp(), 90); }, "powerOn:99, powerOff:90, lcdOn:80, lcdOff:85, clockDown:80, clockUp:75"},
        {"temperatures: display off above power off",
         [](KdmainCardFiles* t) { t->Config("tempset.txt", "60\n97\n80\n75\n70\n99\n"); },
         [] { EXPECT_EQ(tempDrv->GetPowerOffTemp(), 97); }, "powerOn:60, powerOff:97, lcdOn:70, lcdOff:99, clockDown:80, clockUp:75"},
        {"audio test volume as given", [](KdmainCardFiles* t) { t->Config("audio_test.txt", "150\n"); }, [] {},
         "Audio File Test. volume:150"},
        {"timeset before 2022", [](KdmainCardFiles* t) { t->Config("timeset.txt", "2021-12-31 23:59:59\n"); },
         [] {}, "Timeset invalid time. 2021/12/31-23:59:59"},
        {"timeset garbage", [](KdmainCardFiles* t) { t->Config("timeset.txt", "tomorrow\n"); }, [] {},
         "Timeset parsing error. time:tomorrow"},
        {"bootcount", [](KdmainCardFiles* t) { t->Config("bootcount.txt", ""); },
         [] { EXPECT_EQ(appContext.info.bootCountEnable, 1); }, "Boot Count On(1)."},
        {"one-shot format request", [](KdmainCardFiles* t) { t->Config("format.txt", ""); }, [] {},
         "format.txt file delete success."},
        {"recording-change script with one step", [](KdmainCardFiles* t) { t->Config("autorecchange.txt", "INF\n10\n"); },
         [] {}, "AUTO-REC-CHANGE : Auto Record Change Started."},
        {"gmt +09:00", [](KdmainCardFiles* t) { t->CardRoot("gmt.txt", "+09:00\n"); },
         [] { EXPECT_EQ(GetNetTimeZoneSettingValue(), 32400); }, "Read GMT Time:+09:00, +32400(9:0)"},
        {"gmt -03:30", [](KdmainCardFiles* t) { t->CardRoot("gmt.txt", "-03:30\n"); },
         [] { EXPECT_EQ(GetNetTimeZoneSettingValue(), -12600); }, "Read GMT Time:-03:30, -12600(3:30)"},
        {"gmt +00:00 is UTC", [](KdmainCardFiles* t) { t->Zone("+00:00\n"); },
         [] { EXPECT_EQ(GetNetTimeZoneSettingValue(), 0); }, "Read GMT Time:+00:00, +0(0:0)"},
        {"gmt +14:00, the last zone east", [](KdmainCardFiles* t) { t->Zone("+14:00\n"); },
         [] { EXPECT_EQ(GetNetTimeZoneSettingValue(), 50400); }, "Read GMT Time:+14:00, +50400(14:0)"},
        {"gmt -12:00, the last zone west", [](KdmainCardFiles* t) { t->Zone("-12:00\n"); },
         [] { EXPECT_EQ(GetNetTimeZoneSettingValue(), -43200); }, "Read GMT Time:-12:00, -43200(12:0)"},
        {"gmt +15:00 keeps the zone", [](KdmainCardFiles* t) { t->Zone("+15:00\n"); },
         [] { EXPECT_EQ(GetNetTimeZoneSettingValue(), kKeptZone); }, "Read GMT Time out of range:+15:0"},
        {"gmt -13:00 keeps the zone", [](KdmainCardFiles* t) { t->Zone("-13:00\n"); },
         [] { EXPECT_EQ(GetNetTimeZoneSettingValue(), kKeptZone); }, "Read GMT Time out of range:-13:0"},
        {"gmt +14:30 keeps the zone", [](KdmainCardFiles* t) { t->Zone("+14:30\n"); },
         [] { EXPECT_EQ(GetNetTimeZoneSettingValue(), kKeptZone); }, "Read GMT Time out of range:+14:30"},
        {"gmt +09:75 keeps the zone", [](KdmainCardFiles* t) { t->Zone("+09:75\n"); },
         [] { EXPECT_EQ(GetNetTimeZoneSettingValue(), kKeptZone); }, "Read GMT Time out of range:+9:75"},
    };
    speakerDrv = new CSpeaker(DEVICE_ID_SPEAKER, "Speaker Driver");
    lcdDrv = new CLcd(DEVICE_ID_LCD, "Lcd Driver");
    // Set around the temperature device alone, so that it does not run by itself and change
    // anything while the cases are compared.
    CDriverBase::SetAllHandStepped(1);
    tempDrv = new CTemp(DEVICE_ID_TEMP, "Temp Driver", nullptr, nullptr, nullptr);
    CDriverBase::SetAllHandStepped(0);
    // Thresholds no file and no default has: a file that keeps the defaults must put them back.
    const TEMP_INFO before = {50, 77, 70, 72, 70, 65, 1000, 1000, 1000};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the last case's files; otherwise options would add up from case to case.
        fs::remove_all(board.Path("/mnt/mmc/.CONFIG"));
        fs::create_directories(board.Path("/mnt/mmc/.CONFIG"));
        // gmt.txt lies in the card's root and is not covered by clearing the folder above.
        fs::remove(board.Path("/mnt/mmc/gmt.txt"));
        MakeDefaultSetting();
        // A timer left from an earlier case would make IsTimerStart true where the case expects
        // none.
        KillAllTimer();
        AppOptionReset();
        // The park case leaves the record mode at 1.
        appContext.info.recordMode = 0;
        // Start values that none of the volume and brightness cases expects, so a match means the
        // file was applied.
        speakerDrv->SetVolume(50);
        lcdDrv->SetBrightness(0);
        // The six lines of tempset.txt are power on, power off, clock down, clock up, display on
        // and display off. Values out of order are passed on as given, and a short file leaves the
        // remaining lines at their defaults: "99, 90" still gives display 80 and 85.
        tempDrv->SetOperationTemp(before);
        // Has to come after the resets, since some cases prepare more than files: a muted speaker
        // or a zone already set.
        c.put(this);
        Logged([] { AppStartOptionCheck(); });
        c.check();
        EXPECT_TRUE(InLog(c.line)) << log;
    }
    EXPECT_FALSE(fs::exists(board.Path("/mnt/mmc/.CONFIG/timeset.txt"))) << "the one-shot file stays";
    delete speakerDrv;
    delete lcdDrv;
    delete tempDrv;
    speakerDrv = nullptr;
    lcdDrv = nullptr;
    tempDrv = nullptr;
}

// The recorder's script: names of 8 characters or more fill their field, the
// seconds follow; only the newline is cut.
TEST_F(KdmainCardFiles, RecordingChangeScriptGoesToTheRecorder)
{
    // Pairs of lines, a name and its seconds. The second name is longer than its field, and the
    // last step has 0 seconds.
    Config("autorecchange.txt", "INF\n30\nPARKING_LONG\n15\nMOT\n0\n");
    // Leaves the channel empty, so the one message counted below is the script.
    Drain();
    Logged([] { AppStartOptionCheck(); });
    std::vector<IPC_MESSAGE> sent = Sent(IPC_MSG_TYPE_KDCAPTURE);
    ASSERT_EQ(sent.size(), 1u) << log;
    EXPECT_EQ(sent[0].id, IPC_MSG_ID_KDCAPTURE_TEST_REC_CHANGE);
    ASSERT_EQ(sent[0].size, 128);
    int32_t count;
    memcpy(&count, sent[0].data, 4);
    // All three steps are counted, including the one with 0 seconds.
    EXPECT_EQ(count, 3);
    // The steps start at byte 8 and take 12 bytes each: 8 for the name and 4 for the seconds. A
    // short name is filled up with NUL.
    EXPECT_EQ(std::string(sent[0].data + 8, 8), std::string("INF\0\0\0\0\0", 8));
    // The second step starts at 8 + 12 = 20. Its name fills all 8 bytes with no NUL behind it, so
    // a reader must not treat the field as a C string.
    EXPECT_EQ(std::string(sent[0].data + 20, 8), "PARKING_");
    uint32_t seconds;
    // Directly after the second name, at 20 + 8 = 28. memcpy avoids any demand on the buffer's
    // alignment.
    memcpy(&seconds, sent[0].data + 28, 4);
    EXPECT_EQ(seconds, 15u);
    EXPECT_TRUE(InLog("AUTO-REC-CHANGE [1] PARKING_ : 15 sec")) << log;
    EXPECT_FALSE(InLog("AUTO-REC-CHANGE [2]")) << "logging stops at the first zero";
}

namespace {

// Ends the process in the middle of the copy once 65536 bytes are through, as a power cut would.
// _exit runs no destructors or exit handlers that could tidy up, and the code 9 tells this end
// from a normal one.
void CutAfterFirstChunk(int64_t copied)
{
    if (copied >= 65536) _exit(9);
}

// A camera database the engine opens: its version and `cameras` lines.
std::string CameraDb(int version, int cameras)
{
    std::string text = "KDSPEEDCAM 1\ncode KR\nversion " + std::to_string(version) + "\nspeed_unit 0\n";
    char line[64];
    for (int i = 0; i < cameras; i++) {
        // The step of 0.00001 degrees survives the six decimals, so no two cameras have the same
        // position.
        snprintf(line, sizeof(line), "%.6f 127.000000 0 60 -1\n", 37.0 + i * 0.00001);
        text += line;
    }
    return text;
}

// What the engine of the GPS device made again by the install opened.
std::string OpenedVersion()
{
    // "none" covers both no device and a device without an open database.
    if (gpsDrv == nullptr || gpsDrv->PeloraIsOpen() != 1) return "none";
    char version[12];
    gpsDrv->PeloraDBVersion(version);
    // strnlen keeps the read inside the buffer should the version fill all 12 bytes.
    return std::string(version, strnlen(version, sizeof(version)));
}

// The install also enters the new device in the driver list, so that slot must be cleared too or
// it would point at freed memory.
void DeleteGps()
{
    delete gpsDrv;
    gpsDrv = nullptr;
    driverDrvList[DEVICE_ID_GPS] = nullptr;
}

}  // namespace

// The new database replaces the old one in one rename; an install cut
// half-way leaves the old one whole and the card's copy in place.
TEST_F(KdmainCardFiles, DatabaseInstallReplacesTheOldOneAtomically)
{
    const std::string oldDb = CameraDb(1, 100);
    const std::string newDb = CameraDb(2, 12000);
    // The copy has to be longer than two chunks, so that the cut after the first one really falls
    // inside it.
    ASSERT_GT(newDb.size(), 65536u * 2);
    ASSERT_TRUE(board.WriteFile("/mnt/userdata/speedcam_e.bin", oldDb));
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/speedcam_x.bin", newDb));

    // The child gets a copy of unwritten stdio buffers; flushing first keeps that output from
    // appearing twice.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // The hook is set in the child process alone, so the parent's install further down runs
        // through uncut.
        AppSpeedCamSetCopyHook(CutAfterFirstChunk);
        AppPeloraDBFileCheck();
        // Reached only if the hook did not end the child; the parent then sees 0 in place of 9 and
        // reports that nothing was cut.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9) << "the install was not cut";
    EXPECT_EQ(Raw("/mnt/userdata/speedcam_e.bin"), oldDb) << "the old database is damaged";
    EXPECT_TRUE(fs::exists(board.Path("/mnt/mmc/speedcam_x.bin")));

    int installed = 0;
    // The same install again, now on whatever the cut one left in the unit's folder: it has to
    // succeed without any cleaning up by the test.
    Logged([&] { installed = AppPeloraDBFileCheck(); });
    EXPECT_EQ(installed, 1) << log;
    EXPECT_EQ(Raw("/mnt/userdata/speedcam_e.bin"), newDb) << log;
    // The copy is made under this name and takes the real one by the rename, so nothing of it may
    // remain.
    EXPECT_FALSE(fs::exists(board.Path("/mnt/userdata/speedcam_e.bin.tmp")));
    EXPECT_FALSE(fs::exists(board.Path("/mnt/mmc/speedcam_x.bin"))) << "the card copy stays";
    EXPECT_NE(gpsDrv, nullptr) << "the GPS device was not made again";
    EXPECT_EQ(driverDrvList[DEVICE_ID_GPS], gpsDrv);
    // Version 2 shows that the new device opened the new file; that the bytes were replaced would
    // not prove it.
    EXPECT_EQ(OpenedVersion(), "2") << log;
    EXPECT_TRUE(InLog("[PELORA] New DB Found. End.")) << log;
    DeleteGps();
}

// A card file the engine refuses, as the new database or as the keep file:
// nothing is deleted anywhere, and the installed database stays and opens.
TEST_F(KdmainCardFiles, DatabaseTheEngineRefusesLeavesTheInstalledOneOpening)
{
    std::string random(1 << 20, '\0');
    // A fixed seed gives the same megabyte in every run, so a failure can be repeated.
    std::mt19937 generator(29);
    for (char& c : random) c = static_cast<char>(generator());
    // One case each for a binary file, a database with one bad line, and an empty file. In the
    // second, four header lines and five cameras come first, so the bad line is number 10; its
    // type 9 is out of range.
    const struct {
        const char* name;
        std::string text;
        const char* said;
    } cases[] = {
        {"speedcam_x.bin", random, "line 1: not text"},
        {"speedcam_keep.bin", CameraDb(3, 5) + "37.5 127.0 9 60 0\n", "line 10: type must be 0-6"},
        {"speedcam_a.bin", "", "empty file"},
    };
    const std::string installedDb = CameraDb(1, 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for every case, so damage done in one does not carry over to the next.
        ASSERT_TRUE(board.WriteFile("/mnt/userdata/speedcam_e.bin", installedDb));
        ASSERT_TRUE(board.WriteFile("/mnt/userdata/speedcam_update.txt", "202405"));
        ASSERT_TRUE(board.WriteFile("/mnt/mmc/" + std::string(c.name), c.text));
        // A good install would delete this file along with the other speedcam files, so its
        // survival shows that the deleting did not start.
        ASSERT_TRUE(board.WriteFile("/mnt/mmc/speedcam.ini", "first engine"));
        // The engine's reason comes on stderr and not in the controller's log, so it is captured
        // separately.
        testing::internal::CaptureStderr();
        Logged([] { AppPeloraDBFileCheck(); });
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_TRUE(InLog("[PELORA] New DB is not a camera database(2) - /mnt/mmc/" + std::string(c.name))) << log;
        EXPECT_EQ(Raw("/mnt/userdata/speedcam_e.bin"), installedDb);
        EXPECT_FALSE(fs::exists(board.Path("/mnt/userdata/speedcam_e.bin.tmp")));
        EXPECT_EQ(Raw("/mnt/userdata/speedcam_update.txt"), "202405");
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print up to a megabyte of random
        // bytes on a failure.
        EXPECT_TRUE(Raw("/mnt/mmc/" + std::string(c.name)) == c.text) << "the card's file went or changed";
        EXPECT_TRUE(fs::exists(board.Path("/mnt/mmc/speedcam.ini")));
        // Even a refused file leads to a GPS device made again, and it must have opened the
        // installed version 1.
        EXPECT_EQ(OpenedVersion(), "1") << log;
        EXPECT_FALSE(InLog("PeLoraPlayWav")) << "an update announced";
        // The next case has to find its own file as the sole candidate.
        fs::remove(board.Path("/mnt/mmc/" + std::string(c.name)));
        DeleteGps();
    }
}

// Which card files count as a new database, and what a good install deletes:
// every other "speedcam*.*" of the unit's folder, and of the card unless the
// keep file was used.
TEST_F(KdmainCardFiles, DatabaseCandidatesOnTheCard)
{
    const std::vector<std::string> unitOthers = {"speedcam_old.bin", "speedcam_update.txt", "speedcam.dat"};
    const struct {
        // Two candidates at once, here in different case, install nothing, and speedcam_k.bin is
        // no candidate. Beside speedcam_e.bin it does not count either and is deleted with the
        // rest; the upper-case name and the one without a dot stay. With the keep file, the other
        // candidate is neither used nor deleted.
        std::vector<std::string> files;
        int installed;
        std::vector<std::string> left;
    } cases[] = {
        {{"speedcam_a.bin", "SPEEDCAM_B.BIN"}, 0, {"speedcam_a.bin", "SPEEDCAM_B.BIN"}},
        {{"speedcam_k.bin"}, 0, {"speedcam_k.bin"}},
        {{"speedcam_e.bin", "speedcam_k.bin", "speedcam.ini", "speedcam-notes.txt", "SPEEDCAM.TXT", "speedcam"},
         1, {"SPEEDCAM.TXT", "speedcam"}},
        {{"speedcam_keep.bin", "speedcam_a.bin"}, 1, {"speedcam_keep.bin", "speedcam_a.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files[0]);
        // Version 1 in the unit and 2 on the card, so the opened version tells whether an install
        // took place.
        ASSERT_TRUE(board.WriteFile("/mnt/userdata/speedcam_e.bin", CameraDb(1, 10)));
        for (const auto& f : unitOthers) ASSERT_TRUE(board.WriteFile("/mnt/userdata/" + f, f));
        for (const auto& f : c.files) ASSERT_TRUE(board.WriteFile("/mnt/mmc/" + f, CameraDb(2, 10)));
        Logged([] { AppPeloraDBFileCheck(); });
        EXPECT_EQ(OpenedVersion(), c.installed ? "2" : "none") << "no install leaves the GPS device alone\n" << log;
        // The unit's other speedcam files go exactly when an install succeeded.
        for (const auto& f : unitOthers) EXPECT_EQ(fs::exists(board.Path("/mnt/userdata/" + f)), !c.installed) << f;
        // A file of the same folder outside the name pattern, which the deleting must leave alone.
        EXPECT_TRUE(fs::exists(board.Path("/mnt/userdata/pointercal")));
        for (const auto& f : c.files) {
            bool left = std::find(c.left.begin(), c.left.end(), f) != c.left.end();
            EXPECT_EQ(fs::exists(board.Path("/mnt/mmc/" + f)), left) << f;
            // Removes what was meant to stay, or it would count as a candidate in the next case.
            fs::remove(board.Path("/mnt/mmc/" + f));
        }
        // Without this the next case could read the version from this one's device and not see
        // "none".
        DeleteGps();
    }
}

// The recording-folder scan: the size of the first recording of a folder,
// whatever subfolders and other files stand beside it.
TEST_F(KdmainCardFiles, FolderScanFindsTheFirstRecordingsSize)
{
    // Type 1 looks in Normal and type 2 in Event; type 5 finds nothing even though a recording is
    // there. The folder named sub.avi checks that a fitting name alone does not make a recording.
    const struct {
        const char* name;
        int type;
        std::vector<std::pair<std::string, size_t>> files;   // a size of 0 makes a folder
        int found;
        int64_t size;
    } cases[] = {
        {"no folder", 1, {}, 0, 0},
        {"type out of range", 5, {{"/mnt/mmc/Normal/a_N.avi", 10}}, 0, 0},
        {"a subfolder and a note only", 1, {{"/mnt/mmc/Normal/sub.avi", 0}, {"/mnt/mmc/Normal/note.txt", 7}}, 0, 0},
        {"a recording beside them", 1, {{"/mnt/mmc/Normal/sub.avi", 0}, {"/mnt/mmc/Normal/x_N.avi", 1234}}, 1, 1234},
        {"a reserve file", 2, {{"/mnt/mmc/Event/reserve.SYS", 4321}, {"/mnt/mmc/Event/x.sys", 9}}, 1, 4321},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* folder : {"/mnt/mmc/Normal", "/mnt/mmc/Event"}) fs::remove_all(board.Path(folder));
        for (const auto& f : c.files) {
            // A size of 0 asks for a directory, so an empty recording cannot be expressed in this
            // table.
            if (f.second == 0) {
                fs::create_directories(board.Path(f.first));
            } else {
                // CardRoot puts the card's path in front again, so it is cut off here.
                CardRoot(f.first.substr(strlen("/mnt/mmc/")), std::string(f.second, 'r'));
            }
        }
        // Starts at -1 to show that a scan without a result still writes 0.
        int64_t size = -1;
        EXPECT_EQ(AppFolderScan(0, c.type, &size), c.found);
        EXPECT_EQ(size, c.size);
    }
}

// The card's log markers open the log device's text logs; a second check in
// the same run opens again what the first found, and no marker put on the
// card since.
TEST_F(KdmainCardFiles, LogMarkersOpenTheirLogs)
{
    const struct {
        std::vector<std::string> markers;
        int gps, voltage, temperature, gsensor, boot;
    } cases[] = {
        {{}, 0, 0, 0, 0, 0},
        {{"gpslog.txt"}, 1, 0, 0, 0, 0},
        {{"voltagelog.txt", "templog.txt"}, 0, 1, 1, 0, 0},
        {{"gsensorlog.txt", "bootlog.txt"}, 0, 0, 0, 1, 1},
    };
    // The log device is made without running by itself, so its state changes through the calls
    // below alone.
    CDriverBase::SetAllHandStepped(1);
    logDrv = new CLog(DEVICE_ID_LOG, "Log Driver", nullptr, nullptr);
    CDriverBase::SetAllHandStepped(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markers.empty() ? "none" : c.markers[0]);
        fs::remove_all(board.Path("/mnt/mmc/.CONFIG"));
        fs::create_directories(board.Path("/mnt/mmc/.CONFIG"));
        for (const std::string& m : c.markers) Config(m, "");
        // Forgets the markers found in the case before; without it the first check would return 1
        // and open the old set.
        AppLogOptionClear();
        // Takes the four switches in the order of the table's columns. Boot is read separately,
        // after the first check only.
        auto open = [] {
            return std::vector<int>{logDrv->IsGpsEnable(), logDrv->IsVoltageEnable(), logDrv->IsTemperatureEnable(),
                                    logDrv->IsGSensorEnable()};
        };
        int first = -1, again = -1, boot = -1, closed = -1;
        std::vector<int> opened, reopened;
        Logged([&] {
            first = AppLogOptionCheck();
            // The states are read inside the logged block because the close that follows resets
            // them.
            opened = open();
            boot = logDrv->IsBootEnable();
            AppLogOptionClose(1, 1);
            closed = logDrv->IsLogEnable();
            // Put on the card after the first check. In the cases without a GPS marker the second
            // check must still leave the GPS log closed.
            board.WriteFile("/mnt/mmc/.CONFIG/gpslog.txt", "");
            again = AppLogOptionCheck();
            reopened = open();
            // Closes the logs before the next case removes the marker folder and starts over.
            AppLogOptionClose(1, 1);
        });
        std::vector<int> expected = {c.gps, c.voltage, c.temperature, c.gsensor};
        EXPECT_EQ(first, 0) << log;
        EXPECT_EQ(opened, expected) << log;
        EXPECT_EQ(boot, c.boot);
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(again, 1) << "already checked";
        EXPECT_EQ(reopened, expected) << log;
    }
    delete logDrv;
    logDrv = nullptr;
}
