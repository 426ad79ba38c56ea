// kdmain's IPC side: the sender family bound to kdscreen, kdcapture and
// kdreplay, and the receive thread that turns IPC records into internal messages.
#pragma once

#include "ipc_message.h"

#include "gps.h"

void AppIPCDataCommand(int type, int id, const void* data, int size);
void AppGuiIPCCommand(int id);
void AppGuiIPCParamCommand(int id, int param);
void AppGuiIPC2ParamsCommand(int id, int param1, int param2);
void AppGuiIPCGPSSenseParamCommand(int id, GPS_SENSITIVITY* sense);
void AppGuiSpeedCamIPCCommand(int id, SPEEDCAM_INFO info);
void AppGuiIPCNotificationCommand(int notice);
void AppGuiIPCNotificationParamCommand(int notice, int param);
void AppRecordIPCCommand(int id);
void AppRecordIPCUserDataCommand(int id, const void* data, int size);
void AppPlayerIPCCommand(int id);

void AppRecordGsensorStart();
int AppRecordUserDataCallBack(const char* data, int size);

// The receive thread and the handling of one record (the thread's body).
void* IPCAppInterfaceThread(void* arg);
void IPCAppHandleMessage(IPC_MESSAGE* message);
