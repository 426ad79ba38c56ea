/*
 * Keeps one SD card mounted and its condition known. The worker thread runs StartPass once to
 * find, mount and classify the card and post a report, then loops in EventStep, where kernel
 * uevents lead to UeventAdd or UeventRemove. FindDevice fills the device and mount paths that
 * mounting, formatting and the checks depend on, so it has to succeed first. Mount, Umount and
 * Format serialize on a recursive mountLock, while sizes are exchanged under StateHold, and the
 * status and file system type are atomics. The static calls reach the object through cardDevice.
 */
#include "sdcard.h"

#include <fcntl.h>
#include <glob.h>
#include <mntent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_message.h"
#include "board.h"
#include "device_manager.h"
#include "hw_card.h"
#include "hw_uevent.h"
#include "platform_util.h"

#define SD_PERIOD 100
// Together with the retry pause this bounds the search: 5 passes of 500 ms mean that an absent
// card is given up after about 2.5 seconds.
#define SD_FIND_PASSES 5
#define SD_FIND_RETRY_MS 500
#define SD_MOUNT_TRIES 20
#define SD_UMOUNT_TRIES 11
#define SD_UMOUNT_PAUSE_MS 100
#define SD_SOCKET_RETRY_MS 100
#define SD_FORMAT_PAUSE_MS 1000
#define SD_UEVENT_BUFFER 4096
#define SD_FAT_MAGIC 0x4D44
// The number statfs gives for FUSE mounts in general. It is taken as exFAT here because
// mount.exfat is the FUSE helper that Mount starts.
#define SD_FUSE_MAGIC 0x65735546
#define SD_MBR_SIZE 512
// The partition table of a boot record begins at byte 446 and the type is byte 4 of an entry, so
// the first partition's type is at 446 + 4 = 450.
#define SD_MBR_TYPE_OFFSET 450
#define SD_MBR_FAT32_LBA 0x0C
#define SD_LABEL_MAX 11

#define SD_EVENT_COLOR "\033[1m\033[31m"
#define SD_COLOR_END "\033[0m"
#define SD_DASHES "------------------------------------------------------------\n"

static int sdHandStepped = 0;
// Shared by all card devices; while it is null, Wait really sleeps.
static void (*sdWait)(int) = nullptr;
// The one card device, for the calls made on the class.
// Read by the static calls from any thread (a signal's clean-up too).
static std::atomic<CSDcard*> cardDevice{nullptr};

void CSDcard::SetHandStepped(int on)
{
    sdHandStepped = on;
}

void CSDcard::SetWaitFunction(void (*waitMs)(int))
{
    sdWait = waitMs;
}

static const char* SDInsertNode(int slot)
{
    return slot == 0 ? "/sys/devices/platform/soc/sdc0/sunxi_insert" : "/sys/devices/platform/soc/sdc1/sunxi_insert";
}

static const char* SDDiskName(int slot)
{
    return slot == 0 ? "mmcblk0" : "mmcblk1";
}

// 1 when the card-detect node says "inserted"; an unreadable node says nothing.
static int ReadInsertState(int slot)
{
    char text[256];
    DeviceNodeRead(SDInsertNode(slot), text, sizeof(text));
    int inserted = strstr(text, "inserted") != nullptr ? 1 : 0;
    printf("\n%s\n", inserted ? "sdcard insert" : "sdcard detection failed, re insert!!");
    fflush(stdout);
    return inserted;
}

// A volume label mkfs.fat may be given: 1-11 characters a FAT label may hold.
static int SDLabelValid(const char* text)
{
    // Null counts as length 0, and the length test below comes first, so text[0] is never read
    // through a null pointer.
    size_t length = text != nullptr ? strlen(text) : 0;
    if (length == 0 || length > SD_LABEL_MAX || text[0] == ' ' || text[0] == '-') return 0;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) continue;
        // strchr also matches the string's terminator, so a zero byte has to be ruled out before
        // the search.
        if (c != '\0' && strchr(" !#$%&'()-@^_`{}~", c) != nullptr) continue;
        return 0;
    }
    return 1;
}

// Builds a line for the log only. HwCardRunArgv receives the separate words, so a label containing
// a space stays one argument even though the log shows it as two.
static std::string SDJoin(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& word : argv) line += (line.empty() ? "" : " ") + word;
    return line;
}

/* Construction */

CSDcard::CSDcard(int id, const char* name, const char* cardLabel)
{
    DriverSetup(id, name, "BB_DEBUG_SDCARD");
    memset(label, 0, sizeof(label));
    // One byte less than the buffer is copied into zeroed memory, so a label of 127 characters or
    // more is cut and still terminated.
    if (cardLabel != nullptr) strncpy(label, cardLabel, sizeof(label) - 1);
    DrvDebug(0, "%s, ID:%d, Dbg:%d, label:%s\n", GetName(), id, debugLevel, label);
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive because Format holds the lock while it calls Umount and Mount, which take it
    // again; StartPass and UeventAdd call Mount the same way. A plain mutex would deadlock there.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mountLock, &attributes);
    pthread_mutexattr_destroy(&attributes);
    for (int i = 0; i < SD_SLOT_MAX; i++) {
        status[i] = SD_STATUS_UNKNOWN;
        sizeMB[i] = clusterKB[i] = freeMB[i] = 0;
        mmcName[i][0] = devPath[i][0] = mountPath[i][0] = '\0';
        fsType[i] = SD_FS_NONE;
    }
    m_socketFd = -1;
    FD_ZERO(&readSet);
    cardDevice = this;
    // Comes last because the thread it may start uses the lock, the paths and the status set
    // above.
    CSDcard::Init();
}

