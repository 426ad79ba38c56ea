// The firmware image on the card: found under either name, moved aside,
// checked, every part written onto its NAND partition or boot area byte for
// byte; bad images refused and removed before the user is asked; a failing
// write keeps the image, reports the failure and still restarts the unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_loop_fixture.h"
#include "fw_image.h"
#include "fw_upgrade.h"

namespace fs = std::filesystem;

namespace {

using apptest::AppLoop;
using fwtest::Image;

class KdmainFirmware : public AppLoop {
protected:
    void SetUp() override
    {
        AppLoop::SetUp();
        FWInit();
    }
    void PutImage(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(board.Path("/mnt/mmc/" + name), std::ios::binary);
        out << bytes;
    }
    std::string Board(const std::string& path, size_t length)
    {
        std::ifstream in(board.Path(path), std::ios::binary);
        std::string data(length, '\0');
        in.read(&data[0], static_cast<std::streamsize>(length));
        data.resize(static_cast<size_t>(in.gcount()));
        return data;
    }
    bool OnCard(const std::string& name) { return fs::exists(board.Path("/mnt/mmc/" + name)); }
    // Each part in the board file that stands for its target.
    void ExpectFlashed(const Image& image)
    {
        for (const auto& t : fwtest::kTargets) {
            SCOPED_TRACE(t.file);
            const std::string& part = image.parts[t.part];
            EXPECT_TRUE(Board(t.file, part.size()) == part) << "the part's bytes are not on its partition";
        }
    }
    int FileCheck()
    {
        int found = 0;
        Logged([&] { found = FWUpgradeFileCheck(); });
        return found;
    }
};

}  // namespace

// Found case-insensitively, moved to firmware.bin, checked, and after the
// user's yes every part lands on its target; the MBR is skipped.
TEST_F(KdmainFirmware, ValidImageIsFoundRenamedAnalysedAndEveryPartLandsByteForByte)
{
    Image image = fwtest::FullImage();
    PutImage("kp4410_fw.BIN", image.Pack());
    ASSERT_EQ(FileCheck(), 1) << log;
    EXPECT_FALSE(OnCard("kp4410_fw.BIN"));
    EXPECT_TRUE(OnCard("firmware.bin"));
    EXPECT_STREQ(FWGetFilePath(0), "/mnt/mmc/firmware.bin");
    EXPECT_TRUE(InLog("rename ok:/mnt/mmc/firmware.bin")) << log;
    EXPECT_TRUE(InLog("FWUpgradeFileAnalyze OK(KP4410_ZR, 1.2.7, ")) << log;
    EXPECT_EQ(FWIsKeep(), 0);

    int failed = -1;
    Logged([&] { failed = FWUpgradeWriteParts(); });
    EXPECT_EQ(failed, 0) << log;
    ExpectFlashed(image);
    EXPECT_TRUE(InLog("FWUpgradeMtd MBR skip")) << log;
    EXPECT_TRUE(InLog("cmd : /bin/dd if=/mnt/mmc/firmware.bin of=/dev/nandd bs=300000 skip=")) << log;
    std::string journal = board.Journal();
    EXPECT_NE(journal.find("nand: request 0x767F on /dev/nanda: wrote 4096 bytes to /dev/nanda-boot0"), std::string::npos)
        << journal;
    EXPECT_NE(journal.find("nand: request 0x7680 on /dev/nanda: wrote 70000 bytes to /dev/nanda-uboot"), std::string::npos);

    // The moved image is not found a second time under its new name.
    EXPECT_EQ(FileCheck(), 0);
    EXPECT_TRUE(InLog("FWUpgradeFileCheck. Found result:NONE")) << log;
}

// The keep name is flashed from where it lies and stays; parts with a zero
// offset or size are not written.
TEST_F(KdmainFirmware, KeepImageStaysUnderItsNameAndEmptyPartsAreSkipped)
{
    Image image = fwtest::FullImage();
    image.parts[fwtest::ENV].clear();
    image.Force(fwtest::BOOT, 0, 4096);
    PutImage("KP4410_FW_keep.bin", image.Pack());
    ASSERT_EQ(FileCheck(), 1) << log;
    EXPECT_EQ(FWIsKeep(), 1);
    EXPECT_STREQ(FWGetFilePath(0), "/mnt/mmc/KP4410_FW_keep.bin");
    int failed = -1;
    Logged([&] { failed = FWUpgradeWriteParts(); });
    EXPECT_EQ(failed, 0) << log;
    EXPECT_FALSE(InLog("of=/dev/nandb")) << log;
    EXPECT_FALSE(InLog("of=/dev/nandc")) << log;
    EXPECT_EQ(Board("/dev/nandb", 16), std::string(16, '\0'));
    EXPECT_TRUE(OnCard("KP4410_FW_keep.bin"));
}

