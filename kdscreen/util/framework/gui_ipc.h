// kdscreen's IPC side: the sender family (to kdmain, kdreplay, kdcapture and
// itself), the UI request posting functions of the screens, and the copies of
// the status records the IPC receive thread keeps.
#pragma once

#include <cstdint>

#include "bb_tm.h"
#include "kdmain_info.h"
#include "kdreplay_info.h"

#define GPS_SENSITIVITY_SIZE 272
#define PARK_AI_EVENT_SIZE 27

// IPC senders.
void GuiIPCCommand(int id);
void GuiIPCParamCommand(int id, int param);
void GuiPlayerIPCCommand(int id);
void GuiPlayerIPCParamCommand(int id, int param);
void GuiPlayerIPCPlayCommand(int id, KDREPLAY_INFO* info);
void GuiPlayerIPCZoomCommand(int id, KDREPLAY_ZOOM zoom);
void GuiPlayerIPCCaptureCommand(int id, KDREPLAY_CAPTURE capture);
// The player's 184-byte thumbnail frame request, passed on as it is.
void GuiPlayerIPCThumbCommand(int id, const void* request);
void GuiAppIPCCommand(int id);
void GuiAppIPCParamCommand(int id, int param);
void GuiAppIPC2ParamCommand(int id, int param1, int param2);
void GuiRecordFileRemoveCommand(int id, REMOVE_FILE_INFO* info);
void GuiIPCDataCommand(int type, int id, void* data, int size);
void GuiSendAliveMsg();
// The timer service's callback: a timer's id, sent to kdscreen's own type.
int GuiTimerCallback(long id);

// UI requests to the UI request thread (channel 200).
void GuiCommand(int id);
void GuiParamCommand(int id, int param);
void Gui2ParamCommand(int id, int param1, int param2);
void GuiPlayCommand(int id, KDREPLAY_INFO info);
void GuiZoomCommand(int id, KDREPLAY_ZOOM zoom);
void GuiPlayCaptureCommand(int id, KDREPLAY_CAPTURE capture);
void GuiFileRemoveCommand(int id, REMOVE_FILE_INFO* info);

// Record copies of the IPC receive thread, which alone changes them and
// reads them through these pointers.
KDMAIN_INFO* GetBlackBoxAppInfo();
KDREPLAY_INFO* GetBlackBoxPlayerInfo();
void* GetBlackBoxGPSSensitivityInfo();
void GuiIpcClearCopies();

// Replaces a copy with a received payload (at most the copy's size). A record
// whose text fields hold no terminator is refused whole: 0, the copy unchanged.
int GuiIpcTakeAppInfo(const void* data, int size);
int GuiIpcTakePlayerInfo(const void* data, int size);
// The record state of the first screen of a start mode, set in the copy.
void GuiIpcSetRecordState(int recordMode, int recordStatus);
// The copy's record status, for a thread other than the IPC receive thread.
int GuiIpcAppRecordStatus();

// Parking-event store of the live screen.
void SetParkEventInfo(int impactCount, int motionCount, BB_TM start, BB_TM end);
void GetParkEventInfo(int* impactCount, int* motionCount, BB_TM* start, BB_TM* end);
int CheckParkEventInfoSave();
void SetParkAI2EventInfo(const char* data);
void GetParkAI2EventInfo(char* out);
