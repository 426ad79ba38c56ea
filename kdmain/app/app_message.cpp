/*
 * Packs command ids and their arguments into a SYSTEM_MESSAGE for the UI or the ADAS channel and
 * hands it to SystemMessageSend through AppPost. Larger payloads are first copied into a heap
 * block, which travels in data with a byte count in param2. The receiving side ends that block's
 * life with AppUiMessageTakeData, which copies and frees, or with AppUiMessageFree. If the block
 * cannot be allocated the message still goes out, with param2 0 and data null. Separately,
 * AppMsgName turns an id back into its catalogue name.
 */
#include "app_message.h"

#include <cstring>

#include "app.h"
#include "platform_util.h"
#include "system_message_service.h"

typedef struct {
    int id;
    const char* name;
} APP_MSG_ENTRY;

// Expanded from the same catalogue as the APP_MSG_ID enum, so ids and names cannot drift apart.
// AppMsgName searches it by halves, so the catalogue must list its ids in ascending order; an
// entry out of order may not be found.
static const APP_MSG_ENTRY appMsgTable[] = {
#define APP_MSG(name, number) {number, #name},
#include "app_msg_catalogue.def"
#undef APP_MSG
};

const char* AppMsgName(int id)
{
    int low = 0;
    // With five entries the search covers 0..4 and starts at 2; an id larger than that entry's
    // moves low to 3. An unknown id ends with low above high.
    int high = static_cast<int>(sizeof(appMsgTable) / sizeof(appMsgTable[0])) - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        if (appMsgTable[middle].id == id) return appMsgTable[middle].name;
        if (appMsgTable[middle].id < id) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return nullptr;
}

static void AppPost(int type, int id, int param1, int param2, void* data)
{
    SYSTEM_MESSAGE message;
    message.type = type;
    message.id = id;
    message.param1 = param1;
    message.param2 = param2;
    message.data = data;
    SystemMessageSend(&message);
}

// A fresh block holding `size` bytes of `source` (zeros where source is short).
static void* AppBlock(const void* source, int size, int total)
{
    void* block = bbMemAlloc(total);
    if (block == nullptr) return nullptr;
    memset(block, 0, total);
    // Nothing here compares size with total: the caller must keep size no larger than total.
    if (source != nullptr && size > 0) memcpy(block, source, size);
    return block;
}

void AppUiCommand(int id)
{
    AppDebug(3, "APP_MSG_TYPE_UI - %d\n", id);
    AppPost(APP_MSG_TYPE_UI, id, 0, 0, nullptr);
}

void AppUiParamCommand(int id, int param)
{
    AppDebug(3, "APP_MSG_TYPE_UI param - %d, %d\n", id, param);
    AppPost(APP_MSG_TYPE_UI, id, param, 0, nullptr);
}

void AppUi2ParamCommand(int id, int param1, int param2)
{
    AppDebug(3, "APP_MSG_TYPE_UI param - %d, %d, %d\n", id, param1, param2);
    AppPost(APP_MSG_TYPE_UI, id, param1, param2, nullptr);
}

void AppUiSDStatusCommand(int id, SDCARD_MASSAGE status)
{
    AppDebug(3, "APP_MSG_TYPE_UI sd status - %d, sd1:%x, sd2:%x\n", id, status.sd1Status, status.sd1Size);
    void* block = AppBlock(&status, sizeof(status), sizeof(status));
    AppPost(APP_MSG_TYPE_UI, id, 0, block != nullptr ? static_cast<int>(sizeof(status)) : 0, block);
}

void AppUiGpsRMCCommand(int id, GPS_GPRMC rmc)
{
    AppDebug(3, "APP_MSG_TYPE_UI GPS RMC - %d\n", id);
    void* block = AppBlock(&rmc, sizeof(rmc), sizeof(rmc));
    AppPost(APP_MSG_TYPE_UI, id, 0, block != nullptr ? static_cast<int>(sizeof(rmc)) : 0, block);
}

void AppUiSpeedCamCommand(int id, SPEEDCAM_INFO info)
{
    AppDebug(3, "APP_MSG_TYPE_UI gps - %d\n", id);
    void* block = AppBlock(&info, sizeof(info), sizeof(info));
    AppPost(APP_MSG_TYPE_UI, id, 0, block != nullptr ? static_cast<int>(sizeof(info)) : 0, block);
}

