// Firmware image on the card and its flashing.
#pragma once

#include <cstdint>

#define FW_TAG "KP4410_ZR"
#define FW_HEADER_SIZE 96
#define FW_TRAILER_SIZE 16
// The 15 bytes before the checksum byte that mark an image of this system.
#define FW_TRAILER_MARKER "KD-FIRMWARE-END"
#define FW_TRAILER_MARKER_SIZE 15

typedef struct {
    uint32_t offset;
    uint32_t size;
} FIRMWARE_PART;

// The image's first 96 bytes (little-endian).
typedef struct {
    char tag[16];
    char version[16];
    FIRMWARE_PART logo;
    FIRMWARE_PART uboot;
    FIRMWARE_PART boot;
    FIRMWARE_PART rootfs;
    FIRMWARE_PART boot0;
    FIRMWARE_PART env;
    FIRMWARE_PART mbr;
    FIRMWARE_PART reserved;
} FIRMWARE_HEADER;

static_assert(sizeof(FIRMWARE_HEADER) == FW_HEADER_SIZE, "FIRMWARE_HEADER is 96 bytes");

// Parts by the number FWUpgradeMtd takes.
#define FW_MTD_BOOT0 1
#define FW_MTD_ENV 2
#define FW_MTD_LOGO 4
#define FW_MTD_UBOOT 8
#define FW_MTD_BOOT 16
#define FW_MTD_ROOTFS 32
#define FW_MTD_MBR 64

void FWInit();
void FWDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// 1 when a valid image was found on the card (path in slot 0, header kept).
int FWUpgradeFileCheck();
// 1 valid; an invalid image is deleted.
int FWUpgradeFileAnalyze(const char* path);
const char* FWGetFilePath(int slot);
const FIRMWARE_HEADER* FWGetFirmwareInfo();
int FWIsKeep();
// 1 written or skipped, 0 the write failed, -1 an unknown part.
int FWUpgradeMtd(int mtd, const char* path, int64_t offset, int64_t size);
// 1 written, 0 failed.
int write_boot0_uboot(int cmd, const char* path, int64_t offset, int64_t size);
// Writes every part of the found image in flashing order; the parts that
// failed (0: all written).
int FWUpgradeWriteParts();
// Flashes, reports and restarts the unit (reboot, or power off for a kept
// image); it does not return.
[[noreturn]] void FWUpgradeStart(int kind);
int FWUpgradeENVMtdErase();
