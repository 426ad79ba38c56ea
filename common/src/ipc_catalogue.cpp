/*
 * Translates message numbers to names and back. One list, ipc_catalogue.def, is expanded under
 * different macros into a table and into switch cases, so they share their numbers. Numbers become
 * names through the switches; the other look-ups use the table.
 */
#include "ipc_catalogue.h"

#include <cstdio>
#include <cstring>

namespace {

const IPC_CATALOGUE_ENTRY catalogue[] = {
#define IPC_ID(name, number, console) {number, #name, console},
#include "ipc_catalogue.def"
};

const int catalogueSize = static_cast<int>(sizeof(catalogue) / sizeof(catalogue[0]));

// Unnamed numbers print as their decimal; one buffer per thread keeps
// concurrent loggers apart.
const char* NumberText(int number)
{
    // Sixteen bytes hold the longest int, "-2147483648". The next unnamed look-up on the same
    // thread overwrites the text.
    thread_local char text[16];
    snprintf(text, sizeof(text), "%d", number);
    return text;
}

}  // namespace

// A switch rather than a search: a number written twice in the list does not compile.
const char* IpcMsgName(int id)
{
    switch (id) {
#define IPC_ID(name, number, console) case number: return #name;
// The end mark gets a name here but has no table entry, so IpcMsgIdFromName does not find it.
#define IPC_END(name, number) case number: return #name;
#include "ipc_catalogue.def"
    default:
        return NumberText(id);
    }
}

const char* IpcMsgTypeName(int type)
{
    switch (type) {
#define IPC_TYPE(name, number) case number: return #name;
#include "ipc_catalogue.def"
    default:
        return NumberText(type);
    }
}

int IpcMsgIdFromName(const char* name)
{
    if (name == nullptr) return -1;
    for (const IPC_CATALOGUE_ENTRY& entry : catalogue) {
        if (strcmp(entry.name, name) == 0) return entry.id;
    }
    return -1;
}

int IpcCatalogueCount(int processType)
{
    switch (processType) {
// Only the listed type numbers reach the count; 1001 falls to the default.
#define IPC_TYPE(name, number) case number:
#include "ipc_catalogue.def"
        break;
    default:
        return -1;
    }
    int count = 0;
    for (const IPC_CATALOGUE_ENTRY& entry : catalogue) {
        // Type 2000 owns ids 2000 to 2999.
        if (entry.id >= processType && entry.id < processType + 1000) count++;
    }
    return count;
}

int IpcCatalogueSize()
{
    return catalogueSize;
}

const IPC_CATALOGUE_ENTRY* IpcCatalogueEntry(int index)
{
    if (index < 0 || index >= catalogueSize) return nullptr;
    return &catalogue[index];
}