CSDcard::~CSDcard()
{
    DrvDebug(2, "~%s\n", GetName());
    // The worker has to be stopped before the socket is closed and the mutex destroyed, since its
    // thread uses both.
    WorkerStop();
    if (m_socketFd >= 0) {   // a hand-stepped device has no thread to close it
        HwUeventClose(m_socketFd);
        m_socketFd = -1;
    }
    // Cleared only if it still points here, so destroying an older device does not unregister a
    // newer one.
    if (cardDevice == this) cardDevice = nullptr;
    pthread_mutex_destroy(&mountLock);
}

void CSDcard::Init()
{
    m_socketFd = -1;
    // The hand-stepped flag is read at this moment, so changing it later has no effect on a device
    // that already exists.
    WorkerStart(SD_PERIOD, ThreadMain, sdHandStepped != 0);
}

void* CSDcard::ThreadMain(void* arg)
{
    static_cast<CSDcard*>(arg)->Thread();
    return nullptr;
}

void CSDcard::Wait(int ms)
{
    // An installed function replaces the sleep entirely, so retries and format pauses take only as
    // long as that function does.
    if (sdWait != nullptr) {
        sdWait(ms);
        return;
    }
    usleep(static_cast<useconds_t>(ms) * 1000);
}

void CSDcard::Event(const char* format, ...)
{
    char text[128];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    DrvDebug(-1, SD_DASHES);
    DrvDebug(-1, SD_EVENT_COLOR "[EVENT] %s" SD_COLOR_END "\n", text);
    DrvDebug(-1, SD_DASHES);
}

/* Slot accessors */

int CSDcard::SDInsertCheck(int slot)
{
    if (slot != 0) return 0;
    return ReadInsertState(slot);
}

int CSDcard::SDReady(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) {
        CSDcard* card = cardDevice;
        if (card != nullptr) card->DrvDebug(-1, "SDReady sd index error : %d\n", slot);
        return 0;
    }
    // The pointer is loaded once into a local, so the null test and the use refer to the same
    // value even if the global changes in between.
    CSDcard* card = cardDevice;
    return card != nullptr && card->status[slot] == SD_STATUS_READY ? 1 : 0;
}

// The -1 for a bad slot equals SD_STATUS_UNKNOWN, so a caller cannot tell the two apart by the
// value alone.
int CSDcard::GetSDStatus(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) {
        DrvDebug(-1, "GetSDStatus sd index error : %d\n", slot);
        return -1;
    }
    return status[slot];
}

void CSDcard::SetSDStatus(int slot, int value)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) {
        DrvDebug(-1, "SetSDStatus sd index error : %d\n", slot);
        return;
    }
    status[slot] = value;
}

// Hands out the internal buffer, not a copy. FindDevice rewrites it in place, and it is an empty
// string while no device has been found; null means a bad slot.
char* CSDcard::GetSDDevName(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) {
        DrvDebug(-1, "GetSDDevName sd index error : %d\n", slot);
        return nullptr;
    }
    return devPath[slot];
}

char* CSDcard::GetSDMountPathName(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) {
        DrvDebug(-1, "GetSDMountPathName sd index error : %d\n", slot);
        return nullptr;
    }
    return mountPath[slot];
}

int CSDcard::GetFsType(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) return SD_FS_NONE;
    return fsType[slot];
}

/* Finding, mounting and unmounting */

int CSDcard::FindDevice(int slot)
{
    // Each pass tries the first partition and then the whole disk, for cards without a partition
    // table: /dev/mmcblk0p1, then /dev/mmcblk0. Whichever exists is left in the name and path
    // fields for the other methods.
    if (slot < 0 || slot >= SD_SLOT_MAX) return 0;
    const char* disk = SDDiskName(slot);
    for (int pass = 1; pass <= SD_FIND_PASSES; pass++) {
        snprintf(mmcName[slot], sizeof(mmcName[slot]), "%sp1", disk);
        // The limit of 58 makes the result fit exactly: 5 characters of "/dev/", 58 of name and
        // the terminator fill the 64 bytes of devPath.
        snprintf(devPath[slot], sizeof(devPath[slot]), "/dev/%.58s", mmcName[slot]);
        int found = access(BoardPath(devPath[slot]).c_str(), F_OK) == 0;
        if (!found) {
            snprintf(mmcName[slot], sizeof(mmcName[slot]), "%s", disk);
            snprintf(devPath[slot], sizeof(devPath[slot]), "/dev/%.58s", mmcName[slot]);
            found = access(BoardPath(devPath[slot]).c_str(), F_OK) == 0;
        }
        if (found) {
            snprintf(mountPath[slot], sizeof(mountPath[slot]), "%s", slot == 0 ? "/mnt/mmc" : "/mnt/mmc1");
            DrvDebug(0, "SDcard[%d] %d(retry:%d) - mmc:%s, dev:%s, mount:%s\n", slot, 1, pass, mmcName[slot],
                     devPath[slot], mountPath[slot]);
            return 1;
        }
        // Empty paths are how Mount, Umount and Format recognize that there is no card, so a
        // failed pass must not leave its last guess behind.
        mmcName[slot][0] = devPath[slot][0] = mountPath[slot][0] = '\0';
        Wait(SD_FIND_RETRY_MS);
        DrvDebug(-1, "SDcard[%d] %d(retry:%d). SD found retry.\n", slot, 0, pass);
    }
    DrvDebug(-1, "SDcard[%d] %d(retry:%d) - mmc:%s, dev:%s, mount:%s\n", slot, 0, SD_FIND_PASSES, mmcName[slot],
             devPath[slot], mountPath[slot]);
    return 0;
}

