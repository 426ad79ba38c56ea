// The shape every process's IPC sender family is built on: each process binds
// these to its own destinations and log lines.
#pragma once

#include "ipc_message.h"

// Fills a record: type, id, size, 800 zero bytes, then the payload.
// Returns 0 (and leaves the record untouched) when size is outside 0..800.
int IpcBuildMessage(IPC_MESSAGE* message, int type, int id, const void* data, int size);

// Builds and sends; 0 when the payload is refused, else 1. The send's own
// result is not reported: a full queue loses the record (the service counts it).
int IpcSendData(int type, int id, const void* data, int size);
int IpcSendCommand(int type, int id);
int IpcSendParam(int type, int id, int param);
int IpcSend2Params(int type, int id, int param1, int param2);
