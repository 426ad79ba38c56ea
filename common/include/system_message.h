// The record threads of one process hand each other through its own queue.
#pragma once

#include <cstdint>

typedef struct {
    int32_t type;    // channel: 100 control loop, 200 requests/commands, 1000 ADAS
    int32_t id;
    int32_t param1;
    int32_t param2;  // or the length of `data` when a block is attached
    void* data;      // heap block from bbMemAlloc, freed by the receiver
} SYSTEM_MESSAGE;
