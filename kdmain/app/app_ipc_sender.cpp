/*
 * Builds IPC records for the screen, recorder and player programs and puts them on the queue. The
 * senders differ in record type and payload: a whole status record, one or two 32-bit words, a
 * struct, raw bytes or nothing. They share AppIPCSend, except that AppRecordIPCCommand builds and
 * sends in two steps so its lock covers the copy alone. The senders return nothing, so a caller
 * does not learn whether a record went out.
 */
#include "app_ipc.h"

#include <pthread.h>

#include <cstring>

#include "app.h"
#include "ipc_catalogue.h"
#include "ipc_record_size.h"
#include "ipc_sender.h"
#include "ipc_service.h"
#include "led.h"
#include "device_manager.h"
#include "gps.h"
#include "userdata.h"

// The records sent here are in the receivers' size table.
static_assert(sizeof(GPS_SENSITIVITY) == IPC_RECORD_GPS_SENSITIVITY_SIZE, "GPS page record");
static_assert(sizeof(SPEEDCAM_INFO) == IPC_RECORD_SPEEDCAM_INFO_SIZE, "speed-camera record");
static_assert(USERDATA_RECORD_SIZE == IPC_RECORD_USER_DATA_SIZE, "user-data record");

static void AppIPCSend(int type, int id, const void* data, int size)
{
    IPC_MESSAGE message;
    // When the record cannot be built, the message is dropped here and nothing reaches the queue.
    if (!IpcBuildMessage(&message, type, id, data, size)) return;
    IPCMessageSend(&message);
}

void AppIPCDataCommand(int type, int id, const void* data, int size)
{
    AppDebug(3, "AppIPCDataCommand - msg_type(%d), msg_id(%d), data_size(%d)\n", type, id, size);
    // Tested before building so that an oversized payload leaves its own log line. A payload of
    // exactly IPC_MESSAGE_DATA_MAX bytes still passes.
    if (size > IPC_MESSAGE_DATA_MAX) {
        AppDebug(-1, "AppIPCDataCommand - data_size overflow!!(Maximum size is %d)\n", IPC_MESSAGE_DATA_MAX);
        return;
    }
    AppIPCSend(type, id, data, size);
}

// The KDMAIN_INFO snapshot is copied without a lock: its only writer is the
// controller loop and every field is written whole.
void AppGuiIPCCommand(int id)
{
    AppDebug(3, "IPC_MSG_TYPE_KDSCREEN - command:%d, type:%d, id:%d, size:%d\n", id, IPC_MSG_TYPE_KDSCREEN, id,
             static_cast<int>(sizeof(KDMAIN_INFO)));
    AppIPCSend(IPC_MSG_TYPE_KDSCREEN, id, &appContext.info, sizeof(KDMAIN_INFO));
}

void AppGuiIPCParamCommand(int id, int param)
{
    AppDebug(3, "IPC_MSG_TYPE_KDSCREEN param - %d, %d\n", id, param);
    int32_t value = param;
    AppIPCSend(IPC_MSG_TYPE_KDSCREEN, id, &value, sizeof(value));
}

void AppGuiIPC2ParamsCommand(int id, int param1, int param2)
{
    AppDebug(3, "IPC_MSG_TYPE_KDSCREEN param - %d, %d, %d\n", id, param1, param2);
    // param1 is the first word and param2 the second; the receiver reads them by position from an
    // 8-byte payload.
    int32_t values[2] = {param1, param2};
    AppIPCSend(IPC_MSG_TYPE_KDSCREEN, id, values, sizeof(values));
}

void AppGuiIPCGPSSenseParamCommand(int id, GPS_SENSITIVITY* sense)
{
    AppDebug(3, "IPC_MSG_TYPE_KDSCREEN param - %d\n", id);
    // The call is logged before this test, so a log line does not prove that a record was sent.
    if (sense == nullptr) return;
    AppIPCSend(IPC_MSG_TYPE_KDSCREEN, id, sense, sizeof(GPS_SENSITIVITY));
}