// Each turn first asks what is on the mount path. If it is neither FAT nor FUSE, the path is
// unmounted and vfat is tried, then exFAT, for up to 20 tries. Returns 1 once statfs has confirmed
// the file system.
int CSDcard::Mount(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) return 0;
    pthread_mutex_lock(&mountLock);
    int mounted = 0;
    for (int tries = 0; tries < SD_MOUNT_TRIES && !mounted;) {
        // Reset on every turn so that a type set by an earlier one does not survive a turn that
        // finds nothing.
        fsType[slot] = SD_FS_NONE;
        if (devPath[slot][0] == '\0' || mountPath[slot][0] == '\0') {
            DrvDebug(-1, "SD[%d] is NULL. mount skip. retry:%d\n", slot, tries);
            tries++;
            continue;
        }
        struct statfs info;
        memset(&info, 0, sizeof(info));
        // statfs also succeeds on a plain directory with nothing mounted on it and then describes
        // the file system underneath. The type therefore decides, not the return value alone.
        int result = HwCardStatfs(mountPath[slot], &info);
        if (result == 0 && info.f_type == SD_FAT_MAGIC) {
            fsType[slot] = SD_FS_FAT;
            DrvDebug(0, "SD[%d] is FAT(%s:0x%x). already sd is mount(%d).\n", slot, mountPath[slot],
                     static_cast<unsigned>(info.f_type), tries);
            mounted = 1;
            break;
        }
        if (result == 0 && info.f_type == SD_FUSE_MAGIC) {
            fsType[slot] = SD_FS_EXFAT;
            DrvDebug(0, "SD[%d] is exFAT(%s:0x%x). already sd is mount(%d).\n", slot, mountPath[slot],
                     static_cast<unsigned>(info.f_type), tries);
            mounted = 1;
            break;
        }
        // Saved at once because the logging and the calls that follow may overwrite errno.
        int error = errno;
        DrvDebug(0, "SD[%d] mount try(%d).(ret:%d, f_type:%x). MountPath:%s, mountStatus:%d, error:%d(%s)\n", slot, tries,
                 result, static_cast<unsigned>(info.f_type), mountPath[slot], static_cast<int>(fsType[slot]), error,
                 strerror(error));
        // Clears whatever occupies the path before a new mount. The result is ignored because
        // having nothing to unmount is the usual case.
        HwCardUmount(mountPath[slot]);
        HwCardSync();
        // A successful vfat mount uses up one try and goes round again: mounted at try 0, it is
        // confirmed by the statfs of try 1.
        if (HwCardMount(devPath[slot], mountPath[slot], "vfat", 0, "") == 0) {
            tries++;
            HwCardSync();
            fsType[slot] = SD_FS_FAT;
            DrvDebug(0, "SD[%d] vfat mount ok(%d). (mount:%s -> %s)\n", slot, tries, devPath[slot], mountPath[slot]);
            continue;   // the next try's statfs confirms the mount
        }
        std::vector<std::string> exfat = {"mount.exfat", "-o", "nonempty", devPath[slot], mountPath[slot]};
        DrvDebug(0, "%s\n", SDJoin(exfat).c_str());
        // The helper's exit code is not used; the statfs below decides whether the card really
        // became a FUSE mount.
        HwCardRunArgv(exfat);
        HwCardSync();
        memset(&info, 0, sizeof(info));
        if (HwCardStatfs(mountPath[slot], &info) == 0 && info.f_type == SD_FUSE_MAGIC) {
            fsType[slot] = SD_FS_EXFAT;
            DrvDebug(0, "SD[%d] exfat mount ok(%d). (mount:%s -> %s)\n", slot, tries, devPath[slot], mountPath[slot]);
            mounted = 1;
            break;
        }
        error = errno;
        DrvDebug(-1, "SD[%d] mount failed. retry:%d, error:%d(%s)\n", slot, tries, error, strerror(error));
        tries++;
    }
    pthread_mutex_unlock(&mountLock);
    return mounted;
}

