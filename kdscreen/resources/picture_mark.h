// The mark each picture of the tests' set carries in two corners, so that a
// probe of the screen tells which picture was drawn where: two pixels at the
// top-left corner and the same two, mirrored, at the bottom-right corner.
// The tests' set is drawn from the manifest beside the unit's plain one, so
// the tests keep their probes whatever artwork the unit is given.
#pragma once

#include <cstdint>
#include <cstring>

// First pixel: marker red, index high byte, index low byte.
#define PICTURE_MARK_RED 0xc3
// Second pixel: check red, complement of the index.
#define PICTURE_CHECK_RED 0x3c

// The index two pixels (r, g, b) carry, or -1 when they are no mark.
inline int PictureMarkDecode(const uint8_t first[3], const uint8_t second[3])
{
    if (first[0] != PICTURE_MARK_RED || second[0] != PICTURE_CHECK_RED) return -1;
    int index = (first[1] << 8) | first[2];
    int check = (second[1] << 8) | second[2];
    if (((~index) & 0xffff) != check) return -1;
    return index;
}

inline void PictureMarkEncode(int index, uint8_t first[3], uint8_t second[3])
{
    first[0] = PICTURE_MARK_RED;
    first[1] = static_cast<uint8_t>((index >> 8) & 0xff);
    first[2] = static_cast<uint8_t>(index & 0xff);
    int check = (~index) & 0xffff;
    second[0] = PICTURE_CHECK_RED;
    second[1] = static_cast<uint8_t>((check >> 8) & 0xff);
    second[2] = static_cast<uint8_t>(check & 0xff);
}

// The index marked at (x, y) of 32-bit pixels 0x..RRGGBB (`pitch` bytes a
// row, `w` x `h` of them), read rightwards from there, or leftwards for the
// mirrored mark of a bottom-right corner; -1 for none or outside.
inline int PictureMarkAt(const void* pixels, int pitch, int w, int h, int x, int y, bool mirrored = false)
{
    int next = mirrored ? x - 1 : x + 1;
    if (pixels == nullptr || y < 0 || y >= h || x < 0 || x >= w || next < 0 || next >= w) return -1;
    const uint8_t* row = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitch;
    uint32_t a, b;
    memcpy(&a, row + 4 * x, 4);
    memcpy(&b, row + 4 * next, 4);
    uint8_t first[3], second[3];
    for (int i = 0; i < 3; i++) {
        first[i] = (a >> (16 - 8 * i)) & 0xff;
        second[i] = (b >> (16 - 8 * i)) & 0xff;
    }
    return PictureMarkDecode(first, second);
}
