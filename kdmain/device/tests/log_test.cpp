// The log device: the card's boot log, byte for byte (a fresh card, 801
// events, the final-entry mark, refused types, a damaged header), the event
// texts, and the text logs' lines. The wall clock is the test's own, so every
// byte of a file is known.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "device_manager.h"
#include "device_test_support.h"
#include "harness.h"
#include "hw_sim_devices.h"
#include "log.h"
#include "temp.h"

namespace {

// Time stands still unless a test changes this, so entries pushed one after another carry the same
// stamp.
time_t wallNow = 0;
time_t WallNow()
{
    return wallNow;
}


// The header is 50 bytes: a four-digit count, 44 spaces and the line end. Three entries give
// "0003".
std::string Header(int count)
{
    char text[8];
    snprintf(text, sizeof text, "%04d", count);
    return std::string(text) + std::string(44, ' ') + "\r\n";
}

// An entry is 50 bytes too: the bracket, a 19-character stamp, "] ", 26 characters of text and the
// line end. resize() pads short text with spaces and would cut longer text.
std::string Entry(const std::string& stamp, const std::string& text)
{
    std::string padded = text;
    padded.resize(26, ' ');
    return "[" + stamp + "] " + padded + "\r\n";
}

// A whole boot.log image: the header, the entries, zeros to 49152 bytes.
std::string Image(const std::vector<std::string>& entries)
{
    // The count comes from the list itself, so a comparison with the image checks header and
    // entries together. A full log of 800 entries takes 50 + 800 * 50 = 40050 bytes, and the rest
    // stays zero.
    std::string image = Header(static_cast<int>(entries.size()));
    for (const std::string& e : entries) image += e;
    image.resize(BOOT_LOG_SIZE, '\0');
    return image;
}

// Gives each test its own board folder, a stepped temperature device and a fixed clock. The log is
// created but not enabled, so a test can change the marker or the protection first.
class BootLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        // Must come before the devices are created, so that their passes run only when a test
        // calls Cycle.
        CDriverBase::SetAllHandStepped(1);
        mkdir(board.Path("/mnt/mmc/.CONFIG").c_str(), 0755);
        // The boot log is enabled only when this marker exists; its content is empty here.
        ASSERT_TRUE(board.WriteFile(BOOT_LOG_MARKER, ""));
        hw::SetTemperature(25);
        temp = new CTemp(DEVICE_ID_TEMP, "Temp Driver", nullptr, nullptr, nullptr);
        // Passes are stepped by hand so that the 25 set above has reached the device before an
        // entry prints it as 025`C.
        for (int i = 0; i < 11; i++) temp->Cycle(0);
        wallNow = devtest::LocalTime(2030, 5, 1, 12, 0, 0);
        log = new CLog(DEVICE_ID_LOG, "Log Driver", nullptr, temp);
        log->SetWallClock(WallNow);
    }
    void TearDown() override
    {
        // The log goes first because it was given the pointer to the temperature device.
        delete log;
        delete temp;
        CDriverBase::SetAllHandStepped(0);
    }
    std::string File() { return board.ReadFile(BOOT_LOG_PATH); }
    int Enable()
    {
        // Starting from -1 makes counts that BootEnable did not fill in stand out from a true
        // zero.
        int boots = -1, offs = -1;
        int result = log->BootEnable(1, 0, &boots, &offs);
        lastBoots = boots;
        lastOffs = offs;
        return result;
    }

    kdtest::BoardFolder board;
    CTemp* temp = nullptr;
    CLog* log = nullptr;
    int lastBoots = 0, lastOffs = 0;
    // The entry that a successful Enable() adds. It holds only while wallNow keeps the value from
    // SetUp, and its 025`C is the simulated temperature.
    const std::string boot = Entry("2030/05/01-12:00:00", "BOOT 0.0V 025`C 1CH");
};

TEST_F(BootLog, FreshCard)
{
    ASSERT_EQ(Enable(), 1);
    EXPECT_EQ(File(), Image({boot})) << "made at its full size, with the BOOT entry";
    // The second argument picks the text and the third is a value that some types print: 26 with
    // type 20 becomes (001a), while 0 with type 18 adds nothing.
    log->BootLogPush(0, 1, 0);
    log->BootLogPush(0, 3, 0);
    log->BootLogPush(0, 20, 26);
    log->BootLogPush(0, 18, 0);
    log->BootLogPush(0, 9, 0);
    EXPECT_EQ(File(), Image({boot, Entry("2030/05/01-12:00:00", "DRIVE ON"),
                             Entry("2030/05/01-12:00:00", "DRIVE TO PARK 0.0V 025`C"),
                             Entry("2030/05/01-12:00:00", "ENC-ERROR(001a)"),
                             Entry("2030/05/01-12:00:00", "START-ERROR"), Entry("2030/05/01-12:00:00", "OFF-ACC OUT")}));
}