// Returns 1 when the card was unmounted and also when there was nothing to unmount. Format relies
// on this to go ahead with a card that never mounted. 0 means a bad slot or that all attempts
// failed.
int CSDcard::Umount(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) return 0;
    pthread_mutex_lock(&mountLock);
    HwCardRunArgv({"ps"});
    DrvDebug(0, "Umount. status:%d, index:%d, path:%s, %d\n", static_cast<int>(status[slot]), slot, mountPath[slot],
             static_cast<int>(fsType[slot]));
    int result = 1;
    struct statfs info;
    memset(&info, 0, sizeof(info));
    if (fsType[slot] == SD_FS_NONE || mountPath[slot][0] == '\0') {
        DrvDebug(0, "SD[%d] is NULL. umount skip.\n", slot);
    } else if (HwCardStatfs(mountPath[slot], &info) != 0 ||
               (info.f_type != SD_FAT_MAGIC && info.f_type != SD_FUSE_MAGIC)) {
        // The directory exists but holds another file system, typically the one it lies on, so no
        // unmount is attempted and the result stays 1.
        DrvDebug(0, "SD[%d] is Not FAT(%s - %d, %x). umount skip.\n", slot, mountPath[slot],
                 static_cast<int>(fsType[slot]), static_cast<unsigned>(info.f_type));
    } else {
        DrvDebug(0, "SD[%d] is FAT(%s). umount try.\n", slot, mountPath[slot]);
        result = 0;
        // Each attempt flushes and then waits 100 ms to let users of the card finish. With 11
        // attempts a busy card holds the caller, and mountLock, for at least 1.1 seconds.
        for (int attempt = 1; attempt <= SD_UMOUNT_TRIES; attempt++) {
            HwCardSync();
            Wait(SD_UMOUNT_PAUSE_MS);
            if (HwCardUmount(mountPath[slot]) == 0) {
                fsType[slot] = SD_FS_NONE;
                DrvDebug(0, "SD[%d] is FAT(%s). umount ok(%d).\n", slot, mountPath[slot], attempt);
                result = 1;
                break;
            }
            int error = errno;
            if (attempt < SD_UMOUNT_TRIES) {
                DrvDebug(0, "umount retry[%d]. error:%d(%s)\n", attempt, error, strerror(error));
                DrvDebug(0, "========================================================\n");
                // Lists the processes that use the mount, to show in the log what keeps it busy.
                // It is skipped after the last attempt.
                HwCardRunArgv({"fuser", "-m", mountPath[slot]});
                DrvDebug(0, "========================================================\n");
            } else {
                fsType[slot] = SD_FS_NONE;
                DrvDebug(-1, "Fail, umount(%d).\n", 0);
            }
        }
    }
    pthread_mutex_unlock(&mountLock);
    return result;
}

int CSDcard::Umount()
{
    Umount(0);
    DrvDebug(0, "All sd umount.\n");
    return 1;
}

// Returns 1 for a vfat or FUSE mount, -1 when the same device and directory are mounted with
// another type, and 0 when there is no such entry or the table cannot be opened.
int CSDcard::IsMount(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) return 0;
    FILE* table = setmntent(BoardPath("/proc/mounts").c_str(), "r");
    if (table == nullptr) {
        DrvDebug(-1, "SD[%d] IsMount - %s open error:%d(%s)\n", slot, "/proc/mounts", errno, strerror(errno));
        return 0;
    }
    int result = 0;
    struct mntent entry;
    char buffer[512];
    while (getmntent_r(table, &entry, buffer, sizeof(buffer)) != nullptr) {
        if (strcmp(entry.mnt_fsname, devPath[slot]) != 0 || strcmp(entry.mnt_dir, mountPath[slot]) != 0) continue;
        // Only the first four letters are compared, so types such as "fuseblk" and "fuse.exfat"
        // are accepted as well.
        if (strncmp(entry.mnt_type, "vfat", 4) == 0 || strncmp(entry.mnt_type, "fuse", 4) == 0) {
            result = 1;
        } else {
            DrvDebug(0, "SD[%d] IsMount - Not FAT mount : %s, %s, %s\n", slot, entry.mnt_fsname, entry.mnt_dir,
                     entry.mnt_type);
            result = -1;
        }
        endmntent(table);
        return result;
    }
    endmntent(table);
    DrvDebug(0, "SD[%d] IsMount - no mount : %s, %s\n", slot, devPath[slot], mountPath[slot]);
    return 0;
}

/* Sizes */

int CSDcard::DiskSize(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) return 0;
    {
        StateHold hold(this);
        // Zeroed before measuring, so a failed statfs leaves 0 and not the figures of an earlier
        // card. The lock is released again before statfs, which may be slow on a card.
        sizeMB[slot] = clusterKB[slot] = freeMB[slot] = 0;
    }
    struct statfs info;
    memset(&info, 0, sizeof(info));
    if (HwCardStatfs(mountPath[slot], &info) != 0) {
        DrvDebug(-1, "SD[%d] DiskSize. %s statfs error:%d(%s)\n", slot, mountPath[slot], errno, strerror(errno));
        return 0;
    }
    if (debugLevel >= 3) {
        DrvDebug(3, "f_type    - %x\n", static_cast<unsigned>(info.f_type));
        DrvDebug(3, "f_bsize   - %d\n", static_cast<int>(info.f_bsize));
        DrvDebug(3, "f_blocks  - %d\n", static_cast<int>(info.f_blocks));
        DrvDebug(3, "f_bfree   - %d\n", static_cast<int>(info.f_bfree));
        DrvDebug(3, "f_bavail  - %d\n", static_cast<int>(info.f_bavail));
        DrvDebug(3, "f_files   - %d\n", static_cast<int>(info.f_files));
        DrvDebug(3, "f_ffree   - %d\n", static_cast<int>(info.f_ffree));
        DrvDebug(3, "f_fsid    - %d\n", info.f_fsid.__val[0]);
        DrvDebug(3, "f_namelen - %d\n", static_cast<int>(info.f_namelen));
    }
    // On vfat the block size reported by statfs is the cluster size, so 32768 bytes become 32 KB,
    // just enough for SD_MIN_CLUSTER_KB.
    int cluster = static_cast<int>(info.f_bsize / 1024);
    int size = 0;
    int free = 0;
    if (info.f_blocks != 0) {
        uint64_t blocks = info.f_blocks;
        uint64_t available = info.f_bavail;
        // Blocks times KB per block divided by 1024 gives MB, with the division done first. For
        // 500000 blocks of 32 KB: 500000 / 1024 = 488, and 488 * 32 = 15616 MB. The remainder of
        // fewer than 1024 blocks is dropped.
        size = static_cast<int>((blocks / 1024) * static_cast<uint64_t>(cluster));
        free = static_cast<int>((available / 1024) * static_cast<uint64_t>(cluster));
    }
    {
        // All three values are stored in one hold, so GetDiskSize cannot copy a mixture of old and
        // new figures.
        StateHold hold(this);
        clusterKB[slot] = cluster;
        sizeMB[slot] = size;
        freeMB[slot] = free;
    }
    DrvDebug(0, "SD[%d] DiskSize:%d MBytes, FreeSize:%d MBytes, Cluster:%d KBytes\n", slot, size, free, cluster);
    return size;
}

