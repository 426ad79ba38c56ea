// The copies of the status records the IPC receive thread keeps for the
// screens, and the parking-event store of the live screen.
#include <cstring>
#include <mutex>

#include "gui.h"
#include "gui_ipc.h"
#include "ipc_record_size.h"

// The size is defined in two headers; the build stops if they drift apart, since the gpsSense
// array below is sized from only one of them.
static_assert(GPS_SENSITIVITY_SIZE == IPC_RECORD_GPS_SENSITIVITY_SIZE, "the GPS page record of the size table");

namespace {

// appLock covers appInfo alone; the player record, the GPS record and the parking fields have no
// lock. The single object is static, so the counts and parkSaved start at 0.
struct GUI_IPC_STATE {
    std::mutex appLock;   // the app copy's changes, and its reads by other threads
    KDMAIN_INFO appInfo;
    KDREPLAY_INFO playerInfo;
    uint8_t gpsSense[GPS_SENSITIVITY_SIZE];
    int parkSaved;
    int parkImpactCount;
    int parkMotionCount;
    BB_TM parkStart;
    BB_TM parkEnd;
    char parkAiEvent[PARK_AI_EVENT_SIZE];
};

GUI_IPC_STATE s_ipc;

// Searches only the field's own bytes, so a field without a NUL is never read past its end.
bool Terminated(const char* field, size_t size)
{
    return memchr(field, '\0', size) != nullptr;
}

// The first text field of a record that runs to its end without a NUL.
const char* UnterminatedAppField(const KDMAIN_INFO& info)
{
    if (!Terminated(info.modelName, sizeof(info.modelName))) return "modelName";
    if (!Terminated(info.version, sizeof(info.version))) return "version";
    if (!Terminated(info.speedCamDbVersion, sizeof(info.speedCamDbVersion))) return "speedCamDbVersion";
    if (!Terminated(info.peloraDbVersion, sizeof(info.peloraDbVersion))) return "peloraDbVersion";
    return nullptr;
}

const char* UnterminatedPlayerField(const KDREPLAY_INFO& info)
{
    if (!Terminated(info.version, sizeof(info.version))) return "version";
    // Each path entry is checked, unused ones included; the name returned does not tell which
    // entry failed.
    for (int i = 0; i < KDREPLAY_FILE_MAX; i++)
        if (!Terminated(info.filePath[i], sizeof(info.filePath[i]))) return "filePath";
    return nullptr;
}

}  // namespace

// Hands out the copy itself without taking appLock, so other threads need a locked accessor such
// as GuiIpcAppRecordStatus.
KDMAIN_INFO* GetBlackBoxAppInfo()
{
    return &s_ipc.appInfo;
}

KDREPLAY_INFO* GetBlackBoxPlayerInfo()
{
    return &s_ipc.playerInfo;
}

void* GetBlackBoxGPSSensitivityInfo()
{
    return s_ipc.gpsSense;
}

// The inner block releases appLock before the unlocked records are cleared. The parking store is
// left as it is.
void GuiIpcClearCopies()
{
    {
        std::lock_guard<std::mutex> hold(s_ipc.appLock);
        memset(&s_ipc.appInfo, 0, sizeof(s_ipc.appInfo));
    }
    memset(&s_ipc.playerInfo, 0, sizeof(s_ipc.playerInfo));
    memset(s_ipc.gpsSense, 0, sizeof(s_ipc.gpsSense));
}

// Lays the payload over the start of the present copy: if 8 bytes arrive, the first 8 change and
// the rest keep their old values, while bytes beyond the record are dropped. Null or empty input
// changes nothing yet returns 1, as 0 is kept for a refused record.
int GuiIpcTakeAppInfo(const void* data, int size)
{
    if (data == nullptr || size <= 0) return 1;
    // The text check runs on this local candidate, so a refused payload never reaches the shared
    // copy. The lock is needed only for the final assignment, which other threads may be reading.
    KDMAIN_INFO candidate = s_ipc.appInfo;
    memcpy(&candidate, data, size < static_cast<int>(sizeof(candidate)) ? size : sizeof(candidate));
    const char* field = UnterminatedAppField(candidate);
    if (field != nullptr) {
        GuiDebug(-1, "[ERROR] gui ipc msg : KDMAIN_INFO refused: %s holds no terminator\n", field);
        return 0;
    }
    std::lock_guard<std::mutex> hold(s_ipc.appLock);
    s_ipc.appInfo = candidate;
    return 1;
}

void GuiIpcSetRecordState(int recordMode, int recordStatus)
{
    std::lock_guard<std::mutex> hold(s_ipc.appLock);
    s_ipc.appInfo.recordMode = recordMode;
    s_ipc.appInfo.recordStatus = recordStatus;
}

int GuiIpcAppRecordStatus()
{
    std::lock_guard<std::mutex> hold(s_ipc.appLock);
    return s_ipc.appInfo.recordStatus;
}

// Works like GuiIpcTakeAppInfo, short payloads included, but assigns without a lock because
// appLock belongs to the app copy.
int GuiIpcTakePlayerInfo(const void* data, int size)
{
    if (data == nullptr || size <= 0) return 1;
    KDREPLAY_INFO candidate = s_ipc.playerInfo;
    memcpy(&candidate, data, size < static_cast<int>(sizeof(candidate)) ? size : sizeof(candidate));
    const char* field = UnterminatedPlayerField(candidate);
    if (field != nullptr) {
        GuiDebug(-1, "[ERROR] gui ipc msg : KDREPLAY_INFO refused: %s holds no terminator\n", field);
        return 0;
    }
    s_ipc.playerInfo = candidate;
    return 1;
}

// Marks the store as saved even when both counts are 0. Nothing resets the mark, so later calls
// only replace the values.
void SetParkEventInfo(int impactCount, int motionCount, BB_TM start, BB_TM end)
{
    s_ipc.parkImpactCount = impactCount;
    s_ipc.parkMotionCount = motionCount;
    s_ipc.parkStart = start;
    s_ipc.parkEnd = end;
    s_ipc.parkSaved = 1;
}

// A null pointer skips that value, so a caller can ask for just some of them. Before the first
// save the counts read 0; CheckParkEventInfoSave tells that case from a saved 0.
void GetParkEventInfo(int* impactCount, int* motionCount, BB_TM* start, BB_TM* end)
{
    if (impactCount) *impactCount = s_ipc.parkImpactCount;
    if (motionCount) *motionCount = s_ipc.parkMotionCount;
    if (start) *start = s_ipc.parkStart;
    if (end) *end = s_ipc.parkEnd;
}

int CheckParkEventInfoSave()
{
    return s_ipc.parkSaved > 0;
}

// Copies exactly 27 bytes whatever they hold, so `data` must be at least that long; no terminator
// is added and parkSaved is not touched.
void SetParkAI2EventInfo(const char* data)
{
    if (data != nullptr) memcpy(s_ipc.parkAiEvent, data, PARK_AI_EVENT_SIZE);
}

// `out` needs room for all 27 bytes, and the result is a string only if the stored bytes contain a
// NUL.
void GetParkAI2EventInfo(char* out)
{
    if (out != nullptr) memcpy(out, s_ipc.parkAiEvent, PARK_AI_EVENT_SIZE);
}
