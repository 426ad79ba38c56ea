// SD card: finds the card's block device, mounts it, classifies it, formats it
// on request and follows insertion and removal through kernel uevents. It
// reports to the controller with the card status record (205), the re-insert
// message (215) and the remove message (201).
#pragma once

#include <pthread.h>
#include <sys/select.h>

#include <atomic>
#include <cstdint>

#include "driver_base.h"
#include "kdcapture_info.h"   // SD_INFO

// The card status report posted with 205: slot 0 status and size (MB), slot 1 status and size.
typedef struct {
    int32_t sd1Status;
    int32_t sd1Size;
    int32_t sd2Status;
    int32_t sd2Size;
} SDCARD_MASSAGE;

static_assert(sizeof(SDCARD_MASSAGE) == 16, "SDCARD_MASSAGE is 16 bytes");


// Slot status codes.
#define SD_STATUS_UNKNOWN -1
#define SD_STATUS_NO_CARD 0
#define SD_STATUS_READY 1
#define SD_STATUS_ERROR 2
#define SD_STATUS_NOT_SUPPORT 4
#define SD_STATUS_NEED_FORMAT 5
#define SD_STATUS_EXFAT 7
#define SD_STATUS_WRITE_PROTECT 8

// File systems of a mounted card.
#define SD_FS_NONE 0
#define SD_FS_FAT 1
#define SD_FS_EXFAT 2

#define SD_SLOT_MAX 1
#define SD_MIN_SIZE_MB 7168
#define SD_MIN_CLUSTER_KB 32

class CSDcard : public CDriverBase {
public:
    CSDcard(int id, const char* name, const char* label);
    ~CSDcard() override;
    void Init() override;

    int SDInsertCheck(int slot);
    static int SDReady(int slot);
    int GetSDStatus(int slot);
    void SetSDStatus(int slot, int status);
    char* GetSDDevName(int slot);
    char* GetSDMountPathName(int slot);

    int FindDevice(int slot);
    int Mount(int slot);
    int Umount(int slot);
    int Umount();
    int IsMount(int slot);
    int DiskSize(int slot);
    static int DiskUsedSize(int slot);
    int ClusterSize(int slot);
    static int GetDiskSize(int slot, SD_INFO* out);
    // 1 when the card was formatted and mounted again as FAT; 0 when nothing
    // was done, the card could not be unmounted, mkfs.fat failed or the new
    // file system did not mount.
    int Format(int slot);
    int ReadOnlyCheck(int slot);
    int WriteProtectCheck(int slot);
    void Notification();
    int Reinsert();
    int GetFsType(int slot);

    // The start-up pass (1 when the uevent loop may follow) and one turn of
    // the uevent loop: the thread runs them, tests step them.
    int StartPass();
    void EventStep(int timeoutMs);

    // Devices created while this is set start no thread: tests step them.
    static void SetHandStepped(int on);
    // The pause the device waits with (retries, unmount attempts, after a
    // format); null restores the real one.
    static void SetWaitFunction(void (*waitMs)(int));

private:
    static void* ThreadMain(void* arg);
    void Thread();
    void Wait(int ms);
    void Event(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void UeventAdd(const char* text, int length);
    void UeventRemove(const char* text, int length);
    void FixPartitionType(int slot);

    std::atomic<int> status[SD_SLOT_MAX];
    int sizeMB[SD_SLOT_MAX];
    int clusterKB[SD_SLOT_MAX];
    int freeMB[SD_SLOT_MAX];
    char mmcName[SD_SLOT_MAX][64];
    char devPath[SD_SLOT_MAX][64];
    char mountPath[SD_SLOT_MAX][64];
    std::atomic<unsigned char> fsType[SD_SLOT_MAX];
    char label[128];
    int m_socketFd;
    fd_set readSet;
    // Mount, unmount and format of the card never run at the same time.
    pthread_mutex_t mountLock;
};