// The result is the free share in percent: 7808 MB free of 15616 MB gives 50. It works on the
// values stored by the last DiskSize and does not touch the card.
int CSDcard::DiskUsedSize(int slot)
{
    CSDcard* card = cardDevice;
    if (card == nullptr || slot < 0 || slot >= SD_SLOT_MAX) return 0;
    StateHold hold(card);
    int size = card->sizeMB[slot];
    int free = card->freeMB[slot];
    // Prevents a division by zero before a size is known, and returns 0 for figures that do not
    // fit together.
    if (size == 0 || size < free) return 0;
    return 100 * free / size;
}

int CSDcard::ClusterSize(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) return 0;
    int cluster;
    {
        StateHold hold(this);
        cluster = clusterKB[slot];
    }
    DrvDebug(0, "SD[%d] Cluster size:%d KBytes\n", slot, cluster);
    return cluster;
}

// Copies the stored values without measuring. It returns 1 even if they are still 0, so a caller
// has to look at the size to know whether a measurement succeeded.
int CSDcard::GetDiskSize(int slot, SD_INFO* out)
{
    CSDcard* card = cardDevice;
    if (card == nullptr || out == nullptr || slot < 0 || slot >= SD_SLOT_MAX) return 0;
    StateHold hold(card);
    out->sizeMB = card->sizeMB[slot];
    out->clusterKB = card->clusterKB[slot];
    out->freeMB = card->freeMB[slot];
    return 1;
}

/* Format */

// Partition 1 of the boot record becomes FAT32 with LBA. The disk is opened
// for update: it is never truncated.
void CSDcard::FixPartitionType(int slot)
{
    DrvDebug(0, "FAT32 info update start\n");
    char disk[64];
    char partition[72];
    snprintf(disk, sizeof(disk), "/dev/%s", SDDiskName(slot));
    snprintf(partition, sizeof(partition), "%sp1", disk);
    // Without a partition node the card has no partition table, and byte 450 of its first sector
    // would belong to the file system itself, so nothing is written.
    if (access(BoardPath(partition).c_str(), F_OK) != 0) {
        DrvDebug(-1, "MMCBLOCK(%s) file is not exist. No Partition Info.  Error:%d(%s)\n", disk, errno, strerror(errno));
        DrvDebug(0, "FAT32 info update end\n");
        return;
    }
    FILE* file = fopen(BoardPath(disk).c_str(), "r+b");
    if (file == nullptr) {
        DrvDebug(-1, "MMCBLOCK(%s) Open Error:%d(%s)\n", disk, errno, strerror(errno));
        DrvDebug(0, "FAT32 info update end\n");
        return;
    }
    unsigned char mbr[SD_MBR_SIZE];
    if (fread(mbr, 1, sizeof(mbr), file) != sizeof(mbr)) {
        DrvDebug(-1, "MMCBLOCK(%s) Read Error:%d(%s)\n", disk, errno, strerror(errno));
    } else if (mbr[SD_MBR_TYPE_OFFSET] == SD_MBR_FAT32_LBA) {
        DrvDebug(0, "MMCBLOCK(%s) Already info OK. %02X\n", disk, mbr[SD_MBR_TYPE_OFFSET]);
    } else {
        // The whole sector is written back with this one byte changed, which keeps the boot code
        // and the other partition entries as they were read.
        mbr[SD_MBR_TYPE_OFFSET] = SD_MBR_FAT32_LBA;
        // The seek returns to the start of the disk and is also required by C between reading and
        // writing on an update stream. The flush pushes the sector out before it is read back.
        if (fseek(file, 0, SEEK_SET) != 0 || fwrite(mbr, 1, sizeof(mbr), file) != sizeof(mbr) || fflush(file) != 0) {
            DrvDebug(-1, "MMCBLOCK(%s) Write Error:%d(%s)\n", disk, errno, strerror(errno));
        } else {
            unsigned char check[SD_MBR_SIZE];
            if (fseek(file, 0, SEEK_SET) != 0 || fread(check, 1, sizeof(check), file) != sizeof(check)) {
                DrvDebug(-1, "MMCBLOCK(%s) Verify Read Error:%d(%s)\n", disk, errno, strerror(errno));
            } else {
                // The comparison is only logged; Format does not learn the outcome.
                DrvDebug(0, "MMCBLOCK(%s) Verify %s. %02X\n", disk,
                         check[SD_MBR_TYPE_OFFSET] == SD_MBR_FAT32_LBA ? "OK" : "ERROR", check[SD_MBR_TYPE_OFFSET]);
            }
        }
    }
    fclose(file);
    DrvDebug(0, "FAT32 info update end\n");
}