// BOOT plus 800 pushes makes 801 events, one more than the log keeps.
TEST_F(BootLog, The801stEventDropsTheOldest)
{
    ASSERT_EQ(Enable(), 1);
    std::vector<std::string> entries;
    for (int i = 0; i < 800; i++) {
        // One second per event makes every stamp different, from 12:00:01 to 12:13:20, so a wrong
        // order or the wrong entry dropped would show in the image.
        wallNow++;
        log->BootLogPush(0, i % 2 ? 7 : 8, 0);
        struct tm t;
        localtime_r(&wallNow, &t);
        char stamp[32];
        strftime(stamp, sizeof stamp, "%Y/%m/%d-%H:%M:%S", &t);
        entries.push_back(Entry(stamp, i % 2 ? "OFF-DC OUT" : "OFF-KEY"));
    }
    std::string file = File();
    EXPECT_EQ(file.size(), static_cast<size_t>(BOOT_LOG_SIZE));
    EXPECT_EQ(file, Image(entries)) << "the BOOT entry is gone, the count stays 800";
    EXPECT_EQ(file.substr(0, 4), "0800");
    // Counted at the next start: 400 of each power-off, no boot.
    ASSERT_EQ(Enable(), 1);
    // The counts cover what the file held before this start, so the BOOT entry being added now is
    // not among them.
    EXPECT_EQ(lastBoots, 0);
    EXPECT_EQ(lastOffs, 800);
}

// A first argument of 1 marks the entry as the last: later pushes leave the file alone until the
// log is enabled again.
TEST_F(BootLog, TheFinalEntryMark)
{
    ASSERT_EQ(Enable(), 1);
    log->BootLogPush(1, 8, 0);   // saved, and the last one
    log->BootLogPush(0, 1, 0);   // only logged
    const std::string key = Entry("2030/05/01-12:00:00", "OFF-KEY");
    EXPECT_EQ(File(), Image({boot, key}));
    ASSERT_EQ(Enable(), 1);      // the next start writes again
    EXPECT_EQ(File(), Image({boot, key, boot}));
    // The file now holds two BOOT entries, but only the earlier one was there to be counted.
    EXPECT_EQ(lastBoots, 1);
    EXPECT_EQ(lastOffs, 1);
}

TEST_F(BootLog, RefusedTypesSaveNothingAndTakeNoMark)
{
    ASSERT_EQ(Enable(), 1);
    // 16 and 17 lie inside the range of types and are still refused; -1 and 27 are the values just
    // outside 0 to 26. Each push asks for the final mark, so a refused type that took it would
    // block the FORMAT entry below.
    for (int type : {16, 17, -1, 27, 1000}) EXPECT_EQ(log->BootLogPush(1, type, 0), 0) << type;
    EXPECT_EQ(File(), Image({boot}));
    log->BootLogPush(0, 25, 0);
    EXPECT_EQ(File(), Image({boot, Entry("2030/05/01-12:00:00", "FORMAT")})) << "the refused mark was not taken";
}

TEST_F(BootLog, NoMarkerNoFile)
{
    // Takes away the marker that SetUp made.
    unlink(board.Path(BOOT_LOG_MARKER).c_str());
    EXPECT_EQ(Enable(), 0);
    log->BootLogPush(0, 1, 0);
    EXPECT_EQ(File(), "");
    // Protected: neither enabled nor written.
    ASSERT_TRUE(board.WriteFile(BOOT_LOG_MARKER, ""));
    // The marker is back, so only the protection can be what stops the log here.
    log->LogProtect(1);
    EXPECT_EQ(Enable(), 0);
    EXPECT_EQ(File(), "");
}

