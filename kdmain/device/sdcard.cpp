#include "sdcard.h"

#include <cstdio>
#include <cstring>

#include "board.h"

CSDcard::CSDcard(int id, const char* name, const char* cardLabel)
{
    DriverSetup(id, name, "BB_DEBUG_SDCARD");
    memset(label, 0, sizeof(label));
    if (cardLabel != nullptr) strncpy(label, cardLabel, sizeof(label) - 1);
    status[0] = status[1] = 0;
    DrvDebug(0, "%s, ID:%d, Dbg:%d, label:%s\n", GetName(), id, debugLevel, label);
    CSDcard::Init();
}

CSDcard::~CSDcard()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CSDcard::Init()
{
    WorkerStart(100, ThreadMain);
}

void* CSDcard::ThreadMain(void* arg)
{
    static_cast<CSDcard*>(arg)->Thread();
    return nullptr;
}

void CSDcard::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CSDcard::Cycle(int64_t nowMs)
{
    (void)nowMs;
}

// Ready while the mount table lists the card's folder.
int CSDcard::SDReady(int slot)
{
    if (slot != 0) return 0;
    FILE* mounts = fopen(BoardPath("/proc/mounts").c_str(), "r");
    if (mounts == nullptr) return 0;
    char line[256];
    int ready = 0;
    while (!ready && fgets(line, sizeof(line), mounts) != nullptr) {
        char device[128];
        char folder[128];
        if (sscanf(line, "%127s %127s", device, folder) == 2 && strcmp(folder, "/mnt/mmc") == 0) ready = 1;
    }
    fclose(mounts);
    return ready;
}

int CSDcard::SDInsertCheck(int slot)
{
    return SDReady(slot);
}

void CSDcard::SetSDStatus(int slot, int value)
{
    if (slot < 0 || slot > 1) return;
    status[slot] = value;
}

int CSDcard::GetSDStatus(int slot)
{
    if (slot < 0 || slot > 1) return -1;
    return status[slot];
}

void CSDcard::Notification()
{
    DrvDebug(0, "Notification\n");
}

int CSDcard::DiskUsedSize(int slot)
{
    return 0;
}