// The lock is held from the first check to the end, so a mount started by an insertion event
// cannot slip in between the unmount and mkfs.fat.
int CSDcard::Format(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) return 0;
    pthread_mutex_lock(&mountLock);
    if (mountPath[slot][0] == '\0') {
        DrvDebug(-1, "SD[%d] Format Error. Invalid status:%d,%s. ret:%d\n", slot, static_cast<int>(fsType[slot]),
                 mountPath[slot], 0);
        pthread_mutex_unlock(&mountLock);
        return 0;
    }
    // mkfs.fat must not run on a mounted file system, so a card that stays busy ends the format
    // before anything is erased.
    if (!Umount(slot)) {
        DrvDebug(-1, "SD[%d] Format Error. umount failed. ret:%d\n", slot, 0);
        pthread_mutex_unlock(&mountLock);
        return 0;
    }
    // -I lets mkfs.fat work on a whole disk, which is needed when FindDevice found no partition
    // and settled on the disk itself.
    std::vector<std::string> mkfs = {"mkfs.fat", "-I", "-v"};
    // An unusable label does not stop the format; the card is then made without the -n option.
    if (SDLabelValid(label)) {
        mkfs.push_back("-n");
        mkfs.push_back(label);
    } else {
        DrvDebug(-1, "SD[%d] Format label invalid(%s). formatted without a label.\n", slot, label);
    }
    // 64 sectors of 512 bytes make clusters of 32 KB, the minimum StartPass accepts. A smaller
    // value would have a freshly formatted card classified as needing a format again.
    mkfs.push_back("-s64");
    mkfs.push_back("-F32");
    mkfs.push_back(devPath[slot]);
    DrvDebug(0, "SD[%d] Format:%s\n", slot, SDJoin(mkfs).c_str());
    int made = HwCardRunArgv(mkfs);
    DrvDebug(0, "SD[%d] Format Done\n", slot);
    HwCardSync();
    Wait(SD_FORMAT_PAUSE_MS);

    // Mounted before the mkfs.fat result is examined, so the card is put back on its path, where
    // possible, even after a failed format.
    int mounted = Mount(slot);
    if (made != 0) {
        DrvDebug(-1, "SD[%d] Format Error. mkfs.fat failed(%d). mount:%d\n", slot, made, mounted);
        pthread_mutex_unlock(&mountLock);
        return 0;
    }
    // Any mount other than FAT counts as failure, since it means the new file system is not the
    // one in use.
    int result = mounted == 1 && fsType[slot] == SD_FS_FAT ? 1 : 0;
    if (result) status[slot] = SD_STATUS_READY;
    DrvDebug(0, "SD[%d] Format Mount:%d, SDStatus:%d\n", slot, mounted, static_cast<int>(status[slot]));
    FixPartitionType(slot);
    pthread_mutex_unlock(&mountLock);
    return result;
}

/* Checks */

// 0 when the card is mounted read-only, 1 when not, -1 when the mount table cannot be read.
int CSDcard::ReadOnlyCheck(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) return -1;
    FILE* table = setmntent(BoardPath("/proc/mounts").c_str(), "r");
    if (table == nullptr) return -1;
    int result = 1;
    char options[256] = "";
    struct mntent entry;
    char buffer[512];
    while (getmntent_r(table, &entry, buffer, sizeof(buffer)) != nullptr) {
        // Only the device is compared, and the first entry found for it decides. A card with no
        // entry gives 1, so this check means something only after a successful mount.
        if (strcmp(entry.mnt_fsname, devPath[slot]) != 0) continue;
        snprintf(options, sizeof(options), "%s", entry.mnt_opts);
        // hasmntopt matches whole options, so "errors=remount-ro", common on vfat mounts, is not
        // mistaken for "ro".
        if (hasmntopt(&entry, "ro") != nullptr) {
            DrvDebug(-1, "SD%d Read-Only detected(%s)\n", slot, options);
            result = 0;
        }
        break;
    }
    endmntent(table);
    DrvDebug(0, "SD%d Read-Only Check. Result:%d(%s)\n", slot, result, options);
    return result;
}

// Returns 1 if the card register shows write protection. A bad slot or no readable register gives
// 0, the same as an unprotected card.
int CSDcard::WriteProtectCheck(int slot)
{
    if (slot < 0 || slot >= SD_SLOT_MAX) return 0;
    // The first card register found: the extended CSD of the debug folder, then
    // the CSD. A pattern that matches nothing yields no line, as "cat" of it would
    // (an SD card has no extended register).
    std::vector<std::string> sources;
    // The folder below mmc0 carries the card's address, which differs between cards, hence the
    // pattern.
    const char* extended = "/sys/kernel/debug/mmc0/mmc*/ext_csd";
    glob_t found;
    if (glob(BoardPath(extended).c_str(), 0, nullptr, &found) == 0) {
        if (found.gl_pathc > 0) sources.push_back(found.gl_pathv[0]);   // inside the board already
        globfree(&found);
    } else {
        sources.push_back("");
    }
    sources.push_back(std::string("/sys/block/") + SDDiskName(slot) + "/device/csd");

    int result = 0;
    char line[257] = "";
    int haveLine = 0;
    for (const std::string& source : sources) {
        if (source.empty()) {
            DrvDebug(0, "SD%d Write Protect Data Empty\n", slot);
            continue;
        }
        if (access(BoardPath(source).c_str(), R_OK) != 0) {
            DrvDebug(0, "SD%d Write Protect Path Open Error:%s\n", slot, source.c_str());
            continue;
        }
        if (!DeviceNodeRead(source.c_str(), line, sizeof(line)) || line[0] == '\0') {
            DrvDebug(0, "SD%d Write Protect Data Empty\n", slot);
            continue;
        }
        haveLine = 1;
        break;
    }
    if (haveLine) {
        size_t length = strlen(line);
        DrvDebug(0, "SD%d Write Protect Data(%d):%s\n", slot, static_cast<int>(length), line);
        if (length > 3) {
            // The fourth character from the end is the hex digit holding the two write protect
            // bits of the CSD, its lowest two. A line ending in 2040 gives digit 2, and 2 & 3 = 2
            // means protected; one ending in 4040 gives 4 & 3 = 0.
            char digit[2] = {line[length - 4], '\0'};
            // A character that is not a hex digit converts to 0 and so counts as unprotected.
            unsigned value = static_cast<unsigned>(strtoul(digit, nullptr, 16));
            if ((value & 3) != 0) {
                DrvDebug(-1, "\n\nSD%d Write Protect(%s, %x)\n\n", slot, line, value);
                result = 1;
            }
        }
    }
    DrvDebug(0, "SD%d Write Protect Check. Result:%d(%s)\n", slot, result, line);
    return result;
}

