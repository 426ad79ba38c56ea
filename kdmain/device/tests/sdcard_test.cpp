// The SD card: what the start-up pass reports for each kind of card, the
// uevents of removal and insertion, the format with its boot-record fix and
// failures, one card operation at a time, and the checks behind the status.
// The card is the card model of a board folder; the device is stepped by hand.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_message.h"
#include "board.h"
#include "device_manager.h"
#include "device_test_support.h"
#include "harness.h"
#include "hw_card.h"
#include "hw_sim.h"
#include "sdcard.h"
#include "test_main.h"

namespace {

// Fixture for a CSDcard that is driven from the test's own thread: Start runs the start-up pass,
// Events runs the uevent steps, and the posts are collected in sink. Waits are replaced by NoWait,
// which adds them up in waitedMs instead of sleeping.
class SdcardDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(sink.Ok());
        CSDcard::SetHandStepped(1);
        CSDcard::SetWaitFunction(devtest::NoWait);
        devtest::waitedMs = 0;
    }
    // The device goes first, while hand stepping and the wait function it was run with are still
    // in place. Tests that delete it themselves must set the pointer to null, or it would be
    // deleted twice here.
    void TearDown() override
    {
        delete device;
        CSDcard::SetWaitFunction(nullptr);
        CSDcard::SetHandStepped(0);
    }

    // The device as the manager creates and enables it, after its start-up pass.
    devtest::Post Start(const char* label = "KP4410")
    {
        // The old pointer is overwritten, so a test that starts several devices has to delete the
        // previous one before it calls Start again.
        device = new CSDcard(DEVICE_ID_SDCARD, "SDcard Driver", label);
        device->Enable();
        devtest::Post report;
        // gtest allows one stdout capture at a time, so Start must not be called while a test is
        // capturing.
        testing::internal::CaptureStdout();
        EXPECT_EQ(device->StartPass(), 1);
        log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(sink.WaitFor(APP_MSG_ID_UI_SD_STATUS, 0, &report)) << "the start-up pass posts 205";
        // Whatever else start-up posted is dropped, so that a later Events returns only what its
        // own steps caused.
        sink.Drain();
        return report;
    }
    static SDCARD_MASSAGE Record(const devtest::Post& post)
    {
        // -9 is no status or size that a test expects, so a post with data of the wrong length
        // fails the comparison instead of passing as a zeroed record.
        SDCARD_MASSAGE record = {-9, -9, -9, -9};
        if (post.data.size() == sizeof(record)) memcpy(&record, post.data.data(), sizeof(record));
        return record;
    }
    std::vector<devtest::Post> Events(int steps = 1)
    {
        // One step takes one uevent: after an insertion the disk's add and the partition's add
        // need a step each.
        for (int i = 0; i < steps; i++) device->EventStep(300);
        return sink.Drain();
    }
    std::string Journal() { return board.Journal(); }

    kdtest::BoardFolder board;
    devtest::PostSink sink;
    CSDcard* device = nullptr;
    std::string log;
};

// Sets the three properties that most cases vary; the other fields keep the defaults of CardModel
// until a test changes them.
hw::CardModel Model(const std::string& fs, int sizeMb, int clusterKb)
{
    hw::CardModel model;
    model.fs = fs;
    model.sizeMb = sizeMb;
    model.clusterKb = clusterKb;
    return model;
}

}  // namespace

