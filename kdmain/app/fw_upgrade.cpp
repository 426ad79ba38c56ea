// Firmware image on the card: the search, the checks of the image, the write
// of each part onto the NAND and the flashing road that ends in a restart.
#include "fw_upgrade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "app_file.h"
#include "app_ipc.h"
#include "app_sound.h"
#include "audio.h"
#include "board.h"
#include "debug_print.h"
#include "device_manager.h"
#include "lcd.h"
#include "led.h"
#include "platform_util.h"
#include "settings_getters.h"
#include "speaker.h"

// Finds a firmware image on the card, validates it and flashes its parts. FWUpgradeFileCheck picks
// the file and passes it to FWUpgradeFileAnalyze, which fills firmwareInfo when the checks
// succeed. FWUpgradeStart then relies on that header and on path slot 0: it takes the drivers
// down, has FWUpgradeWriteParts send each part through FWUpgradeMtd, plays a result prompt and
// never returns. The static header, path and keep flag carry the state between these steps, so a
// successful check has to come before the start.
KD_DEFINE_DEBUG(FWDebug, "[FWUP] ", "BB_DEBUG_FWUP")

#define FW_FOLDER "/mnt/mmc"
#define FW_PATH_SLOTS 7
#define FW_PATH_MAX 128
#define FW_NAND_BOOT "/dev/nanda"
#define FW_PROMPT_UPGRADE_FAIL 49
#define FW_PROMPT_UPGRADE_DONE 274
#define FW_NOTICE_FAILED 5
#define FW_COPY_CHUNK (1 << 20)

static FIRMWARE_HEADER firmwareInfo;
// Set when the image was found under its keep name. Such a file is not renamed, is not deleted
// after flashing, and makes FWUpgradeStart end in a power-off instead of a reboot.
static int firmwareKeep;
// Only slot 0 is ever filled in this code; the other slots stay empty strings.
static char firmwarePath[FW_PATH_SLOTS][FW_PATH_MAX];

void FWInit()
{
    memset(&firmwareInfo, 0, sizeof(firmwareInfo));
    memset(firmwarePath, 0, sizeof(firmwarePath));
    firmwareKeep = 0;
    FWDebug(1, "FWInit\n");
}

// Returns a pointer into the static table, so the text changes with the next FWUpgradeFileCheck or
// FWInit. A valid slot with no image gives an empty string; a slot outside 0 to 6 gives null.
const char* FWGetFilePath(int slot)
{
    return slot >= 0 && slot < FW_PATH_SLOTS ? firmwarePath[slot] : nullptr;
}

// Never null. The header is all zero until an image has passed every check, and each new search
// zeroes it again.
const FIRMWARE_HEADER* FWGetFirmwareInfo()
{
    return &firmwareInfo;
}

int FWIsKeep()
{
    return firmwareKeep;
}

int FWUpgradeENVMtdErase()
{
    return 1;
}

// The analysis flag only selects the log wording and level; the deletion is the same either way.
// The sync runs after a failed unlink too.
static void FWDelete(const char* path, int analysis)
{
    if (unlink(BoardPath(path).c_str()) != 0) {
        // Saved at once, because later library calls may change errno before it is printed.
        int error = errno;
        if (analysis) {
            FWDebug(-1, "FWUpgradeFileAnalyze %s file delete error:%d(%s)\n", path, error, strerror(error));
        } else {
            FWDebug(-1, "%s firmware dat file delete error:%d(%s)\n", path, error, strerror(error));
        }
    } else if (analysis) {
        FWDebug(-1, "FWUpgradeFileAnalyze %s file delete success.\n", path);
    } else {
        FWDebug(0, "%s firmware dat file delete success.\n", path);
    }
    sync();
}