void CSDcard::Notification()
{
    DrvDebug(-1, SD_DASHES);
    DrvDebug(-1, SD_EVENT_COLOR "[EVENT] SD STATUS(SD0:%d,%dM,SD1:%d,%dM)" SD_COLOR_END "\n",
             static_cast<int>(status[0]), sizeMB[0], 0, 0);
    DrvDebug(-1, SD_DASHES);
    // Only slot 0 exists here, so the second slot's fields are fixed at 0; the report sent by
    // StartPass carries -1 as that status.
    SDCARD_MASSAGE report = {status[0], sizeMB[0], 0, 0};
    AppUiSDStatusCommand(APP_MSG_ID_UI_SD_STATUS, report);
}

int CSDcard::Reinsert()
{
    return 1;
}

/* The thread */

int CSDcard::StartPass()
{
    DrvDebug(0, "start Thread\n");
    struct stat info;
    if (stat(BoardPath("/mnt/mmc").c_str(), &info) != 0 && mkdir(BoardPath("/mnt/mmc").c_str(), 0755) != 0)
        DrvDebug(-1, "can't make %s directory\n", "/mnt/mmc");

    // Retries every 100 ms without a limit; only a socket or a cleared running flag ends the loop.
    for (int attempt = 1; running; attempt++) {
        m_socketFd = HwUeventSocket();
        if (m_socketFd >= 0) break;
        DrvDebug(-1, "socket(%d). socket error(%d, %s). RETRY(%d)\n", m_socketFd, errno, strerror(errno), attempt);
        Wait(SD_SOCKET_RETRY_MS);
    }
    if (m_socketFd < 0) return 0;
    // The socket is bound before the card is searched for, so an insertion or removal during the
    // search waits in the socket for EventStep. A failed bind returns 0, and the thread then ends
    // without an event loop.
    if (HwUeventBind(m_socketFd) != 0) {
        DrvDebug(-1, "bind error(%d, %s).\n", errno, strerror(errno));
        HwUeventClose(m_socketFd);
        m_socketFd = -1;
        return 0;
    }
    DrvDebug(0, "m_socketFd : %d\n", m_socketFd);
    {
        // Only this thread writes the sizes; others read them under the lock.
        StateHold hold(this);
        sizeMB[0] = clusterKB[0] = freeMB[0] = 0;
    }
    fsType[0] = SD_FS_NONE;

    pthread_mutex_lock(&mountLock);
    if (!FindDevice(0)) {
        // The card-detect node separates two cases: a card that is present but has no block device
        // is an error, otherwise the slot is simply empty.
        if (ReadInsertState(0)) {
            DrvDebug(-1, "SD%d device is not found. but sd is insterted. What???\n", 0);
            status[0] = SD_STATUS_ERROR;
            Event("SD%d ERROR", 0);
        } else {
            status[0] = SD_STATUS_NO_CARD;
            Event("SD%d EMPTY", 0);
        }
    } else {
        // READY is the starting assumption, and each test below may replace it. Mount goes first
        // because it sets the file system type and creates the mount table entry that the later
        // tests read.
        status[0] = SD_STATUS_READY;
        if (Mount(0) == 0) {
            status[0] = SD_STATUS_NEED_FORMAT;
            // Tested before read-only, so a protected card that is also mounted read-only is
            // reported as write protected and not as needing a format.
            Event("SD%d Mount ERROR", 0);
        } else if (WriteProtectCheck(0) == 1) {
            status[0] = SD_STATUS_WRITE_PROTECT;
            Event("SD%d Write Protect ERROR", 0);
        } else if (ReadOnlyCheck(0) == 0) {
            status[0] = SD_STATUS_NEED_FORMAT;
            // exFAT is recognized before DiskSize runs, so such a card is reported with size 0.
            Event("SD%d Read-Only ERROR", 0);
        } else if (fsType[0] == SD_FS_EXFAT) {
            status[0] = SD_STATUS_EXFAT;
            Event("SD%d EXFAT", 0);
        } else {
            DiskSize(0);
            DrvDebug(0, "SD[%d] Cluster size:%d KBytes\n", 0, clusterKB[0]);
            // A card sold as 8 GB holds about 7629 MB and passes the limit of 7168; a 4 GB card,
            // about 3814 MB, does not.
            if (sizeMB[0] < SD_MIN_SIZE_MB) {
                status[0] = SD_STATUS_NOT_SUPPORT;
                Event("SD%d NOT SUPPORT", 0);
            } else if (clusterKB[0] >= SD_MIN_CLUSTER_KB) {
                Event("SD%d INSERT", 0);
            } else {
                status[0] = SD_STATUS_NEED_FORMAT;
                Event("SD%d NEED FORMAT", 0);
            }
        }
    }
    pthread_mutex_unlock(&mountLock);

    DrvDebug(-1, SD_DASHES);
    DrvDebug(-1, SD_EVENT_COLOR "[EVENT] SD STATUS(SD0:%d,%dM,SD1:%d,%dM)" SD_COLOR_END "\n",
             static_cast<int>(status[0]), sizeMB[0], -1, 0);
    DrvDebug(-1, SD_DASHES);
    SDCARD_MASSAGE report = {status[0], sizeMB[0], -1, 0};
    AppUiSDStatusCommand(APP_MSG_ID_UI_SD_STATUS, report);
    return 1;
}