// What survives is the smallest of the header's count, 800 and the run of intact entries from the
// start; a count that is no number leaves the intact run to decide. The new BOOT entry follows and
// the header is rewritten, so "9999" with three entries becomes "0004".
TEST_F(BootLog, ADamagedHeaderIsClampedToWhatTheFileHolds)
{
    const std::string a = Entry("2029/01/01-00:00:00", "DRIVE ON");
    const std::string b = Entry("2029/01/01-00:00:01", "PARK ON");
    const std::string c = Entry("2029/01/01-00:00:02", "REAR IN");
    const std::string fresh = Entry("2030/05/01-12:00:00", "BOOT 0.0V 025`C 1CH");
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> kept;   // then the new BOOT entry
    } cases[] = {
        {"a count beyond the entries", "9999" + std::string(44, ' ') + "\r\n" + a + b + c, {a, b, c}},
        {"a count beyond 800", "0850" + std::string(44, ' ') + "\r\n" + a, {a}},
        {"not a number", "ab12" + std::string(44, ' ') + "\r\n" + a + b, {a, b}},
        {"fewer than the file holds", "0001" + std::string(44, ' ') + "\r\n" + a + b + c, {a}},
        {"a short file", "0003" + std::string(44, ' ') + "\r\n" + a + b.substr(0, 20), {a}},
        {"an empty file", "", {}},
        {"a broken entry ends the count", "0003" + std::string(44, ' ') + "\r\n" + a + "garbage" + std::string(43, 'x') + c, {a}},
    };
    for (const Case& k : cases) {
        std::string file = k.file;
        // Pads files over 100 bytes to full size, so there the entries are followed by zeros. The
        // "0850" case, exactly 100 bytes, and the empty file keep their length and must still grow
        // to a full image.
        if (file.size() > 100) file.resize(BOOT_LOG_SIZE, '\0');
        ASSERT_TRUE(board.WriteFile(BOOT_LOG_PATH, file));
        ASSERT_EQ(Enable(), 1) << k.what;
        std::vector<std::string> expected = k.kept;
        expected.push_back(fresh);
        EXPECT_EQ(File(), Image(expected)) << k.what;
    }
}

TEST(BootLogText, EveryType)
{
    CDriverBase::SetAllHandStepped(1);
    // No temperature device is given, hence 000`C in the texts. The log is never enabled, since
    // making a text needs no file.
    CLog log(DEVICE_ID_LOG, "Log Driver", nullptr, nullptr);
    struct {
        // Which value means "nothing to print" depends on the type: 0 for type 18, but -1 for type
        // 20, while type 21 prints 0 as (0000). Type 18 prints decimal after a colon, type 20
        // hexadecimal in brackets. Refused types still fill the buffer, with UNKNOWN, and return
        // 0.
        int type, value;
        const char* text;
        int ok;
    } cases[] = {
        {0, 0, "BOOT 0.0V 000`C 1CH       ", 1},   {2, 0, "PARK ON                   ", 1},
        {4, 0, "PARK TO DRIVE 0.0V 000`C  ", 1},   {10, 0, "OFF-LOW VOLT 0.0V 000`C   ", 1},
        {11, 0, "OFF-TIME OUT 0.0V 000`C   ", 1},  {12, 0, "OFF-HIGH TEMP 0.0V 000`C  ", 1},
        {13, 0, "RESET-PARK 0.0V 000`C     ", 1},  {14, 0, "RESET-DRIVE 0.0V 000`C    ", 1},
        {15, 0, "RESET                     ", 1},  {18, 0, "START-ERROR               ", 1},
        {18, 5, "START-ERROR:0005          ", 1},  {19, 0, "STOP-ERROR                ", 1},
        {20, -1, "ENC-ERROR                 ", 1}, {20, 26, "ENC-ERROR(001a)           ", 1},
        {21, 0, "SIG-ERROR(0000)           ", 1},  {22, 0, "ENC-DEAD                  ", 1},
        {23, 11, "BB-ERROR(000b)            ", 1}, {24, -1, "GUI-ERROR                 ", 1},
        {26, 0, "PARK GSENSOR EVT          ", 1},  {16, 0, "UNKNOWN                   ", 0},
        {17, 0, "UNKNOWN                   ", 0},  {-3, 0, "UNKNOWN                   ", 0},
        {20, 0x7fffffff, "ENC-ERROR(7fffffff)       ", 1},
    };
    for (const auto& c : cases) {
        // One more than the text width, for the terminating zero.
        char text[BOOT_LOG_TEXT + 1];
        EXPECT_EQ(log.BootLogText(c.type, c.value, text), c.ok) << c.type;
        EXPECT_STREQ(text, c.text) << c.type << "/" << c.value;
    }
    CDriverBase::SetAllHandStepped(0);
}