// Returns 1 only if a matching file was found and passed FWUpgradeFileAnalyze. The old results are
// cleared first, so a search that finds nothing leaves an empty path and a zeroed header rather
// than those of an earlier image.
int FWUpgradeFileCheck()
{
    memset(firmwarePath, 0, sizeof(firmwarePath));
    memset(&firmwareInfo, 0, sizeof(firmwareInfo));
    firmwareKeep = 0;

    std::vector<std::string> names;
    if (ExistsFile(FW_FOLDER) > 0) FWDebug(0, "FWUpgradeFileCheck. Firmware File Check - %s\n", FW_FOLDER);
    if (!AppFolderFiles(FWDebug, "", FW_FOLDER, 1, &names)) return 0;
    std::string found;
    int keep = 0;
    for (const std::string& name : names) {
        // The length test goes with the pattern so that only a name of exactly that length counts:
        // 13 characters for the plain name, 18 for the keep name. The first match ends the loop,
        // so with both files on the card the one listed first is used.
        if (name.size() == 13 && PatternMatch(FWDebug, "KP4410_FW.bin", name.c_str())) {
            found = name;
            break;
        }
        if (name.size() == 18 && PatternMatch(FWDebug, "KP4410_FW_keep.bin", name.c_str())) {
            found = name;
            keep = 1;
            break;
        }
    }
    if (found.empty()) {
        FWDebug(0, "FWUpgradeFileCheck. Found result:NONE\n");
        return 0;
    }

    std::string path = std::string(FW_FOLDER) + "/" + found;
    if (keep) {
        firmwareKeep = 1;
        snprintf(firmwarePath[0], FW_PATH_MAX, "%s", path.c_str());
        FWDebug(0, "don't remove firmware file:%s\n", path.c_str());
    } else {
        std::string renamed = std::string(FW_FOLDER) + "/firmware.bin";
        // Slot 0 must hold the name the file really has now, as the analysis, the flashing and the
        // deletion all open it by that path. If the rename fails, the old name is stored and the
        // upgrade goes on with it.
        if (rename(BoardPath(path).c_str(), BoardPath(renamed).c_str()) == 0) {
            FWDebug(0, "rename ok:%s\n", renamed.c_str());
            snprintf(firmwarePath[0], FW_PATH_MAX, "%s", renamed.c_str());
        } else {
            FWDebug(-1, "rename error:%s\n", path.c_str());
            snprintf(firmwarePath[0], FW_PATH_MAX, "%s", path.c_str());
        }
        sync();
    }
    FWDebug(0, "FWUpgradeFileCheck. Found result:%s\n", firmwarePath[0]);
    return FWUpgradeFileAnalyze(firmwarePath[0]);
}

// Used for the range check, while FWUpgradeWriteParts has its own table for the write order. A
// part added there must be added here as well, or it would be written without its range being
// checked.
static const struct {
    const char* name;
    size_t offset;
} fwParts[] = {
    {"LOGO", offsetof(FIRMWARE_HEADER, logo)},   {"UBOOT", offsetof(FIRMWARE_HEADER, uboot)},
    {"BOOT", offsetof(FIRMWARE_HEADER, boot)},   {"ROOTFS", offsetof(FIRMWARE_HEADER, rootfs)},
    {"BOOT0", offsetof(FIRMWARE_HEADER, boot0)}, {"ENV", offsetof(FIRMWARE_HEADER, env)},
    {"MBR", offsetof(FIRMWARE_HEADER, mbr)},
};

// Copies the entry out by byte offset, which lets both tables name a part by its offsetof value
// and needs no aligned pointer into the header.
static FIRMWARE_PART FWPart(const FIRMWARE_HEADER* header, size_t offset)
{
    FIRMWARE_PART part;
    memcpy(&part, reinterpret_cast<const char*>(header) + offset, sizeof(part));
    return part;
}

// Every part that is written lies between the header and the trailer.
static int FWPartTableValid(const FIRMWARE_HEADER* header, int64_t fileSize)
{
    for (const auto& entry : fwParts) {
        FIRMWARE_PART part = FWPart(header, entry.offset);
        // A zero offset or size marks a part the image does not carry. FWUpgradeWriteParts skips
        // by the same rule, so the two must stay in step.
        if (part.offset == 0 || part.size == 0) continue;
        int64_t start = part.offset;
        // The sum is made in 64 bits so that it cannot wrap. An offset of 0xFFFFFFF0 with size
        // 0x20 gives 0x100000010 and is refused; in 32 bits it would come out as 0x10 and look
        // small enough.
        int64_t end = start + static_cast<int64_t>(part.size);
        if (start < FW_HEADER_SIZE || end > fileSize - FW_TRAILER_SIZE) {
            FWDebug(-1, "FWUpgradeFileAnalyze part %s out of the image:%u+%u, image:%lld\n", entry.name, part.offset,
                    part.size, static_cast<long long>(fileSize));
            return 0;
        }
    }
    return 1;
}

