// Stand-in for the speed-camera check library: it opens a camera database
// and answers, for a position, course and speed, the nearest camera ahead
// that applies in the direction of travel. The database is a text file of
// our own format (docs/board.md, "Speed-camera database").
#pragma once

#include <cstdint>

// What the database says of itself.
typedef struct {
    char code[4];        // country code text, NUL-padded ("US" feet, "GB" yards, others metres)
    int32_t speedUnit;   // 0 km/h, 1 mph
    int32_t version;
} PELORA_DB_INFO;

#pragma pack(push, 1)
// The position to check (20 bytes): all zero without a fix.
typedef struct {
    uint8_t valid;       // 1 with a fix
    double longitude;    // degrees, negative west
    double latitude;     // degrees, negative south
    uint16_t course;     // whole degrees over ground
    uint8_t speed;       // whole knots (low byte)
} PELORA_POSITION;

// The answer (94 bytes; the caller zeroes it).
typedef struct {
    uint32_t numCams;    // cameras ahead within the search radius (500 m); 0 none
    uint32_t type;       // of the nearest: 0 fixed, 1 temporary, 2 mobile, 3 average, 4 red light, 5 variable, 6 red light and fixed
    uint8_t speedLimit;  // km/h
    int32_t distance;    // metres to the nearest
    uint8_t reserved[81];
} PELORA_RESULT;
#pragma pack(pop)

static_assert(sizeof(PELORA_POSITION) == 20, "PELORA_POSITION is 20 bytes");
static_assert(sizeof(PELORA_RESULT) == 94, "PELORA_RESULT is 94 bytes");

// Results: 0 success. pelora_init: 1 the file cannot be read, 2 it is not a
// valid database (a line on standard error says why), -1 bad arguments.
// pelora_speedcam_check: -1 without an open database or with null records.
int pelora_init(const char* path, const char* workDir, PELORA_DB_INFO* info);
int pelora_speedcam_check(PELORA_POSITION* position, PELORA_RESULT* result);
int pelora_release();