void AppGuiSpeedCamIPCCommand(int id, SPEEDCAM_INFO info)
{
    AppDebug(3, "IPC_MSG_TYPE_KDSCREEN gps - %d\n", id);
    // info is this function's own copy, so its address stays valid for the whole send.
    AppIPCSend(IPC_MSG_TYPE_KDSCREEN, id, &info, sizeof(info));
}

void AppGuiIPCNotificationCommand(int notice)
{
    AppDebug(3, "IPC_MSG_TYPE_KDSCREEN - IPC_MSG_ID_KDSCREEN_NOTIFICATION : %d\n", notice);
    int32_t value = notice;
    AppIPCSend(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_NOTIFICATION, &value, sizeof(value));
}

void AppGuiIPCNotificationParamCommand(int notice, int param)
{
    AppDebug(3, "IPC_MSG_TYPE_KDSCREEN - IPC_MSG_ID_KDSCREEN_NOTIFICATION : type:%d, param:%d\n", notice, param);
    // Same message id as the plain notification, but with 8 payload bytes in place of 4: the
    // notice comes first, then its parameter.
    int32_t values[2] = {notice, param};
    AppIPCSend(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_NOTIFICATION, values, sizeof(values));
}

// The recorder record is copied under its lock, so the snapshot is never a
// half-replaced record.
void AppRecordIPCCommand(int id)
{
    AppDebug(3, "IPC_MSG_TYPE_KDCAPTURE - command:%d, type:%d, id:%d, size:%d\n", id, IPC_MSG_TYPE_KDCAPTURE, id,
             static_cast<int>(sizeof(KDCAPTURE_INFO)));
    IPC_MESSAGE message;
    pthread_mutex_lock(&recordInfoLock);
    int built = IpcBuildMessage(&message, IPC_MSG_TYPE_KDCAPTURE, id, &appContext.recordInfo, sizeof(KDCAPTURE_INFO));
    pthread_mutex_unlock(&recordInfoLock);
    // Sent after the unlock, so a slow queue does not hold up the threads that need
    // recordInfoLock.
    if (built) IPCMessageSend(&message);
}

void AppRecordIPCUserDataCommand(int id, const void* data, int size)
{
    AppDebug(4, "IPC_MSG_TYPE_KDCAPTURE - user data command:%d, type:%d, id:%d, size:%d\n", id, IPC_MSG_TYPE_KDCAPTURE,
             id, size);
    if (size > IPC_MESSAGE_DATA_MAX) {
        AppDebug(-1, "AppIPCDataCommand - data_size overflow!!(Maximum size is %d)\n", IPC_MESSAGE_DATA_MAX);
        return;
    }
    AppIPCSend(IPC_MSG_TYPE_KDCAPTURE, id, data, size);
}

void AppPlayerIPCCommand(int id)
{
    AppDebug(3, "IPC_MSG_TYPE_KDREPLAY - %d\n", id);
    // The command carries no payload; the id alone tells the player what to do.
    AppIPCSend(IPC_MSG_TYPE_KDREPLAY, id, nullptr, 0);
}

void AppRecordGsensorStart()
{
    if (ledDrv != nullptr) ledDrv->SetStatusMode(8);
    AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_GSENSOR);
}

// Sends nothing until the recorder has reported its state once.
int AppRecordUserDataCallBack(const char* data, int size)
{
    // recordStatus is read under the lock because the receive thread may be replacing the whole
    // record. While it is -1 the data is dropped, not kept for later. The result is 0 either way.
    pthread_mutex_lock(&recordInfoLock);
    int reported = appContext.recordInfo.recordStatus != -1;
    pthread_mutex_unlock(&recordInfoLock);
    if (!reported) return 0;
    AppRecordIPCUserDataCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_USERDATA_UPDATE, data, size);
    return 0;
}