// Reuses the boot log's fixture under its own suite name; the boot log itself stays off in these
// tests.
class TextLogs : public BootLog {};

TEST_F(TextLogs, LineFormats)
{
    ASSERT_EQ(log->GpsEnable(), 1);
    ASSERT_EQ(log->TemperatureEnable(), 1);
    ASSERT_EQ(log->GSensorEnable(), 1);
    ASSERT_EQ(log->OBDEnable(), 1);
    log->Enable();
    std::string chunk;
    // About 6700 bytes in a single push, to show that a long chunk is not cut. GPS text is written
    // as it comes, with no stamp added.
    for (int i = 0; i < 100; i++) chunk += "$GPRMC,120000.00,A,3723.2475,N,12158.3416,W,0.0,0.0,010530,,,A*6B\r\n";
    log->GpsLogPush(chunk.c_str());
    // Prints three decimals, so 0.1234 becomes 0.123; the event line below prints two.
    log->GSensorLogPush(0.1234f, -1.5f, 2.0f);
    log->GSensorInfoLogPush(1, 2, 3, 4, 5, 6, 7, 8, 9);
    log->GSensorEventLogPush("IMPACT", 10, -20, 30, 0.5f, 1.25f, -2.0f);
    // The pushed text brings its own line end, and the log adds only the stamp in front.
    log->OBDLogPush("010C 41 0C 1A F8\r\n");
    // Nothing pushes temperatures: this pass writes the temperature line, before the clock moves
    // on, so only the End lines carry 12:00:01.
    log->Cycle(0);
    wallNow++;
    EXPECT_EQ(log->LogClose(), 1);
    const std::string start = "[2030/05/01-12:00:00] Start\r\n";
    const std::string end = "[2030/05/01-12:00:01] End\r\n";
    EXPECT_EQ(board.ReadFile("/mnt/mmc/.CONFIG/gpslog.txt"), start + chunk + end) << "the whole chunk, uncut";
    EXPECT_EQ(board.ReadFile("/mnt/mmc/.CONFIG/templog.txt"),
              start + "[2030/05/01-12:00:00],TEMP:025'C, CPU:000'C, ISP:000'C\r\n" + end);
    EXPECT_EQ(board.ReadFile("/mnt/mmc/.CONFIG/gsensorlog.txt"),
              start + "[2030/05/01-12:00:00],X:0.123,Y:-1.500,Z:2.000\r\n" +
                  "[2030/05/01-12:00:00],X:1 2 3, Y:4 5 6, Z:7 8 9\r\n" +
                  "[2030/05/01-12:00:00], IMPACT : x:10,y:-20,z:30(x:0.50,y:1.25,z:-2.00\r\n" + end);
    EXPECT_EQ(board.ReadFile("/mnt/mmc/.CONFIG/obdlog.txt"), start + "[2030/05/01-12:00:00],010C 41 0C 1A F8\r\n" + end);
    EXPECT_EQ(log->IsLogEnable(), 0);
}

TEST_F(TextLogs, OffOrProtectedLogsTakeNothing)
{
    log->Enable();
    log->GpsLogPush("$GPGGA\r\n");   // not open: dropped
    EXPECT_EQ(board.ReadFile("/mnt/mmc/.CONFIG/gpslog.txt"), "");
    ASSERT_EQ(log->GpsEnable(), 1);
    log->Cycle(0);   // only the GPS log open: the thread writes nothing
    EXPECT_EQ(board.ReadFile("/mnt/mmc/.CONFIG/gpslog.txt"), "[2030/05/01-12:00:00] Start\r\n");
    // Protection comes while the GPS log is open: no other log can be opened, pushes are dropped
    // and the open log can't be closed, so the file keeps just its Start line.
    log->LogProtect(1);
    EXPECT_EQ(log->VoltageEnable(), 0);
    log->GpsLogPush("$GPGGA\r\n");
    EXPECT_EQ(log->LogClose(), 0) << "closing is refused while protected";
    EXPECT_EQ(log->IsGpsEnable(), 1);
    EXPECT_EQ(board.ReadFile("/mnt/mmc/.CONFIG/gpslog.txt"), "[2030/05/01-12:00:00] Start\r\n");
    // Lifted again before TearDown deletes the log.
    log->LogProtect(0);
}

}  // namespace
