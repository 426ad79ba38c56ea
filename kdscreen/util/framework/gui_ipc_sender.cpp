// The sender family, the timer callback and the UI request posting functions.
#include <cstring>

#include "gui.h"
#include "gui_ipc.h"
#include "ipc_catalogue.h"
#include "ipc_record_size.h"
#include "ipc_sender.h"
#include "platform_util.h"
#include "system_message_service.h"

// Sends nothing but a type and an id. The senders after it differ in the type they address and in
// the payload they attach.
void GuiIPCCommand(int id)
{
    GuiDebug(3, "IPC_MSG_TYPE_KDSCREEN - %d\n", id);
    IpcSendCommand(IPC_MSG_TYPE_KDSCREEN, id);
}

void GuiIPCParamCommand(int id, int param)
{
    GuiDebug(3, "IPC_MSG_TYPE_KDSCREEN param - %d, %d\n", id, param);
    IpcSendParam(IPC_MSG_TYPE_KDSCREEN, id, param);
}

void GuiPlayerIPCCommand(int id)
{
    GuiDebug(3, "IPC_MSG_TYPE_KDREPLAY - %d\n", id);
    IpcSendCommand(IPC_MSG_TYPE_KDREPLAY, id);
}

void GuiPlayerIPCParamCommand(int id, int param)
{
    GuiDebug(3, "IPC_MSG_TYPE_KDREPLAY param - %d, %d\n", id, param);
    IpcSendParam(IPC_MSG_TYPE_KDREPLAY, id, param);
}

// The length comes from the type and not from the caller, so info has to point at one whole
// KDREPLAY_INFO.
void GuiPlayerIPCPlayCommand(int id, KDREPLAY_INFO* info)
{
    GuiDebug(3, "IPC_MSG_TYPE_KDREPLAY play - %d\n", id);
    IpcSendData(IPC_MSG_TYPE_KDREPLAY, id, info, sizeof(KDREPLAY_INFO));
}

// Takes the record by value, so the address handed on is that of this call's own copy, which ends
// with the call.
void GuiPlayerIPCZoomCommand(int id, KDREPLAY_ZOOM zoom)
{
    GuiDebug(3, "IPC_MSG_TYPE_KDREPLAY play - %d\n", id);
    IpcSendData(IPC_MSG_TYPE_KDREPLAY, id, &zoom, sizeof(zoom));
}

void GuiPlayerIPCCaptureCommand(int id, KDREPLAY_CAPTURE capture)
{
    GuiDebug(3, "IPC_MSG_TYPE_KDREPLAY play - %d\n", id);
    IpcSendData(IPC_MSG_TYPE_KDREPLAY, id, &capture, sizeof(capture));
}

// The request is untyped here; what the caller passes must hold at least
// IPC_RECORD_THUMB_REQUEST_SIZE readable bytes.
void GuiPlayerIPCThumbCommand(int id, const void* request)
{
    GuiDebug(3, "IPC_MSG_TYPE_KDREPLAY play - %d\n", id);
    IpcSendData(IPC_MSG_TYPE_KDREPLAY, id, request, IPC_RECORD_THUMB_REQUEST_SIZE);
}

void GuiAppIPCCommand(int id)
{
    GuiDebug(3, "IPC_MSG_TYPE_KDMAIN - %d\n", id);
    IpcSendCommand(IPC_MSG_TYPE_KDMAIN, id);
}

void GuiAppIPCParamCommand(int id, int param)
{
    GuiDebug(3, "IPC_MSG_TYPE_KDMAIN param - %d, %d\n", id, param);
    IpcSendParam(IPC_MSG_TYPE_KDMAIN, id, param);
}

void GuiAppIPC2ParamCommand(int id, int param1, int param2)
{
    GuiDebug(3, "IPC_MSG_TYPE_KDMAIN param - %d, %d, %d\n", id, param1, param2);
    IpcSend2Params(IPC_MSG_TYPE_KDMAIN, id, param1, param2);
}

