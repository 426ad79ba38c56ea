// The payload size of every IPC message whose payload is a record. A
// receiver takes such a message only when its size is exactly that record's
// size; a short or long record never reaches code that reads it field by
// field. Ids whose payload is nothing, one or two integers or a text, and
// ids whose record the receiver does not read (the recorder's alive report,
// the plain stop commands), are not in the table and pass; the player's
// commands that carry one integer are listed as 4-byte records, since a
// missing speed or position is refused rather than taken as 0.
//
// On every receive path, before the message is acted on:
//
//     if (!IpcRecordSizeOk(&message)) {
//         Log("... %s refused: size %d, its record is %d bytes\n",
//             IpcMsgName(message.id), message.size, IpcRecordSize(message.id));
//         return;   // dropped; the program goes on
//     }
#pragma once

#include "ipc_message.h"

// Records defined by the programs that fill them.
#define IPC_RECORD_USER_DATA_SIZE 64          // user data, kdmain to kdcapture (4043)
#define IPC_RECORD_PARK_RESULT_SIZE 4         // parking-impact result {kind, strength, confidence, value} (4033)
#define IPC_RECORD_GPS_SENSITIVITY_SIZE 272   // GPS reception page (2112)
#define IPC_RECORD_SPEEDCAM_INFO_SIZE 20      // speed-camera alert (2075, 2076, 2078)
#define IPC_RECORD_THUMB_REQUEST_SIZE 184     // thumbnail frame request to kdreplay (3020)

// The size the payload of `id` must have; -1 when the id carries no record.
int IpcRecordSize(int id);
// 1 when the message may be handled: its id carries no record, or its size
// is that record's size, or the id is not one of the receiver's own (its
// thousand is not the message's process type: the receiver logs it as an
// unknown id). 0 when the receiver must refuse it.
int IpcRecordSizeOk(const IPC_MESSAGE* message);

// The table, in ascending id order, for walking it (tests, tools).
typedef struct {
    int32_t id;
    int32_t size;
} IPC_RECORD_SIZE_ENTRY;
int IpcRecordSizeCount();
const IPC_RECORD_SIZE_ENTRY* IpcRecordSizeEntry(int index);   // nullptr outside 0..count-1