// Returns 1 only once all size bytes are in the buffer. Short reads are continued and interrupted
// ones repeated; an end of file before that counts as failure.
static int FWReadAll(int fd, unsigned char* buffer, int64_t size)
{
    int64_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, buffer + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += n;
    }
    return 1;
}

// Failures to stat, allocate, open or read return 0 and leave the file in place, since they prove
// nothing about its content. A file that is too short or fails a content check is deleted, even
// one with the keep name.
int FWUpgradeFileAnalyze(const char* path)
{
    struct stat info;
    if (path == nullptr || stat(BoardPath(path).c_str(), &info) != 0) {
        FWDebug(-1, "FWUpgradeFileAnalyze stat fail:%s, error:%d\n", path != nullptr ? path : "", errno);
        return 0;
    }
    int64_t size = info.st_size;
    FWDebug(0, "FWUpgradeFileAnalyze %s - %lld\n", path, static_cast<long long>(size));

    int valid = 0;
    // Below this size the header copy and the trailer compare would reach outside the buffer.
    if (size >= FW_HEADER_SIZE + FW_TRAILER_SIZE) {
        std::vector<unsigned char> image;
        try {
            image.assign(static_cast<size_t>(size), 0);
        } catch (const std::bad_alloc&) {
            FWDebug(-1, "FWUpgradeFileAnalyze malloc fail:%d\n", ENOMEM);
            return 0;
        }
        int fd = open(BoardPath(path).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            FWDebug(-1, "FWUpgradeFileAnalyze open fai:%s\n", path);
            return 0;
        }
        int read = FWReadAll(fd, image.data(), size);
        close(fd);
        if (!read) {
            FWDebug(-1, "FWUpgradeFileAnalyze read fail:%s, error:%d\n", path, errno);
            return 0;
        }
        FIRMWARE_HEADER header;
        memcpy(&header, image.data(), sizeof(header));
        unsigned sum = 0;
        for (int64_t i = 0; i < size - 1; i++) sum += image[static_cast<size_t>(i)];
        // The last byte is chosen so that all bytes of the file add up to 0 modulo 256. If the
        // others sum to 0x1234, the low byte is 0x34 and the checksum is 0xCC, as 0x34 + 0xCC =
        // 0x100. Overflow of the unsigned sum does no harm, because 256 divides its range.
        unsigned char checksum = static_cast<unsigned char>(-sum & 0xFF);
        // The length is bounded by the field, which may have no terminator. Equal lengths rule out
        // a tag that merely begins with FW_TAG.
        int tagOk = strnlen(header.tag, sizeof(header.tag)) == strlen(FW_TAG) && strncmp(header.tag, FW_TAG, 16) == 0;
        int trailerOk = memcmp(image.data() + size - FW_TRAILER_SIZE, FW_TRAILER_MARKER, FW_TRAILER_MARKER_SIZE) == 0;
        int sumOk = image[static_cast<size_t>(size - 1)] == checksum;
        valid = tagOk && trailerOk && sumOk && FWPartTableValid(&header, size);
        if (valid) {
            firmwareInfo = header;
            // One byte longer than the 16-byte fields, so the text is terminated for the log even
            // when a field is full.
            char tag[17] = {};
            char version[17] = {};
            memcpy(tag, header.tag, 16);
            memcpy(version, header.version, 16);
            FWDebug(0, "FWUpgradeFileAnalyze OK(%s, %s, %02x)\n", tag, version, checksum);
            return 1;
        }
    }
    FWDebug(-1, "FWUpgradeFileAnalyze Fail.\n");
    FWDelete(path, 1);
    return 0;
}