void GuiRecordFileRemoveCommand(int id, REMOVE_FILE_INFO* info)
{
    // The precision ends the printed path at REMOVE_FILE_PATH_MAX characters even when it fills
    // its field without a terminator. info is already read here, so it must not be null.
    GuiDebug(3, "IPC_MSG_TYPE_KDCAPTURE : %.*s\n", REMOVE_FILE_PATH_MAX, info->path);
    IpcSendData(IPC_MSG_TYPE_KDCAPTURE, id, info, sizeof(REMOVE_FILE_INFO));
}

void GuiIPCDataCommand(int type, int id, void* data, int size)
{
    // A payload of exactly IPC_MESSAGE_DATA_MAX bytes still goes out; a larger one is dropped
    // whole, and the caller learns of it only through the log.
    if (size > IPC_MESSAGE_DATA_MAX) {
        GuiDebug(-1, "GuiIPCDataCommand - data_size overflow!!(Maximum size is %d)\n", IPC_MESSAGE_DATA_MAX);
        return;
    }
    GuiDebug(3, "GuiIPCDataCommand - msg_type(%d), msg_id(%d), data_size(%d)\n", type, id, size);
    IpcSendData(type, id, data, size);
}

void GuiSendAliveMsg()
{
    GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_GUI_ALIVE);
}

// ---- UI requests ------------------------------------------------------------

namespace {

void PostRequest(int id, int param1, int param2)
{
    // No record travels along: GuiParamCommand(7, 3) arrives here as id 7, param1 3, param2 0 and
    // a null data pointer.
    SYSTEM_MESSAGE msg = {GUI_MSG_TYPE_UI, id, param1, param2, nullptr};
    SystemMessageSend(&msg);
}

// Posts a request carrying its own copy of a record; without memory the
// request goes without it, and the UI request thread ignores it.
void PostRecord(int id, const void* record, int size)
{
    // The copy has to live on the heap, because callers such as GuiZoomCommand pass the address of
    // a parameter that is gone once they return. It is not freed here; the pointer travels on in
    // the message.
    void* copy = bbMemAlloc(size);
    SYSTEM_MESSAGE msg = {GUI_MSG_TYPE_UI, id, 0, 0, nullptr};
    if (copy != nullptr) {
        memcpy(copy, record, size);
        // Size and pointer are set together, so a message without data also carries size 0.
        msg.param2 = size;
        msg.data = copy;
    }
    SystemMessageSend(&msg);
}

}  // namespace

void GuiCommand(int id)
{
    GuiDebug(3, "GUI_MSG_TYPE_UI - %d\n", id);
    PostRequest(id, 0, 0);
}

void GuiParamCommand(int id, int param)
{
    GuiDebug(3, "GUI_MSG_TYPE_UI param - %d, %d\n", id, param);
    PostRequest(id, param, 0);
}

void Gui2ParamCommand(int id, int param1, int param2)
{
    GuiDebug(3, "GUI_MSG_TYPE_UI param - %d, %d, %d\n", id, param1, param2);
    PostRequest(id, param1, param2);
}

void GuiPlayCommand(int id, KDREPLAY_INFO info)
{
    GuiDebug(3, "GUI_MSG_TYPE_UI play - %d\n", id);
    PostRecord(id, &info, sizeof(info));
}

void GuiZoomCommand(int id, KDREPLAY_ZOOM zoom)
{
    GuiDebug(3, "GUI_MSG_TYPE_UI play - %d\n", id);
    PostRecord(id, &zoom, sizeof(zoom));
}

void GuiPlayCaptureCommand(int id, KDREPLAY_CAPTURE capture)
{
    GuiDebug(3, "GUI_MSG_TYPE_UI play - %d\n", id);
    PostRecord(id, &capture, sizeof(capture));
}

void GuiFileRemoveCommand(int id, REMOVE_FILE_INFO* info)
{
    GuiDebug(3, "GuiFileRemoveCommand : %.*s\n", REMOVE_FILE_PATH_MAX, info->path);
    PostRecord(id, info, sizeof(REMOVE_FILE_INFO));
}

// Does no timer work itself; it turns the timer's id, narrowed from long to int, into a message
// and leaves the work to the receiver.
int GuiTimerCallback(long id)
{
    GuiDebug(3, "IPC_MSG_TYPE_KDSCREEN - IPC_MSG_ID_KDSCREEN_TIMER : %d\n", static_cast<int>(id));
    IpcSendParam(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_TIMER, static_cast<int>(id));
    return 1;
}
