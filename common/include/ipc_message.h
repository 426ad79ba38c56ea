// The record every message between the programs travels in.
#pragma once

#include <cstddef>
#include <cstdint>

#define IPC_MESSAGE_DATA_MAX 800

// Little-endian, 812 bytes. The queue carries the 808 bytes behind `type`;
// `type` is the receiving process type and the System V message type.
typedef struct {
    int32_t type;
    int32_t id;
    int32_t size;                      // meaningful payload bytes, 0..800
    char data[IPC_MESSAGE_DATA_MAX];   // zero behind `size`
} IPC_MESSAGE;

static_assert(sizeof(IPC_MESSAGE) == 812, "IPC_MESSAGE is 812 bytes");
static_assert(offsetof(IPC_MESSAGE, id) == 4, "id at 4");
static_assert(offsetof(IPC_MESSAGE, size) == 8, "size at 8");
static_assert(offsetof(IPC_MESSAGE, data) == 12, "data at 12");

#define IPC_MESSAGE_QUEUE_BODY 808   // bytes behind the type word on the queue
