// libFuzzer target: the OBD adapter's line parser. The input is cut into
// lines at each LF (as the adapter's line discipline delivers them), and
// each line is parsed into the display record.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_seeds.h"
#include "obd.h"

static void WriteSeeds()
{
    const char* const lines[] = {
        "OBD+SBR+BRP=OK\r\n",
        "OBD+INF+VER=A1B2,2024-05-01\r\n",
        "OBD+SRR+BAT=24100\r\n",
        "OBD+INF+PWR=OK\r\n",
        "OBD+SBR+BMC=OK\r\n",
        "OBD+SBR+BRT=OK\r\n",
        "OBD+SBR+MES=0,E,12800,51234,0,OFF,OFF,OFF,0,P,ON\r\n",
        "OBD+SBR+MES=88,2650,14100,51300,37,ON,ON,OFF,-45,D,OFF\r\n",
        "OBD+SBR+MES=0,E,12800,51234,0,OFF,OFF,OFF,0,P,ON,7\r\n",
        "OBD+SBR+MES=*,X,*,X,*,X,ON,*,X,*,X\r\n",
        "OBD+SBR+MES=255,65535,65535,4294967295,255,ON,OFF,ON,-2147483648,S,ON\r\n",
    };
    // Collects the lines in order, so one seed also covers the state that earlier lines leave for
    // later ones.
    std::string all;
    int i = 0;
    for (const char* line : lines) {
        FuzzSeed("line" + std::to_string(i++), line, strlen(line));
        all += line;
    }
    FuzzSeed("all", all.data(), all.size());
}

// One object serves all inputs of a run, so parsed state carries over from one input to the next.
static CObd* device;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // In a seeding run this call exits, and no device is created.
    FuzzStart(WriteSeeds);
    CObd::SetHandStepped(1);
    device = new CObd(25, "OBD Driver");
    device->SetReady(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at < size) {
        const uint8_t* end = static_cast<const uint8_t*>(memchr(data + at, '\n', size - at));
        size_t length = end != nullptr ? static_cast<size_t>(end - (data + at)) + 1 : size - at;
        // An overlong line is cut here and its rest is parsed as the next line: OBD_LINE_MAX + 5
        // bytes make two calls, the second with 5.
        if (length > OBD_LINE_MAX) length = OBD_LINE_MAX;
        char line[OBD_LINE_MAX + 1];
        memcpy(line, data + at, length);
        line[length] = '\0';
        int result = device->ParseOBDPacket(line);
        // A result outside 0 to OBD_UNKNOWN traps, which the fuzzer reports as a crash.
        if (result < 0 || result > OBD_UNKNOWN) __builtin_trap();
        // Length is at least 1, even for a lone LF, so the loop always advances.
        at += length;
    }
    OBD_DIS_INFO info;
    device->GetOBDDisplayInfo(&info);
    // Checked once after all lines, and for empty input too.
    if (info.eco > 2 || info.lamp > 3 || info.versionEnd != 0) __builtin_trap();
    return 0;
}