void CSDcard::UeventAdd(const char* text, int length)
{
    // A substring match, so events for the disk and for its partitions, such as mmcblk0p1, both
    // pass. Events of other devices are dropped here.
    if (strstr(text, "mmcblk0") == nullptr && strstr(text, "mmcblk1") == nullptr) return;
    // Used for the log only; everything below works on slot 0.
    int index = strstr(text, "mmcblk1") != nullptr ? 1 : 0;
    DrvDebug(3, "Mount MSG(%d, index:%d) : %s\n", length, index, text);
    pthread_mutex_lock(&mountLock);
    if (!FindDevice(0)) {
        DrvDebug(-1, "SD%d is inserted. but device is not found.\n", 0);
    } else {
        Mount(0);
        // One insertion can raise several add events, for the disk and for its partition. After
        // the first has set READY, the later ones only log, so the re-insert message is posted
        // once.
        if (status[0] != SD_STATUS_READY && status[0] != SD_STATUS_EXFAT) {
            status[0] = SD_STATUS_READY;
            Event("SD%d READY", 0);
            AppUiParamCommand(APP_MSG_ID_UI_SD_RE_INSERT, 0);
        } else {
            DrvDebug(0, "SD[%d] is already ready(READY)\n", 0);
        }
    }
    pthread_mutex_unlock(&mountLock);
}

void CSDcard::UeventRemove(const char* text, int length)
{
    if (strstr(text, "mmcblk0") == nullptr && strstr(text, "mmcblk1") == nullptr) return;
    // With the type cleared, a later Umount skips the card that is gone.
    fsType[0] = SD_FS_NONE;
    DrvDebug(3, "Umount SD%d MSG(%d) : %s\n", 0, length, text);
    // Removal also arrives as several events. Only the first one changes the status and posts the
    // remove message.
    if (status[0] == SD_STATUS_NO_CARD) {
        DrvDebug(0, "SD[%d] is already removed(NO DISK)\n", 0);
        return;
    }
    status[0] = SD_STATUS_NO_CARD;
    Event("SD%d REMOVE", 0);
    AppUiParamCommand(APP_MSG_ID_SYSTEM_SD_REMOVE, 0);
}

// One wait for a uevent (at most timeoutMs) and its handling. While disabled
// nothing is read: the datagrams wait in the socket.
void CSDcard::EventStep(int timeoutMs)
{
    if (m_socketFd < 0) return;
    if (!enabled) {
        // Takes the place of the wait in select, so the thread's loop does not spin while the
        // device is disabled.
        Sleep(timeoutMs);
        return;
    }
    // select overwrites the set with its result, so it has to be rebuilt before every call.
    FD_ZERO(&readSet);
    FD_SET(m_socketFd, &readSet);
    struct timeval timeout;
    timeout.tv_sec = timeoutMs / 1000;
    // select wants seconds and microseconds: 1500 ms becomes 1 s and 500000 us, 100 ms becomes 0 s
    // and 100000 us.
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    int ready = select(m_socketFd + 1, &readSet, nullptr, nullptr, &timeout);
    // A timeout is the normal idle case; returning lets the thread look at its running flag again.
    if (ready == 0) return;
    if (ready < 0) {
        DrvDebug(-1, "Select Error(%d, %s)!!!\n", errno, strerror(errno));
        Sleep(timeoutMs);
        return;
    }
    char buffer[SD_UEVENT_BUFFER];
    memset(buffer, 0, sizeof(buffer));
    // At most 4095 bytes are received into the zeroed 4096, so the text is terminated even when a
    // datagram fills the space.
    struct iovec part = {buffer, sizeof(buffer) - 1};
    struct msghdr message;
    memset(&message, 0, sizeof(message));
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t length = recvmsg(m_socketFd, &message, 0);
    if (length < 0) {
        DrvDebug(-1, "recvmsg error(%d, %s).\n", errno, strerror(errno));
        return;
    }
    DrvDebug(4, "len - %d, buf - %s\n", static_cast<int>(length), buffer);
    // A kernel uevent starts with action@path, followed by fields separated by zero bytes. The
    // search stops at the first zero and so sees only that header; actions other than these two
    // are ignored.
    if (strstr(buffer, "add@") != nullptr) UeventAdd(buffer, static_cast<int>(length));
    if (strstr(buffer, "remove@") != nullptr) UeventRemove(buffer, static_cast<int>(length));
}

void CSDcard::Thread()
{
    if (StartPass()) {
        while (running) EventStep(period);
    }
    // Reached after a failed start as well as after a normal stop. Setting the descriptor to -1
    // afterwards keeps the destructor from closing it a second time.
    if (m_socketFd >= 0) HwUeventClose(m_socketFd);
    m_socketFd = -1;
    enabled = 0;
    DrvDebug(2, "end Thread\n");
}