// Expected sizes are the card's megabytes rounded down to a multiple of the cluster size in KB.
// For 30436 MB, 32 KB clusters give 951 * 32 = 30432 and 64 KB clusters 475 * 64 = 30400; 3800 MB
// gives 118 * 32 = 3776. Cards that are not mounted, and the read-only ones, report size 0.
TEST_F(SdcardDevice, StatusRecordOfEachCard)
{
    struct {
        const char* name;
        std::function<void(hw::CardModel*)> card;   // null: no card in the slot
        int status;
        int sizeMb;
        const char* event;
    } cases[] = {
        {"no card", nullptr, 0, 0, "SD0 EMPTY"},
        {"ready", [](hw::CardModel*) {}, 1, 30432, "SD0 INSERT"},
        {"64 KB clusters", [](hw::CardModel* m) { m->clusterKb = 64; }, 1, 30400, "SD0 INSERT"},
        {"4 GB", [](hw::CardModel* m) { m->sizeMb = 3800; }, 4, 3776, "SD0 NOT SUPPORT"},
        {"16 KB clusters", [](hw::CardModel* m) { m->clusterKb = 16; }, 5, 30432, "SD0 NEED FORMAT"},
        {"exFAT", [](hw::CardModel* m) { m->fs = "exfat"; }, 7, 0, "SD0 EXFAT"},
        {"read-only", [](hw::CardModel* m) { m->readOnly = true; }, 5, 0, "SD0 Read-Only ERROR"},
        {"write-protected", [](hw::CardModel* m) { m->writeProtect = m->readOnly = true; }, 8, 0,
         "SD0 Write Protect ERROR"},
        {"never mounts", [](hw::CardModel* m) { m->mountFailures = -1; }, 5, 0, "SD0 Mount ERROR"},
        {"mounts at the third try", [](hw::CardModel* m) { m->mountFailures = 4; }, 1, 30432, "SD0 INSERT"},
        {"never formatted", [](hw::CardModel* m) { m->fs = "none"; }, 5, 0, "SD0 Mount ERROR"},
        {"whole disk only", [](hw::CardModel* m) { m->partitionNode = false; }, 1, 30432, "SD0 INSERT"},
    };
    for (const auto& c : cases) {
        // The previous case may have left its card mounted, so the mount point is cleared before
        // the card model changes.
        HwCardUmount("/mnt/mmc");
        if (c.card) {
            hw::CardModel model = Model("vfat", 30436, 32);
            c.card(&model);
            ASSERT_TRUE(hw::InsertCard(0, model, false));
        } else {
            ASSERT_TRUE(hw::RemoveCard(0, false));
        }
        devtest::waitedMs = 0;
        SDCARD_MASSAGE record = Record(Start());
        EXPECT_EQ(record.sd1Status, c.status) << c.name;
        EXPECT_EQ(record.sd1Size, c.sizeMb) << c.name;
        // The start-up report gives the second slot as -1; a report from Notification gives 0 for
        // it, as the uevent test shows.
        EXPECT_EQ(record.sd2Status, -1) << c.name;
        EXPECT_EQ(record.sd2Size, 0) << c.name;
        EXPECT_EQ(device->GetSDStatus(0), c.status) << c.name;
        // Ready means status 1 and nothing else: a card that is mounted but too small (4) or has
        // the wrong clusters (5) does not count.
        EXPECT_EQ(CSDcard::SDReady(0), c.status == 1 ? 1 : 0) << c.name;
        EXPECT_NE(log.find(std::string("[EVENT] ") + c.event), std::string::npos) << c.name << "\n" << log;
        if (!c.card) {
            EXPECT_EQ(devtest::waitedMs, 2500) << "five passes 500 ms apart";
        }
        // Without a partition node the device falls back to the node of the whole disk, and the
        // card is still ready.
        if (std::string(c.name) == "whole disk only") {
            EXPECT_STREQ(device->GetSDDevName(0), "/dev/mmcblk0");
        }
        delete device;
        device = nullptr;
    }
}

// The slot's insert file is overwritten after the card is taken out, so the two sources disagree:
// the slot reports a card, but there is no block device. That gives status 2, not the 0 of an
// empty slot. Questions about slot 1 get 0, a null name or -1.
TEST_F(SdcardDevice, DeviceMissingWhileTheSlotSaysInserted)
{
    ASSERT_TRUE(hw::RemoveCard(0, false));
    ASSERT_TRUE(board.WriteFile("/sys/devices/platform/soc/sdc0/sunxi_insert", "inserted\n"));
    SDCARD_MASSAGE record = Record(Start());
    EXPECT_EQ(record.sd1Status, 2);
    // The text must match the device's output letter for letter, including its spelling.
    EXPECT_NE(log.find("SD0 device is not found. but sd is insterted. What???"), std::string::npos);
    EXPECT_EQ(device->SDInsertCheck(0), 1);
    EXPECT_EQ(device->SDInsertCheck(1), 0);
    EXPECT_EQ(device->GetSDDevName(1), nullptr);
    EXPECT_EQ(device->GetSDStatus(1), -1);
}

