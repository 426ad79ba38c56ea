// The mark each generated picture carries in two corners, so a probe of the
// screen tells which picture was drawn where: two pixels at the top-left
// corner and the same two, mirrored, at the bottom-right corner.
#pragma once

#include <cstdint>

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