// Block: kind, strength, conf, ai (a byte each), then the text and its NUL,
// zero-filled to text length + 7 bytes. param2 is the whole block's size, so a
// receiver, which copies at most param2 bytes, gets every byte of it.
void AppUiCatM1GPSCommand(int id, int type, int kind, int strength, int conf, int ai, const char* text)
{
    int length = (text != nullptr) ? static_cast<int>(strlen(text)) : 0;
    // Four leading bytes, the text, its NUL and two spare zero bytes: "OK" makes a block of 9, and
    // no text at all still makes one of 7.
    int param2 = length + 7;
    if (length > 0) {
        AppDebug(3, "APP_MSG_TYPE_UI Cat M1 GPS - command: %d, type: %d, kind: %d, strength: %d, conf:%d, ai:%d, size:%d\n",
                 id, type, kind, strength, conf, ai, param2);
    } else {
        AppDebug(3, "APP_MSG_TYPE_UI Cat M1 GPS - command: %d, type: %d, kind: %d, strength: %d, conf:%d, ai:%d, size:0(NULL)\n",
                 id, type, kind, strength, conf, ai);
    }
    unsigned char* block = static_cast<unsigned char*>(AppBlock(nullptr, 0, param2));
    if (block == nullptr) {
        AppPost(APP_MSG_TYPE_UI, id, type, 0, nullptr);
        return;
    }
    // The casts keep the low eight bits, so 300 arrives as 44 and -1 as 255.
    block[0] = static_cast<unsigned char>(kind);
    block[1] = static_cast<unsigned char>(strength);
    block[2] = static_cast<unsigned char>(conf);
    block[3] = static_cast<unsigned char>(ai);
    if (length > 0) memcpy(block + 4, text, length);
    AppPost(APP_MSG_TYPE_UI, id, type, param2, block);
}

void AppUiRecDoneCommand(int id, const char* fileName)
{
    if (fileName == nullptr || fileName[0] == '\0') {
        AppDebug(3, "APP_MSG_TYPE_UI RecDone:%d, filename:NULL\n", id);
        AppPost(APP_MSG_TYPE_UI, id, 0, 0, nullptr);
        return;
    }
    AppDebug(3, "APP_MSG_TYPE_UI RecDone:%d, filename:%s\n", id, fileName);
    int length = static_cast<int>(strlen(fileName));
    // The NUL is in the block but not in param2: "a.avi" makes 6 bytes with param2 5.
    // AppUiMessageTakeData gives a terminated name only if the buffer is larger than param2, since
    // the terminator then comes from the zero fill.
    void* block = AppBlock(fileName, length + 1, length + 1);
    AppPost(APP_MSG_TYPE_UI, id, 0, block != nullptr ? length : 0, block);
}

void AppAdasCommand(int id)
{
    AppDebug(3, "APP_MSG_TYPE_ADAS - %d\n", id);
    AppPost(APP_MSG_TYPE_ADAS, id, 0, 0, nullptr);
}

void AppAdasParamCommand(int id, int param)
{
    AppDebug(3, "APP_MSG_TYPE_ADAS - %d, parameter:%d\n", id, param);
    AppPost(APP_MSG_TYPE_ADAS, id, param, 0, nullptr);
}

void AppAdas2ParamCommand(int id, int param1, int param2)
{
    AppDebug(3, "APP_MSG_TYPE_ADAS - %d, parameter1:%d, parameter2:%d\n", id, param1, param2);
    AppPost(APP_MSG_TYPE_ADAS, id, param1, param2, nullptr);
}

// Runs on the timer service's thread: it only posts.
int AppTimerCallback(long timerId)
{
    AppDebug(3, "APP_MSG_TYPE_UI - APP_MSG_ID_UI_TIMER : %d\n", static_cast<int>(timerId));
    AppPost(APP_MSG_TYPE_UI, APP_MSG_ID_UI_TIMER, static_cast<int>(timerId), 0, nullptr);
    return 1;
}

int AppUiMessageTakeData(SYSTEM_MESSAGE* message, void* out, int size)
{
    int copied = 0;
    if (out != nullptr && size > 0) memset(out, 0, size);
    if (message->data != nullptr) {
        if (message->param2 > 0 && out != nullptr && size > 0) {
            // A block of 9 bytes taken into a buffer of 4 yields 4 bytes; the rest is freed with
            // it and cannot be fetched later.
            copied = message->param2 < size ? message->param2 : size;
            memcpy(out, message->data, copied);
        }
        bbMemFree(message->data);
        // Cleared so that a second take, or AppUiMessageFree on the same message, does not free
        // the block twice.
        message->data = nullptr;
    }
    return copied;
}

void AppUiMessageFree(SYSTEM_MESSAGE* message)
{
    if (message->data != nullptr) {
        bbMemFree(message->data);
        message->data = nullptr;
    }
}