TEST_F(SdcardDevice, RemovalAndInsertionUevents)
{
    ASSERT_EQ(Record(Start()).sd1Status, 1);

    ASSERT_TRUE(hw::RemoveCard(0));
    std::vector<devtest::Post> posts = Events();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].id, APP_MSG_ID_SYSTEM_SD_REMOVE);
    EXPECT_EQ(posts[0].param1, 0);
    EXPECT_EQ(device->GetSDStatus(0), 0);
    // A second remove finds the status already at 0 and must not post again, or the application
    // would be told twice about one removal.
    ASSERT_TRUE(hw::SendUevent(hw::CardUevent(0, false)));
    EXPECT_TRUE(Events().empty()) << "already removed";

    // An insertion brings the disk's add, then its partition's, as from the kernel.
    ASSERT_TRUE(hw::InsertCard(0, Model("vfat", 30436, 32)));
    // This step handles the disk's add only: it mounts the card and posts the insertion. The
    // partition's add stays queued for the next step.
    posts = Events();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].id, APP_MSG_ID_UI_SD_RE_INSERT);
    EXPECT_EQ(posts[0].param1, 0);
    EXPECT_EQ(device->GetSDStatus(0), 1);
    EXPECT_EQ(device->GetFsType(0), SD_FS_FAT) << "mounted again";
    testing::internal::CaptureStdout();
    posts = Events();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(posts.empty()) << "the partition's add finds the card ready";
    EXPECT_NE(out.find("SD[0] is already ready(READY)"), std::string::npos) << out;

    testing::internal::CaptureStdout();
    // An add for a card that has long been ready is treated like the partition's add: a line in
    // the log, no post and no new mount report.
    ASSERT_TRUE(hw::SendUevent(hw::CardUevent(0, true)));
    posts = Events();
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(posts.empty());
    EXPECT_NE(out.find("SD[0] is already ready(READY)"), std::string::npos) << out;

    // Other block devices are none of the card's business.
    ASSERT_TRUE(hw::SendUevent(std::string("remove@/devices/platform/usb/block/sda") + '\0' + "ACTION=remove"));
    EXPECT_TRUE(Events().empty());
    // The message said remove, but for sda, so the card's status must stay ready.
    EXPECT_EQ(device->GetSDStatus(0), 1);

    // While disabled nothing is read; the uevent waits for the next Enable.
    device->Disable();
    ASSERT_TRUE(hw::RemoveCard(0));
    EXPECT_TRUE(Events().empty());
    // The status is the last one handled, not the state of the slot: it stays 1 although the card
    // is gone, until the device is enabled and steps again.
    EXPECT_EQ(device->GetSDStatus(0), 1);
    device->Enable();
    posts = Events();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].id, APP_MSG_ID_SYSTEM_SD_REMOVE);

    // Notification posts the current record on demand, without any uevent; the card was removed
    // just before, so slot 0 reads 0.
    device->Notification();
    posts = sink.Drain();
    ASSERT_EQ(posts.size(), 1u);
    SDCARD_MASSAGE record = Record(posts[0]);
    EXPECT_EQ(record.sd1Status, 0);
    EXPECT_EQ(record.sd2Status, 0) << "a report of Notification shows slot 1 as 0";
}

