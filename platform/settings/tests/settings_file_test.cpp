// The settings file rejects anything but a whole, unchanged copy.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings_file.h"
#include "settings_test_support.h"

namespace {

using kdsettings::DecodeSettingsImage;
using kdsettings::EncodeSettingsImage;
using kdsettings::SettingsImage;

// Tests the encoded settings image and the file helpers beneath it. One fixed sample is encoded,
// decoded and compared, and then its bytes are cut, lengthened and altered to show that the
// decoder refuses them. A known checksum pins the CRC. The folder tests work on paths from Host()
// and check what a failed write and a clean-up leave on disk.
SettingsImage SampleImage()
{
    SettingsImage image;
    image.generation = 0x01020304;
    image.model = "KP4410";
    image.values = {{0, 0}, {121, 9999}, {63, -5}, {65535, 0x7fffffff}};
    return image;
}

TEST(SettingsFile, RoundTripKeepsGenerationModelAndValues)
{
    SettingsImage decoded;
    ASSERT_TRUE(DecodeSettingsImage(EncodeSettingsImage(SampleImage()), &decoded));
    EXPECT_EQ(decoded.generation, SampleImage().generation);
    EXPECT_EQ(decoded.model, "KP4410");
    EXPECT_EQ(decoded.values, SampleImage().values);

    // An overlong model name does not fail the round trip: 40 letters come back as the first
    // kModelNameBytes - 1.
    SettingsImage longName = SampleImage();
    longName.model = std::string(40, 'M');
    ASSERT_TRUE(DecodeSettingsImage(EncodeSettingsImage(longName), &decoded));
    EXPECT_EQ(decoded.model, std::string(kdsettings::kModelNameBytes - 1, 'M'));
}

TEST(SettingsFile, EveryTruncationAndEveryChangedByteIsRejected)
{
    const std::vector<uint8_t> bytes = EncodeSettingsImage(SampleImage());
    SettingsImage decoded;
    // Length 0 covers empty input, and the loop stops one short of the full size because the whole
    // image is valid.
    for (size_t length = 0; length < bytes.size(); ++length) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        EXPECT_FALSE(DecodeSettingsImage(cut, &decoded)) << "length " << length;
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(DecodeSettingsImage(longer, &decoded));
    for (size_t at = 0; at < bytes.size(); ++at) {
        // XOR with a nonzero mask changes the byte whatever it held, so no case can equal the
        // valid image. The masks flip the lowest bit, the highest bit and all eight.
        for (uint8_t mask : {0x01, 0x80, 0xff}) {
            std::vector<uint8_t> changed = bytes;
            changed[at] ^= mask;
            EXPECT_FALSE(DecodeSettingsImage(changed, &decoded)) << "byte " << at << " mask " << int(mask);
        }
    }
}

TEST(SettingsFile, KnownCrc32)
{
    const std::string text = "123456789";
    EXPECT_EQ(kdsettings::Crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0xCBF43926u);
}

using SettingsFileFolderTest = SettingsBoardTest;

TEST_F(SettingsFileFolderTest, WriteIntoAMissingFolderFailsAndLeavesNothing)
{
    std::string error;
    const std::string path = Host("/mnt/nowhere/.config.bin");
    EXPECT_FALSE(kdsettings::WriteFileAtomically(path, {1, 2, 3}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(Host("/mnt/nowhere")));
}

TEST_F(SettingsFileFolderTest, OnlyTemporariesOfTheSameFileAreRemoved)
{
    const std::string folder = Host("/mnt/userdata");
    for (const char* name : {".config.bin", ".config.bin.Ab3dE9", ".config.bin.000000", ".config.bin.old-copy",
                             ".config.bin.12345", "pointercal", "x.config.bin.Ab3dE9"})
        WriteFileBytes(folder + "/" + name, "x");
    // The two removed names end in exactly six letters or digits, Ab3dE9 and 000000. 12345 is one
    // short, old-copy is eight characters with a hyphen, and the x. name belongs to another file.
    EXPECT_EQ(kdsettings::RemoveStaleTemporaries(folder + "/.config.bin"), 2);
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{".config.bin", ".config.bin.12345",
                                                               ".config.bin.old-copy", "pointercal",
                                                               "x.config.bin.Ab3dE9"}));
}

}  // namespace
