// A packer of firmware images for the tests: the header with its part table,
// the parts, the trailer marker and the checksum byte, and ways to spoil each.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "fw_upgrade.h"

namespace fwtest {

// Parts in the order of the header's table.
enum Part { LOGO, UBOOT, BOOT, ROOTFS, BOOT0, ENV, MBR, PART_COUNT };

struct Image {
    std::string tag = FW_TAG;
    std::string version = "1.2.7";
    std::string parts[PART_COUNT];
    // A table entry written as it stands instead of the packed part's place.
    bool forced[PART_COUNT] = {};
    uint32_t forcedOffset[PART_COUNT] = {};
    uint32_t forcedSize[PART_COUNT] = {};
    std::string trailer = std::string(FW_TRAILER_MARKER, FW_TRAILER_MARKER_SIZE);
    int checksumError = 0;   // added to the right checksum byte

    void Force(Part part, uint32_t offset, uint32_t size)
    {
        forced[part] = true;
        forcedOffset[part] = offset;
        forcedSize[part] = size;
    }

    std::string Pack() const
    {
        std::string header(FW_HEADER_SIZE, '\0');
        memcpy(&header[0], tag.data(), tag.size() < 16 ? tag.size() : 16);
        memcpy(&header[16], version.data(), version.size() < 16 ? version.size() : 16);
        std::string body;
        for (int i = 0; i < PART_COUNT; i++) {
            uint32_t offset = parts[i].empty() ? 0 : static_cast<uint32_t>(FW_HEADER_SIZE + body.size());
            uint32_t size = static_cast<uint32_t>(parts[i].size());
            body += parts[i];
            if (forced[i]) {
                offset = forcedOffset[i];
                size = forcedSize[i];
            }
            for (int b = 0; b < 4; b++) {
                header[32 + 8 * i + b] = static_cast<char>((offset >> (8 * b)) & 0xFF);
                header[36 + 8 * i + b] = static_cast<char>((size >> (8 * b)) & 0xFF);
            }
        }
        std::string image = header + body + trailer.substr(0, FW_TRAILER_MARKER_SIZE);
        unsigned sum = 0;
        for (unsigned char c : image) sum += c;
        image += static_cast<char>((-sum + checksumError) & 0xFF);
        return image;
    }
};

// The board file that stands for the partition or boot area of each part
// that is flashed (the partition table is not).
struct Target {
    Part part;
    const char* file;
};
inline const Target kTargets[] = {{LOGO, "/dev/nanda"}, {UBOOT, "/dev/nanda-uboot"}, {BOOT, "/dev/nandc"},
                                  {ROOTFS, "/dev/nandd"}, {BOOT0, "/dev/nanda-boot0"}, {ENV, "/dev/nandb"}};

// A part of `size` bytes whose content tells its name and offset apart.
inline std::string Pattern(char seed, size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; i++) data[i] = static_cast<char>(seed + (i * 7 + i / 251) % 97);
    return data;
}

// An image with every part present, small enough to flash in a test.
inline Image FullImage()
{
    Image image;
    image.parts[LOGO] = Pattern('L', 3000);
    image.parts[UBOOT] = Pattern('U', 70000);
    image.parts[BOOT] = Pattern('K', 120000);
    image.parts[ROOTFS] = Pattern('R', 300000);
    image.parts[BOOT0] = Pattern('0', 4096);
    image.parts[ENV] = Pattern('E', 512);
    image.parts[MBR] = Pattern('M', 256);
    return image;
}

}  // namespace fwtest