// The card starts without a file system and with partition type 0x0B. Format must create the file
// system, mount the card, and change the type to 0x0C by rewriting that one byte of the boot
// record.
TEST_F(SdcardDevice, FormatFixesTheBootRecordInPlace)
{
    hw::CardModel model = Model("none", 30436, 32);
    model.partitionType = 0x0B;
    ASSERT_TRUE(hw::InsertCard(0, model, false));
    // The card image is larger than its boot record: nothing after it may be lost.
    std::string image = board.ReadFile("/dev/mmcblk0") + std::string(4096, 'D');
    ASSERT_TRUE(board.WriteFile("/dev/mmcblk0", image));
    ASSERT_EQ(Record(Start()).sd1Status, 5);

    testing::internal::CaptureStdout();
    EXPECT_EQ(device->Format(0), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(device->GetSDStatus(0), 1);
    EXPECT_EQ(device->GetFsType(0), SD_FS_FAT);
    EXPECT_NE(out.find("MMCBLOCK(/dev/mmcblk0) Verify OK. 0C"), std::string::npos) << out;
    std::string after = board.ReadFile("/dev/mmcblk0");
    // This has to be an ASSERT: the lines below index and cut the string at byte 450, which a
    // truncated image might not have.
    ASSERT_EQ(after.size(), image.size()) << "the disk was opened for update, not truncated";
    // The partition table begins at byte 446 of the boot record and the type is the fifth byte of
    // an entry, so the first partition's type is at 446 + 4 = 450. The next two checks compare all
    // bytes before and after it.
    EXPECT_EQ(static_cast<unsigned char>(after[450]), 0x0C);
    EXPECT_EQ(after.substr(0, 450), image.substr(0, 450));
    EXPECT_EQ(after.substr(451), image.substr(451));
    // -s64 asks for 64 sectors per cluster; with 512-byte sectors that is 32 KB, a cluster size
    // the status check accepts as ready.
    EXPECT_NE(Journal().find("run: mkfs.fat -I -v -n KP4410 -s64 -F32 /dev/mmcblk0p1"), std::string::npos)
        << "mkfs.fat runs with an argument vector";
    EXPECT_EQ(hw::ReadCardModel(0).fs, "vfat");

    // Already right: left alone.
    testing::internal::CaptureStdout();
    // The type is 0x0C by now, so the second format reports it as right and still succeeds.
    EXPECT_EQ(device->Format(0), 1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("MMCBLOCK(/dev/mmcblk0) Already info OK. 0C"), std::string::npos) << out;
}

// A failed format returns 0 and keeps the status from before. mkfs.fat may run only once the card
// is found and unmounted, so the first two cases must not reach it.
TEST_F(SdcardDevice, FormatReportsFailuresAsFailures)
{
    struct {
        const char* name;
        std::function<void(hw::CardModel*)> card;   // null: no card
        bool mkfsRuns;
    } cases[] = {
        {"no card found: nothing done", nullptr, false},
        {"the card cannot be unmounted", [](hw::CardModel* m) { m->busy = true; }, false},
        {"mkfs.fat fails", [](hw::CardModel* m) { m->mkfsFails = true; }, true},
    };
    for (const auto& c : cases) {
        HwCardUmount("/mnt/mmc");
        if (c.card) {
            hw::CardModel model = Model("vfat", 30436, 32);
            c.card(&model);
            ASSERT_TRUE(hw::InsertCard(0, model, false));
        } else {
            ASSERT_TRUE(hw::RemoveCard(0, false));
        }
        Start();
        // The journal only grows, so its length now marks where the lines of this format begin.
        size_t journalBefore = Journal().size();
        int status = device->GetSDStatus(0);
        EXPECT_EQ(device->Format(0), 0) << c.name;
        EXPECT_EQ(device->GetSDStatus(0), status) << c.name << ": the status stays";
        std::string journal = Journal().substr(journalBefore);
        EXPECT_EQ(journal.find("run: mkfs.fat") != std::string::npos, c.mkfsRuns) << c.name << "\n" << journal;
        delete device;
        device = nullptr;
    }
}

// A label that does not qualify does not stop the format: mkfs.fat runs without -n. "TWELVECHARSX"
// is one over the 11 characters of a FAT label, "X; rm -rf /" has exactly 11 and fails on its
// characters, and "-I" looks like an option. Spaces, underscores and inner dashes are accepted.
TEST_F(SdcardDevice, CardLabelMustBeAFatLabel)
{
    struct {
        const char* label;
        const char* command;
    } cases[] = {
        {"KP4410", "run: mkfs.fat -I -v -n KP4410 -s64 -F32 /dev/mmcblk0p1"},
        {"A B_C-1", "run: mkfs.fat -I -v -n A B_C-1 -s64 -F32 /dev/mmcblk0p1"},
        {"X; rm -rf /", "run: mkfs.fat -I -v -s64 -F32 /dev/mmcblk0p1"},
        {"TWELVECHARSX", "run: mkfs.fat -I -v -s64 -F32 /dev/mmcblk0p1"},
        {"-I", "run: mkfs.fat -I -v -s64 -F32 /dev/mmcblk0p1"},
        {"", "run: mkfs.fat -I -v -s64 -F32 /dev/mmcblk0p1"},
    };
    for (const auto& c : cases) {
        HwCardUmount("/mnt/mmc");
        ASSERT_TRUE(hw::InsertCard(0, Model("vfat", 30436, 32), false));
        Start(c.label);
        size_t journalBefore = Journal().size();
        EXPECT_EQ(device->Format(0), 1) << c.label;
        // The search starts at journalBefore because several cases expect the same command, and an
        // earlier case's line would satisfy them.
        EXPECT_NE(Journal().find(c.command, journalBefore), std::string::npos) << c.label << "\n"
                                                                               << Journal().substr(journalBefore);
        delete device;
        device = nullptr;
    }
}

// Two parts: raw calls first prove that the card model notices overlaps, then the same check must
// stay silent while Format and the uevent steps run on two threads.
TEST_F(SdcardDevice, MountUnmountAndFormatNeverOverlap)
{
    // The card model refuses a second operation while one is under way, and
    // journals it; each operation takes 30 ms.
    hw::CardModel model = Model("vfat", 30436, 32);
    // The delay keeps each operation open long enough for another thread to run into it.
    model.operationDelayMs = 30;
    ASSERT_TRUE(hw::InsertCard(0, model, false));

    // The detector works: raw mounts and unmounts from two threads at once overlap.
    std::atomic<bool> seen{false};
    std::thread raw([&] {
        while (!seen) HwCardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, "");
    });
    // The condition itself does the unmounting, so every poll is another chance to collide with
    // the mounts of the raw thread.
    kdtest::WaitUntil([&] {
        HwCardUmount("/mnt/mmc");
        return Journal().find("overlapping operations") != std::string::npos;
    });
    // Set whether or not an overlap was found, so that the thread ends and can be joined. The
    // ASSERT comes after the join because leaving the test with a joinable std::thread would
    // terminate the program.
    seen = true;
    raw.join();
    ASSERT_NE(Journal().find("overlapping operations"), std::string::npos) << "the card model sees overlaps";
    HwCardUmount("/mnt/mmc");
    // The overlaps provoked on purpose lie before this position and are left out of the final
    // check.
    size_t from = Journal().size();

    ASSERT_EQ(Record(Start()).sd1Status, 1);
    // -1 means still running: Format returns 0 or 1, so the loop below ends as soon as it is done.
    std::atomic<int> formatted{-1};
    std::thread controller([&] { formatted = device->Format(0); });   // the controller's thread
    // The card's own thread meanwhile handles insertions, all through the format.
    while (formatted == -1) {
        // Insertion uevents are the ones that can lead to a mount, so sending them throughout
        // keeps the two threads competing for the card.
        hw::SendUevent(hw::CardUevent(0, true));
        device->EventStep(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    controller.join();
    // Takes some of the uevents still queued after the format, so the handling that follows it is
    // covered too.
    Events(3);
    EXPECT_EQ(formatted, 1);
    std::string journal = Journal().substr(from);
    EXPECT_EQ(journal.find("overlapping operations"), std::string::npos) << journal;
    // Without this a format that did nothing would also pass as free of overlaps.
    EXPECT_NE(journal.find("run: mkfs.fat"), std::string::npos);
}

// The result is 1 for writable, 0 for read-only and -1 when the table cannot be read. Only a whole
// option "ro" on the card's own line counts, in any position: "errors=remount-ro" and the ro of
// /dev/sda1 must not match. An empty table gives 1.
TEST_F(SdcardDevice, ReadOnlyOptionComesFromTheMountTable)
{
    ASSERT_EQ(Record(Start()).sd1Status, 1);
    struct {
        const char* table;
        int result;
    } cases[] = {
        {"/dev/mmcblk0p1 /mnt/mmc vfat rw,relatime 0 0\n", 1},
        {"/dev/mmcblk0p1 /mnt/mmc vfat ro,relatime 0 0\n", 0},
        {"/dev/mmcblk0p1 /mnt/mmc vfat rw,errors=remount-ro 0 0\n", 1},
        {"/dev/sda1 /mnt/usb vfat ro 0 0\n/dev/mmcblk0p1 /mnt/mmc vfat rw 0 0\n", 1},
        {"/dev/mmcblk0p1 /mnt/mmc vfat relatime,ro 0 0\n", 0},
        {"", 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(board.WriteFile("/proc/mounts", c.table));
        EXPECT_EQ(device->ReadOnlyCheck(0), c.result) << c.table;
    }
    ASSERT_EQ(unlink(board.Path("/proc/mounts").c_str()), 0);
    EXPECT_EQ(device->ReadOnlyCheck(0), -1) << "no mount table";
}

// In the csd text the fourth hex digit from the end decides: 4 (0100) and c (1100) give 0, while 5
// (0101) and 6 (0110) give 1, so its two low bits count. A trailing line end is ignored, and a
// text that is too short means not protected.
TEST_F(SdcardDevice, WriteProtectBitsOfTheCardRegister)
{
    ASSERT_EQ(Record(Start()).sd1Status, 1);
    struct {
        const char* extCsd;   // null: no extended register
        const char* csd;      // null: no register
        int result;
    } cases[] = {
        {nullptr, "400e00325b5900003b377f800a404000", 0}, {nullptr, "400e00325b5900003b377f800a405000", 1},
        {nullptr, "400e00325b5900003b377f800a406000\r\n", 1}, {nullptr, "400e00325b5900003b377f800a40c000", 0},
        {nullptr, "400", 0},                                  {nullptr, "", 0},
        {nullptr, nullptr, 0},                                 {"00000000000000000000001000", "400e0032", 1},
        {"", "0a405000", 1},
    };
    const std::string extPath = "/sys/kernel/debug/mmc0/mmc0:0001/ext_csd";
    const std::string csdPath = "/sys/block/mmcblk0/device/csd";
    for (const auto& c : cases) {
        // Both registers are removed first, so that nothing from the previous case is read; unlink
        // simply fails when the file is not there.
        unlink(board.Path(extPath).c_str());
        unlink(board.Path(csdPath).c_str());
        if (c.extCsd != nullptr) {
            // mkdir creates one level at a time, so the parents come first. Its result is ignored
            // because an earlier case may have made them; WriteFile below fails if the folder is
            // missing.
            mkdir(board.Path("/sys/kernel").c_str(), 0755);
            mkdir(board.Path("/sys/kernel/debug").c_str(), 0755);
            mkdir(board.Path("/sys/kernel/debug/mmc0").c_str(), 0755);
            mkdir(board.Path("/sys/kernel/debug/mmc0/mmc0:0001").c_str(), 0755);
            ASSERT_TRUE(board.WriteFile(extPath, c.extCsd));
        }
        if (c.csd != nullptr) {
            ASSERT_TRUE(board.WriteFile(csdPath, c.csd));
        }
        EXPECT_EQ(device->WriteProtectCheck(0), c.result)
            << (c.extCsd ? c.extCsd : "-") << " / " << (c.csd ? c.csd : "-");
    }
}

// Free space is rounded down like the size: 7609 MB becomes 237 * 32 = 7584. The share is 7584 *
// 100 / 30432 = 24.9, cut to 24.
TEST_F(SdcardDevice, SizesAndFreeShare)
{
    hw::CardModel model = Model("vfat", 30436, 32);
    model.freeMb = 7609;
    ASSERT_TRUE(hw::InsertCard(0, model, false));
    ASSERT_EQ(Record(Start()).sd1Status, 1);
    SD_INFO info;
    // The figures are read from the mounted card, which is why Start has to report ready first.
    ASSERT_EQ(CSDcard::GetDiskSize(0, &info), 1);
    EXPECT_EQ(info.sizeMB, 30432);
    EXPECT_EQ(info.clusterKB, 32);
    EXPECT_EQ(info.freeMB, 7584);
    EXPECT_EQ(CSDcard::DiskUsedSize(0), 24) << "the free share in percent";
    EXPECT_EQ(device->ClusterSize(0), 32);
    EXPECT_EQ(device->IsMount(0), 1);
    // Umount comes last, because the size checks above need the mount.
    EXPECT_EQ(device->Umount(0), 1);
    EXPECT_EQ(device->IsMount(0), 0);
    EXPECT_EQ(CSDcard::SDReady(1), 0);
}
