// The forms of the record-size table that one program's receiver checks, for
// tests that hold their own cases against the table. Header only: the test
// links the table itself.
#pragma once

#include <set>
#include <utility>

#include "ipc_record_size.h"

namespace kdtest {

// {id, size} of every form whose id lies in the thousand of process `type`.
inline std::set<std::pair<int, int>> RecordForms(long type)
{
    std::set<std::pair<int, int>> forms;
    for (int i = 0; i < IpcRecordSizeCount(); i++) {
        const IPC_RECORD_SIZE_ENTRY* e = IpcRecordSizeEntry(i);
        if (e->id / 1000 == type / 1000) forms.insert({e->id, e->size});
    }
    return forms;
}

}  // namespace kdtest
