// Little-endian values in memory and on stdio files, chunk headers and index entries.
#include "riff_avi.h"

#include <cctype>
#include <cstring>

// Both bytes are promoted to int before the shift, so the high byte keeps its bits: 0x34, 0x12
// gives 0x1234.
uint16_t RiffGetLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t RiffGetLe24(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}

uint32_t RiffGetLe32(const uint8_t* p)
{
    // The cast comes before the shift because p[3] would otherwise be a signed int, and a byte of
    // 0x80 or more would reach its sign bit.
    return RiffGetLe24(p) | (static_cast<uint32_t>(p[3]) << 24);
}

void RiffPutLe16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// Stores the low 24 bits, so a value must not exceed 0xFFFFFF to read back unchanged.
void RiffPutLe24(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
}

void RiffPutLe32(uint8_t* p, uint32_t value)
{
    RiffPutLe24(p, value);
    p[3] = static_cast<uint8_t>(value >> 24);
}

int RiffFourccEqual(const char* a, const char* b)
{
    for (int i = 0; i < 4; i++) {
        // tolower takes values in the range of unsigned char, hence the casts. Case is ignored, so
        // "00DC" equals "00dc".
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return 0;
    }
    return 1;
}

// The 64-bit result keeps the error value -1 apart from a stored 0xFFFFFFFF, which returns
// 4294967295. *fail is set on a short read but not cleared on success, so one flag that starts at
// 0 can cover a run of reads.
int64_t read_long(FILE* file, int* fail)
{
    uint8_t bytes[4];
    if (fread(bytes, 1, 4, file) != 4) {
        if (fail) *fail = 1;
        return -1;
    }
    return RiffGetLe32(bytes);
}

int read_word(FILE* file, int* fail)
{
    uint8_t bytes[2];
    if (fread(bytes, 1, 2, file) != 2) {
        if (fail) *fail = 1;
        return -1;
    }
    return RiffGetLe16(bytes);
}

// The buffer needs n + 1 bytes, since the terminator lands at buffer[n] after a full read. A zero
// byte in the file is consumed and ends the read early with success. At end of file the result is
// -1, with the characters read so far terminated.
int read_chars(FILE* file, char* buffer, int n)
{
    int used = 0;
    while (used < n) {
        int c = getc(file);
        if (c == EOF) {
            buffer[used] = '\0';
            return -1;
        }
        buffer[used++] = static_cast<char>(c);
        if (c == 0) break;
    }
    buffer[used] = '\0';
    return 0;
}

int read_chars_bin(FILE* file, void* buffer, int n)
{
    // A count of 0 or less succeeds without touching the file, and it must not reach the cast,
    // which would make a negative count huge.
    if (n <= 0) return 0;
    return fread(buffer, 1, static_cast<size_t>(n), file) == static_cast<size_t>(n) ? 0 : -1;
}

int write_long(FILE* file, uint32_t value)
{
    uint8_t bytes[4];
    RiffPutLe32(bytes, value);
    return fwrite(bytes, 1, 4, file) == 4 ? 0 : 1;
}

int write_word(FILE* file, uint16_t value)
{
    uint8_t bytes[2];
    RiffPutLe16(bytes, value);
    return fwrite(bytes, 1, 2, file) == 2 ? 0 : 1;
}

int write_chars(FILE* file, const char* text)
{
    // Text beyond 255 characters is cut without an error, and no terminator is written.
    size_t length = strnlen(text, 255);
    return fwrite(text, 1, length, file) == length ? 0 : 1;
}

int write_chars_bin(FILE* file, const void* data, int n)
{
    if (n <= 0) return 0;
    return fwrite(data, 1, static_cast<size_t>(n), file) == static_cast<size_t>(n) ? 0 : 1;
}

void RiffPackChunkHeader(uint8_t out[RIFF_CHUNK_HEADER_SIZE], const char* fourcc, uint32_t size)
{
    memcpy(out, fourcc, 4);
    RiffPutLe32(out + 4, size);
}

void RiffPackListHeader(uint8_t out[RIFF_LIST_HEADER_SIZE], uint32_t size, const char* listType)
{
    RiffPackChunkHeader(out, "LIST", size);
    memcpy(out + 8, listType, 4);
}

// The stream number becomes two decimal digits: stream 1 with "dc" gives "01dc".
std::string RiffStreamChunkId(int stream, const char* kind)
{
    std::string id;
    id += static_cast<char>('0' + (stream / 10) % 10);
    id += static_cast<char>('0' + stream % 10);
    id.append(kind, 2);
    return id;
}

void RiffPackIndexEntry(const RiffIndexEntry& entry, uint8_t out[RIFF_INDEX_ENTRY_SIZE])
{
    // Bytes 5 to 7 are not set below, so they hold the 0 written here.
    memset(out, 0, RIFF_INDEX_ENTRY_SIZE);
    memcpy(out, entry.fourcc, 4);
    out[4] = entry.flags;
    RiffPutLe32(out + 8, entry.offset);
    RiffPutLe24(out + 12, entry.size);
}

RiffIndexEntry RiffUnpackIndexEntry(const uint8_t in[RIFF_INDEX_ENTRY_SIZE])
{
    RiffIndexEntry entry;
    memcpy(entry.fourcc, in, 4);
    entry.flags = in[4];
    entry.offset = RiffGetLe32(in + 8);
    entry.size = RiffGetLe24(in + 12);
    return entry;
}
