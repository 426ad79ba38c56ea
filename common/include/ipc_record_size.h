// The payload forms of every IPC message whose payload is a record. A
// receiver takes such a message only when its size is one of the forms its
// id carries; a short or long record never reaches code that reads it field
// by field. Most ids carry one record; a few carry two forms, told apart by
// their size: the recorder confirms the power-off stop with a bare 4-byte 0
// in place of its record, and a failed snapshot is reported with the record
// in place of the picture's file name (a text of up to 799 bytes).
//
// Ids whose payload is nothing, one or two integers or a text, and ids whose
// record the receiver does not read (the recorder's alive report, the plain
// stop commands), are not in the table and pass; the player's commands that
// carry one integer are listed as 4-byte records, since a missing speed or
// position is refused rather than taken as 0.
//
// On every receive path, before the message is acted on:
//
//     char refusal[IPC_RECORD_REFUSAL_MAX];
//     if (IpcRecordSizeRefused(&message, refusal, sizeof(refusal))) {
//         Log("... %s\n", refusal);   // "<name> refused: size 8, its record is 4 or 772 bytes"
//         return;                     // dropped; the program goes on
//     }
#pragma once

#include "ipc_message.h"

// Records defined by the programs that fill them.
#define IPC_RECORD_USER_DATA_SIZE 64          // user data, kdmain to kdcapture (4043)
#define IPC_RECORD_PARK_RESULT_SIZE 4         // parking-impact result {kind, strength, confidence, value} (4033)
#define IPC_RECORD_GPS_SENSITIVITY_SIZE 272   // GPS reception page (2112)
#define IPC_RECORD_SPEEDCAM_INFO_SIZE 20      // speed-camera alert (2075, 2076, 2078)
#define IPC_RECORD_THUMB_REQUEST_SIZE 184     // thumbnail frame request to kdreplay (3020)
#define IPC_RECORD_STOP_VALUE_SIZE 4          // the power-off stop's confirmation, the value 0 (1091)

// The size of a text form: a file name of 0 to IPC_RECORD_TEXT_MAX bytes.
#define IPC_RECORD_TEXT (-2)
#define IPC_RECORD_TEXT_MAX 799

// Room for the refusal line of IpcRecordSizeRefused.
#define IPC_RECORD_REFUSAL_MAX 160

// The size of the record `id` carries (its largest form); -1 when the id
// carries no record.
int IpcRecordSize(int id);
// 1 when a payload of `size` bytes is one of the forms of `id`, or the id
// carries no record; 0 otherwise.
int IpcRecordSizeFits(int id, int size);
// 1 when the message may be handled: its id carries no record, or its size
// is one of the id's forms, or the id is not one of the receiver's own (its
// thousand is not the message's process type: the receiver logs it as an
// unknown id). 0 when the receiver must refuse it.
int IpcRecordSizeOk(const IPC_MESSAGE* message);
// 1 when the receiver must refuse the message, with the line it logs in
// `line`: "<name> refused: size <n>, its record is <forms>". 0 (and `line`
// untouched) when it may be handled.
int IpcRecordSizeRefused(const IPC_MESSAGE* message, char* line, int size);

// The table, in ascending order of id and then of size, one entry per form
// (an id of two forms has two entries), for walking it (tests, tools).
typedef struct {
    int32_t id;
    int32_t size;   // bytes, or IPC_RECORD_TEXT
} IPC_RECORD_SIZE_ENTRY;
int IpcRecordSizeCount();
const IPC_RECORD_SIZE_ENTRY* IpcRecordSizeEntry(int index);   // nullptr outside 0..count-1
