/*
 * Builds each record on the stack and hands it to IPCMessageSend. The command and parameter forms
 * only shape a payload for IpcSendData, which sends nothing when IpcBuildMessage refuses the size.
 */
#include "ipc_sender.h"

#include <cstring>

#include "ipc_service.h"

int IpcBuildMessage(IPC_MESSAGE* message, int type, int id, const void* data, int size)
{
    if (size < 0 || size > IPC_MESSAGE_DATA_MAX) return 0;
    message->type = type;
    message->id = id;
    message->size = size;
    memset(message->data, 0, sizeof(message->data));
    // Null data with a positive size keeps that size and sends zeros.
    if (size > 0 && data != nullptr) memcpy(message->data, data, size);
    return 1;
}

int IpcSendData(int type, int id, const void* data, int size)
{
    IPC_MESSAGE message;
    if (!IpcBuildMessage(&message, type, id, data, size)) return 0;
    IPCMessageSend(&message);
    return 1;
}

int IpcSendCommand(int type, int id)
{
    return IpcSendData(type, id, nullptr, 0);
}

int IpcSendParam(int type, int id, int param)
{
    int32_t value = param;
    return IpcSendData(type, id, &value, sizeof(value));
}

int IpcSend2Params(int type, int id, int param1, int param2)
{
    int32_t values[2] = {param1, param2};
    return IpcSendData(type, id, values, sizeof(values));
}
