// The IPC vocabulary every program shares: process types and message ids,
// expanded from ipc_catalogue.def, and their names for logs and the console.
#pragma once

#include <cstdint>

// Process types: the `type` of IPC_MESSAGE.
enum IPC_MSG_TYPE {
#define IPC_TYPE(name, number) name = number,
#include "ipc_catalogue.def"
};

// Message ids: the `id` of IPC_MESSAGE. Compared by number only.
enum IPC_MSG_ID {
#define IPC_ID(name, number, console) name = number,
#define IPC_END(name, number) name = number,
#include "ipc_catalogue.def"
};

// One catalogued id (the end mark is not one).
typedef struct {
    int32_t id;
    const char* name;
    int32_t console;   // 1 when the developer console offers it by name
} IPC_CATALOGUE_ENTRY;

// The name of a message id. A number without a name comes back as its
// decimal text in a buffer of the calling thread, valid until that thread's
// next call for an unnamed number.
const char* IpcMsgName(int id);
// The name of a process type, or its decimal text like IpcMsgName.
const char* IpcMsgTypeName(int type);
// The id a name stands for, -1 when no catalogued id has that name.
int IpcMsgIdFromName(const char* name);

// The ids in the thousand a process type owns; -1 when `processType` is not one.
int IpcCatalogueCount(int processType);
// All catalogued ids in ascending order, for walking the table.
int IpcCatalogueSize();
const IPC_CATALOGUE_ENTRY* IpcCatalogueEntry(int index);   // nullptr outside 0..size-1