static std::string FWJoin(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

// Returns 1 when the part was written or is one that is skipped, 0 when the write failed and -1
// for an unknown index. Callers should compare with 1, since -1 is also true as a condition.
int FWUpgradeMtd(int mtd, const char* path, int64_t offset, int64_t size)
{
    FWDebug(0, "FWUpgradeMtd start mtd:%d, path:%s fileoffset:%lld filesize:%lld\n", mtd, path,
            static_cast<long long>(offset), static_cast<long long>(size));
    const char* target = nullptr;
    int boot = 0;
    switch (mtd) {
    case FW_MTD_BOOT0: FWDebug(0, "BOOT0\n"); boot = 1; break;
    case FW_MTD_ENV: FWDebug(0, "ENV\n"); target = "/dev/nandb"; break;
    case FW_MTD_LOGO: FWDebug(0, "LOGO\n"); target = "/dev/nanda"; break;
    case FW_MTD_UBOOT: FWDebug(0, "UBOOT\n"); boot = 1; break;
    case FW_MTD_BOOT: FWDebug(0, "BOOT\n"); target = "/dev/nandc"; break;
    case FW_MTD_ROOTFS: FWDebug(0, "ROOTFS\n"); target = "/dev/nandd"; break;
    case FW_MTD_MBR:
        // The MBR is never written; returning 1 keeps the skip from being counted as a failed
        // part.
        FWDebug(0, "FWUpgradeMtd MBR skip\n");
        return 1;
    default:
        FWDebug(-1, "FWUpgradeMtd [%d] : mtd index error.\n", mtd);
        return -1;
    }
    FWDebug(mtd == FW_MTD_ENV || mtd == FW_MTD_ROOTFS ? 1 : 0, "FWUpgradeMtd Erase:%s\n", "");

    if (boot) {
        int written = write_boot0_uboot(mtd, path, offset, size);
        FWDebug(0, "FWUpgradeMtd Write:%s\n", "");
        return written;
    }
    // One block of the part's size from its byte offset to the partition's start.
    std::vector<std::string> dd = {"/bin/dd",
                                   std::string("if=") + path,
                                   std::string("of=") + target,
                                   "bs=" + std::to_string(size),
                                   "skip=" + std::to_string(offset),
                                   "iflag=skip_bytes",
                                   "count=1"};
    // The joined line is only for the log; the command runs from the separate words. With offset
    // 4096 and size 1000 it reads one block of 1000 bytes after skipping 4096 bytes. Without
    // iflag=skip_bytes the skip would count blocks, 4,096,000 bytes here.
    std::string line = FWJoin(dd);
    FWDebug(0, "cmd : %s\n", line.c_str());
    int status = BoardRunArgv(dd);
    FWDebug(0, "FWUpgradeMtd Write:%s\n", line.c_str());
    if (status != 0) {
        FWDebug(-1, "FWUpgradeMtd [%d] write error:%d\n", mtd, status);
        return 0;
    }
    return 1;
}

// Reads the whole part into memory before the NAND is touched, so a missing or truncated image
// cannot leave a half-written boot area. Returns 1 on success and 0 on any failure.
int write_boot0_uboot(int cmd, const char* path, int64_t offset, int64_t size)
{
    printf("##############################################\n");
    printf("[%s]: cmd(%d), path(%s) fileoffset(%lld) filesize(%lld)\n", __func__, cmd, path,
           static_cast<long long>(offset), static_cast<long long>(size));
    unsigned long request = cmd == FW_MTD_BOOT0 ? BOARD_NAND_WRITE_BOOT0 : cmd == FW_MTD_UBOOT ? BOARD_NAND_WRITE_UBOOT : 0;
    FILE* image = fopen(BoardPath(path).c_str(), "rb");
    if (image == nullptr) {
        printf("[%s]fopen error!![%s]\n", __func__, path);
        return 0;
    }
    std::vector<char> buffer;
    try {
        buffer.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        printf("[%s] buf malloc fail\n", __func__);
        fclose(image);
        return 0;
    }
    size_t got = 0;
    if (fseeko(image, static_cast<off_t>(offset), SEEK_SET) == 0) got = fread(buffer.data(), 1, buffer.size(), image);
    fclose(image);
    if (got != buffer.size()) {
        printf("[%s]fread error!![%s - %zu,%lld]\n", __func__, path, got, static_cast<long long>(size));
        return 0;
    }
    // A cmd other than BOOT0 or UBOOT has no write request and is refused here.
    if (request == 0) return 0;
    if (BoardNandBootWrite(FW_NAND_BOOT, request, buffer.data(), static_cast<unsigned>(buffer.size())) < 0) {
        if (errno == ENOENT) {
            printf("open failed. (errno %d)\n", errno);
        } else {
            printf("[ioctl] BLKREADBOOT0 error!![%d]\n", errno);
        }
        return 0;
    }
    return 1;
}

// Returns the number of parts that failed; one failure does not stop the rest. A zeroed
// firmwareInfo has no parts and also gives 0, so call this only after an image was accepted.
int FWUpgradeWriteParts()
{
    static const struct {
        int mtd;
        size_t offset;
    } order[] = {
        {FW_MTD_LOGO, offsetof(FIRMWARE_HEADER, logo)}, {FW_MTD_UBOOT, offsetof(FIRMWARE_HEADER, uboot)},
        {FW_MTD_BOOT0, offsetof(FIRMWARE_HEADER, boot0)}, {FW_MTD_ENV, offsetof(FIRMWARE_HEADER, env)},
        {FW_MTD_MBR, offsetof(FIRMWARE_HEADER, mbr)},   {FW_MTD_BOOT, offsetof(FIRMWARE_HEADER, boot)},
        {FW_MTD_ROOTFS, offsetof(FIRMWARE_HEADER, rootfs)},
    };
    int failed = 0;
    for (const auto& step : order) {
        FIRMWARE_PART part = FWPart(&firmwareInfo, step.offset);
        if (part.offset == 0 || part.size == 0) continue;
        if (FWUpgradeMtd(step.mtd, firmwarePath[0], part.offset, part.size) != 1) failed++;
    }
    return failed;
}

// The flashing removed the speaker; the last prompt needs a new one and a
// prompt player on it.
static void FWSoundAgain()
{
    CSpeaker* speaker = new CSpeaker(DEVICE_ID_SPEAKER, "Speaker Driver");
    // The driver list and the global pointer have to name the same new object. The speaker comes
    // first because the audio driver is built on it.
    driverDrvList[DEVICE_ID_SPEAKER] = speaker;
    speakerDrv = speaker;
    speaker->Enable();
    speaker->SetVolume(GetSpeakerVolumeValue());
    if (driverDrvList[DEVICE_ID_AUDIO] != nullptr) {
        driverDrvList[DEVICE_ID_AUDIO]->Disable();
        delete driverDrvList[DEVICE_ID_AUDIO];
    }
    CAudio* audio = new CAudio(DEVICE_ID_AUDIO, speaker, "Audio Driver");
    driverDrvList[DEVICE_ID_AUDIO] = audio;
    audioDrv = audio;
    audio->Enable();
}

// Does not return: both outcomes end in the closing loop. The drivers are destroyed before the
// first write, and again after the prompt because FWSoundAgain has created new ones.
void FWUpgradeStart(int kind)
{
    (void)kind;
    AppPlayStopWait(1);
    DeviceDrvDestroyForFirmwareUpgrade();
    sync();

    int failed = FWUpgradeWriteParts();
    if (failed > 0) {
        // The image stays on the card for another try.
        FWDebug(-1, "Firmware Upgrade Failed. %d part(s) not written, image kept:%s\n", failed, firmwarePath[0]);
        AppGuiIPCNotificationCommand(FW_NOTICE_FAILED);
    } else {
        // Reached only when no part failed, so the image is not removed while it may still be
        // needed.
        if (!firmwareKeep && ExistsFile(firmwarePath[0]) > 0) FWDelete(firmwarePath[0], 0);
        sleep(2);
        AppGuiIPCNotificationCommand(AppGetUpgradeMode() >= 1 ? 25 : 22);
        FWDebug(0, "Firmware Upgrade Finished. System Reboot\n");
    }

    FWSoundAgain();
    AppPlayWav(failed > 0 ? FW_PROMPT_UPGRADE_FAIL : FW_PROMPT_UPGRADE_DONE, 0);
    AppPlayStopWait(1);
    DeviceDrvDestroyForFirmwareUpgrade();
    sync();
    if (lcdDrv != nullptr) {
        lcdDrv->TurnOff();
        lcdDrv->Reset();
    }
    if (firmwareKeep && ledDrv != nullptr) ledDrv->SetStatusMode(2);
    // Repeats the request every second in case the call comes back, so control never returns to a
    // caller whose drivers are gone. A kept image still matches the search by name, and that case
    // powers off rather than restarting.
    for (;;) {
        if (firmwareKeep) {
            DeviceDrvPowerOff();
        } else {
            DeviceDrvSystemReboot(1);
        }
        sleep(1);
        FWDebug(0, "Reboot\n");
    }
}
