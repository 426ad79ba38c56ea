// libFuzzer target: the framed serial protocol's receive side. The input is
// fed into the 4,096-byte receive buffer in pieces, and every frame found is
// parsed and handled; answers go to /dev/null.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "qpx_protocol.h"

static void WriteSeeds()
{
    struct {
        const char* name;
        int code;
        size_t size;
    } frames[] = {{"modem", 3, 65}, {"modem-short", 3, 64}, {"setup", 7, 180}, {"gps", 14, 300},
                  {"download", 17, 310}, {"download-short", 17, 40}, {"remocon", 21, 2}, {"answer", 196, 1},
                  {"ignored", 5, 3}, {"empty", 9, 0}};
    unsigned char payload[512];
    for (size_t i = 0; i < sizeof(payload); i++) payload[i] = static_cast<unsigned char>(i * 7 + 1);
    std::vector<unsigned char> all;
    for (const auto& f : frames) {
        unsigned char frame[600];
        int n = _qpx_make_packet(frame, f.code, payload, static_cast<int>(f.size));
        FuzzSeed(f.name, frame, static_cast<size_t>(n));
        all.insert(all.end(), frame, frame + n);
    }
    FuzzSeed("all", all.data(), all.size());
    unsigned char bad[32];
    int n = _qpx_make_packet(bad, 5, payload, 4);
    bad[7] ^= 0xFF;   // CRC no longer matches
    FuzzSeed("crc", bad, static_cast<size_t>(n));
    const unsigned char far[] = {0x02, 0x05, 0x00, 0x00, 0x02, 0x58, 1, 2, 3, 4, 5, 6};
    FuzzSeed("far-length", far, sizeof(far));
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzStart(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int sink = open("/dev/null", O_WRONLY);
    _qpx_init_module(sink);
    static unsigned char buf[QPX_READ_BUFFER];
    memset(buf, 0, sizeof(buf));
    int count = 0;
    // The first byte sets the size of the pieces the bytes arrive in.
    size_t piece = size > 0 ? 1 + data[0] * 4 : 1;
    size_t at = size > 0 ? 1 : 0;
    while (at < size) {
        size_t room = QPX_READ_BUFFER - static_cast<size_t>(count);
        size_t n = piece < room ? piece : room;
        if (n > size - at) n = size - at;
        memcpy(buf + count, data + at, n);
        count += static_cast<int>(n);
        at += n;
        for (;;) {
            int before = count;
            int result = -1;
            int code = _qpx_parse_packet(buf, &count, &result);
            if (count < 0 || count > QPX_READ_BUFFER || count > before) __builtin_trap();
            if (code != 0 && !_qpx_valid_code(code)) __builtin_trap();
            if (code == 0 && count == before) break;
        }
        _qpx_find_cmd_packet_cnt(buf, &count);
        // A buffer full of bytes that hold no complete frame is emptied, as a reader would.
        if (count == QPX_READ_BUFFER) _qpx_clear_read_buf(0, count, buf, &count, 0);
    }
    unsigned char gps[QPX_GPS_BUF_SIZE];
    int length = 0;
    if (_qpx_get_gps_data(gps, sizeof(gps), &length) > QPX_GPS_BUF_SIZE) __builtin_trap();
    return 0;
}