// A bad tag, trailer or checksum, a part table that points outside the image
// (in 64 bits) or a file too short: refused and removed, never asked about.
TEST_F(KdmainFirmware, BadImagesAreRefusedAndRemovedBeforeAnyQuestion)
{
    const uint32_t kBig = 0xFFFFFFF0u;
    const struct {
        const char* name;
        void (*spoil)(Image&);
        const char* cut;   // a whole file instead of the packed image
    } cases[] = {
        {"tag longer", [](Image& i) { i.tag = "KP4410_ZRX"; }, nullptr},
        {"tag other", [](Image& i) { i.tag = "KP4410_ZQ"; }, nullptr},
        {"trailer", [](Image& i) { i.trailer[7] ^= 0x20; }, nullptr},
        {"checksum off by one", [](Image& i) { i.checksumError = 1; }, nullptr},
        {"part into the trailer", [](Image& i) { i.Force(fwtest::ROOTFS, 96, 600000); }, nullptr},
        {"part over the header", [](Image& i) { i.Force(fwtest::LOGO, 40, 100); }, nullptr},
        {"offset and size wrap in 32 bits", [](Image& i) { i.Force(fwtest::ENV, kBig, 0x20); }, nullptr},
        {"MBR outside", [](Image& i) { i.Force(fwtest::MBR, 1u << 30, 16); }, nullptr},
        {"shorter than header and trailer", nullptr, "KP4410_ZR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = fwtest::FullImage();
        if (c.spoil != nullptr) c.spoil(image);
        PutImage("KP4410_FW.bin", c.cut != nullptr ? std::string(c.cut) : image.Pack());

        appContext.upgradeMode = 1;
        appContext.info.sdStatus = 1;
        EXPECT_EQ(Dispatch(APP_MSG_ID_SYSTEM_SD_INSERT, 0), 1);
        EXPECT_EQ(result.command, 7);
        EXPECT_TRUE(InLog("FWUpgradeFileAnalyze Fail.")) << log;
        EXPECT_TRUE(InLog("FWUpgradeFileAnalyze /mnt/mmc/firmware.bin file delete success.")) << log;
        EXPECT_FALSE(OnCard("firmware.bin"));
        EXPECT_FALSE(OnCard("KP4410_FW.bin"));
        EXPECT_TRUE(Notices(Sent(IPC_MSG_TYPE_KDSCREEN)).empty()) << "the user was asked";
        EXPECT_EQ(Board("/dev/nandd", 16), std::string(16, '\0')) << "something was written";
    }
}

// With a partition gone its write fails: the other parts are still written,
// the image stays, the failure notice and prompt follow, then the reboot.
TEST_F(KdmainFirmware, FailingPartWriteKeepsTheImageReportsAndStillReboots)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    Image image = fwtest::FullImage();
    PutImage("KP4410_FW.bin", image.Pack());
    ASSERT_EQ(FileCheck(), 1) << log;
    fs::remove(board.Path("/dev/nandc"));

    appContext.upgradeMode = 1;
    auto flash = [] {
        SYSTEM_MESSAGE answer = {APP_MSG_TYPE_UI, APP_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP, 0, 0, nullptr};
        POWER_OFF result = {-1, -1};
        appContext.firmwareFileKind = 1;
        AppThreadDispatch(&answer, &result);
        SYSTEM_MESSAGE start;
        if (SystemMessageReceive(&start, APP_MSG_TYPE_UI, 1) <= 0) _exit(3);
        AppThreadDispatch(&start, &result);
        _exit(4);
    };
    EXPECT_EXIT(flash(), testing::ExitedWithCode(100), "failed to write '/dev/nandc'");
    EXPECT_TRUE(OnCard("firmware.bin")) << "the image was removed";
    std::vector<int> notices = Notices(Sent(IPC_MSG_TYPE_KDSCREEN));
    EXPECT_EQ(notices, (std::vector<int>{24, 5})) << "progress, then the failure; no completion";
    std::string journal = board.Journal();
    EXPECT_NE(journal.find("of=/dev/nandd"), std::string::npos) << "the parts after the failure were not written";
    EXPECT_NE(journal.find("reboot:"), std::string::npos) << journal;
    EXPECT_EQ(Board("/dev/nandd", image.parts[fwtest::ROOTFS].size()), image.parts[fwtest::ROOTFS]);
    // The failure prompt played to its end on the new prompt player, before the reboot.
    size_t played = journal.find("sound: play /mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/upgrade_fail.wav");
    size_t ended = journal.find("sound: end /mnt/blackbox/res/lumo_kp2210_zr_800x480/wav/upgrade_fail.wav");
    ASSERT_NE(played, std::string::npos) << journal;
    ASSERT_NE(ended, std::string::npos) << journal;
    EXPECT_LT(ended, journal.find("reboot:"));
    EXPECT_EQ(journal.find("complete_reboot.wav"), std::string::npos) << "the completion prompt after a failure";
}
