// libFuzzer target: the microcontroller's frame handling. Each 9-byte piece
// of the input is a command sent (its first byte picks it) and the 8-byte
// frame answering it: validation, queue and the answer handlers.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_seeds.h"
#include "micom.h"

static void Seed(const char* name, unsigned char pick, unsigned char id, unsigned char cmd, unsigned char reg,
                 unsigned char data, unsigned char e1, unsigned char e2, unsigned char e3)
{
    unsigned char bytes[9] = {pick, id, cmd, reg, data, e1, e2, e3, 0};
    unsigned sum = 0;
    for (int i = 1; i < 8; i++) sum += bytes[i];
    bytes[8] = static_cast<unsigned char>(~sum);
    FuzzSeed(name, bytes, sizeof(bytes));
}

static void WriteSeeds()
{
    Seed("status", 2 * 16 + 3, 1, 2, 3, 0x0B, 37, 0, 0);
    Seed("version", 1 * 16, 1, 1, 0, 0, 255, 255, 255);
    Seed("write", 3 * 16 + 2, 1, 3, 2, 0xA5, 0, 0, 0);
    Seed("old-id", 2 * 16 + 3, 255, 2, 3, 0x0B, 37, 0, 0);
    Seed("reset", 7 * 16, 1, 7, 0, 0, 0, 0, 0);
    const unsigned char debug[9] = {0, 0, 12, 'A', 'B', 'C', 'D', 'E', 'F'};
    FuzzSeed("debug", debug, sizeof(debug));
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzStart(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int sink = open("/dev/null", O_WRONLY);
    CMicom micom(6, "Micom Driver");
    int64_t now = 0;
    for (size_t at = 0; at + 9 <= size; at += 9) {
        unsigned char pick = data[at];
        micom.SendCommand(static_cast<unsigned char>(pick >> 4), static_cast<unsigned char>(pick & 0x0F), 0);
        micom.CommandSend(sink, now);
        now += pick & 0x20 ? 30 : 1;   // now and then past the time-out
        micom.HandleResponse(data + at + 1);
        char version[10];
        micom.GetVersion(version);
        if (memchr(version, '\0', sizeof(version)) == nullptr) __builtin_trap();
        if (micom.QueueEmpty() > MICOM_QUEUE_MAX) __builtin_trap();
    }
    return 0;
}
