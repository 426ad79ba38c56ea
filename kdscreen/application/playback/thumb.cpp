/*
 * Keeps a fixed set of picture tiles in memory, three bytes a pixel, and copies them into frame
 * buffers. ThumbInit sizes and allocates the tiles, GetThumbList fills one through the current
 * fetch function, and the two copy calls then draw it whole or in part. A tile remembers the path
 * it was filled from, so asking for the same path again costs no read until ThumbListClear or
 * another path replaces it. Everything hangs on one static state with no lock of its own, and
 * tiles can be filled or drawn only between ThumbInit and ThumbDeInit.
 */
#include "thumb.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug_print.h"
#include "platform_util.h"

namespace {

#define THUMB_PATH_BLOCK 128

struct THUMB_STATE {
    int initialised;
    int count;
    THUMB_TILE* tiles;
    // Bytes in each tile's picture buffer; the same for all tiles, as they share one width and
    // height.
    int bufferSize;
    // Opened by the first GetThumbList that needs a read, then kept until ThumbDeInit.
    THUMB_READER* reader;
    char* logBuffer;
    int debugLevel;
};

THUMB_STATE s_thumb = {0, 0, nullptr, 0, nullptr, nullptr, 0};
// Not part of s_thumb, so a replaced fetch stays in force across ThumbDeInit and ThumbInit.
THUMB_FETCH s_fetch = thumb_file_fetch;

void ThumbDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ThumbDebug(int level, const char* format, ...)
{
    // Level -1 passes whatever the threshold is, which is why the error messages use it.
    if (level > s_thumb.debugLevel && level != -1) return;
    va_list args;
    va_start(args, format);
    DebugVPrint("[THUMB] ", format, args);
    va_end(args);
}

// Walks the array by s_thumb.count, so it must run while count still matches the allocated array:
// callers change count only afterwards.
void FreeTiles()
{
    for (int i = 0; s_thumb.tiles != nullptr && i < s_thumb.count; i++) {
        bbMemFree(s_thumb.tiles[i].buffer);
        bbMemFree(s_thumb.tiles[i].path);
    }
    bbMemFree(s_thumb.tiles);
    s_thumb.tiles = nullptr;
}

bool ValidTile(int index)
{
    return index >= 0 && index < s_thumb.count;
}

// Copies a w x h rectangle of the tile from (srcX, srcY) into a frame buffer at (fbX, fbY).
int CopyRect(void* fb, int fbWidth, int fbHeight, int fbBpp, int fbX, int fbY, int srcX, int srcY, int w, int h,
             int index)
{
    const THUMB_TILE& tile = s_thumb.tiles[index];
    // A pixel is copied as three bytes, so a frame buffer with fewer bytes per pixel is refused,
    // as are negative origins.
    if (fb == nullptr || fbBpp < 3 || srcX < 0 || srcY < 0 || fbX < 0 || fbY < 0) return 0;
    // Clips first to the tile, then to the frame buffer. With a tile 160 wide, srcX 100 and w 100,
    // w becomes 60; at fbX 760 in a buffer 800 wide it drops to 40. An origin past an edge makes w
    // or h zero or negative, so the loops copy nothing and the result is still 1.
    if (srcX + w > tile.width) w = tile.width - srcX;
    if (srcY + h > tile.height) h = tile.height - srcY;
    if (fbX + w > fbWidth) w = fbWidth - fbX;
    if (fbY + h > fbHeight) h = fbHeight - fbY;
    uint8_t* out = static_cast<uint8_t*>(fb);
    // Rows are taken as packed, with no padding at their ends. With fbBpp 4 the fourth byte of
    // each pixel keeps its old value.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            memcpy(out + ((fbY + y) * fbWidth + fbX + x) * fbBpp, tile.buffer + ((srcY + y) * tile.width + srcX + x) * 3,
                   3);
    return 1;
}

}  // namespace

void ThumbSetFetch(THUMB_FETCH fetch)
{
    s_fetch = fetch != nullptr ? fetch : thumb_file_fetch;
}

void ThumbInit(int count, int width, int height)
{
    // A second call changes nothing, even with another count or size; ThumbDeInit has to come
    // first.
    if (s_thumb.initialised) {
        ThumbDebug(0, "ThumbInit. Already thumlibst is initialized.\n");
        return;
    }
    s_thumb.debugLevel = DebugLevelFromEnv("BB_DEBUG_THUMB");
    bbMemFree(s_thumb.logBuffer);
    s_thumb.logBuffer = static_cast<char*>(bbMemAlloc(1024));
    FreeTiles();
    if (count < 0) count = 0;
    s_thumb.count = count;
    s_thumb.tiles = static_cast<THUMB_TILE*>(bbMemAlloc(sizeof(THUMB_TILE) * (count > 0 ? count : 1)));
    // The height is rounded up to a multiple of 4 for the buffer alone: 160 x 90 gives 160 * 92 *
    // 3 = 44160 bytes. tile.height stays 90, so the extra rows are not drawn.
    s_thumb.bufferSize = width * ((height + 3) / 4 * 4) * 3;
    ThumbDebug(0, "ThumbInit. total:%d, width:%d, height:%d, size:%d\n", count, width, height, s_thumb.bufferSize);
    for (int i = 0; s_thumb.tiles != nullptr && i < count; i++) {
        THUMB_TILE& tile = s_thumb.tiles[i];
        tile.width = width;
        tile.height = height;
        tile.buffer = static_cast<uint8_t*>(bbMemAlloc(s_thumb.bufferSize));
        tile.path = static_cast<char*>(bbMemAlloc(THUMB_PATH_BLOCK));
        tile.reserved2 = 1;
        // -1 means that no picture is held, so the first GetThumbList for the tile reads.
        tile.status = -1;
    }
    s_thumb.initialised = 1;
}

void ThumbDeInit()
{
    if (!s_thumb.initialised) {
        ThumbDebug(0, "ThumbDeInit. thumlibst is not initialized.\n");
        return;
    }
    FreeTiles();
    bbMemFree(s_thumb.logBuffer);
    s_thumb.logBuffer = nullptr;
    if (s_thumb.reader != nullptr) thumb_file_close(s_thumb.reader);
    s_thumb.reader = nullptr;
    s_thumb.count = 0;
    s_thumb.initialised = 0;
}

// Forgets which recordings the tiles hold but keeps their buffers, so the next GetThumbList for
// each tile reads again.
void ThumbListClear()
{
    for (int i = 0; s_thumb.tiles != nullptr && i < s_thumb.count; i++) {
        s_thumb.tiles[i].status = -1;
        if (s_thumb.tiles[i].path != nullptr) s_thumb.tiles[i].path[0] = '\0';
    }
}

int GetThumbList(int index, const char* path)
{
    if (!s_thumb.initialised) {
        ThumbDebug(-1, "GetThumbList. thumlibst is not initialized.\n");
        return -1;
    }
    if (path == nullptr || !ValidTile(index)) {
        ThumbDebug(-1, "GetThumbList Error. index:%d, path:(%s)\n", index, path ? path : "null");
        return -1;
    }
    ThumbDebug(1, "GetThumbList Start. index:%d, path:%s\n", index, path);
    THUMB_TILE& tile = s_thumb.tiles[index];
    // The length test matters when a 127-character path is stored and a longer one begins with the
    // same 127 characters: strncmp alone would call them equal.
    if (tile.status == 1 && strncmp(tile.path, path, THUMB_PATH_BLOCK - 1) == 0 &&
        strlen(path) < THUMB_PATH_BLOCK) {
        ThumbDebug(1, "GetThumbList End. thumbStatus:%d\n", tile.status);
        return tile.status;
    }
    tile.path[0] = '\0';
    tile.status = -1;
    if (s_thumb.reader == nullptr) s_thumb.reader = thumb_file_open(0);
    // The fetch returns 0 for failure, and anything else counts as success.
    if (s_fetch(s_thumb.reader, path, &tile) != 0) {
        ThumbDebug(1, "GetThumbList OK. index:%d, path:%s\n", index, path);
    } else {
        ThumbDebug(-1, "GetThumbList Error. index:%d, path:%s\n", index, path);
        memset(tile.buffer, 0, s_thumb.bufferSize);
    }
    // The path block holds 127 characters: a longer path is not kept, so it is read each time.
    snprintf(tile.path, THUMB_PATH_BLOCK, "%s", strlen(path) < THUMB_PATH_BLOCK ? path : "");
    // Set after a failed read too. With the path kept, the black picture is reused and the failed
    // file is not tried again until the tile is cleared or given another path.
    tile.status = 1;
    ThumbDebug(1, "GetThumbList End. thumbStatus:%d\n", tile.status);
    return tile.status;
}

int CopyThumb2FB(void* fb, int fbWidth, int fbHeight, int fbBpp, int fbX, int fbY, int index)
{
    ThumbDebug(3, "CopyThumb2FB Start. fb:%p, w:%d, h:%d, bpp:%d, x:%d, y:%d, index:%d\n", fb, fbWidth, fbHeight,
               fbBpp, fbX, fbY, index);
    if (!s_thumb.initialised) {
        ThumbDebug(-1, "CopyThumb2FB. thumlibst is not initialized.\n");
        return 0;
    }
    if (!ValidTile(index)) return 0;
    int done = CopyRect(fb, fbWidth, fbHeight, fbBpp, fbX, fbY, 0, 0, s_thumb.tiles[index].width,
                        s_thumb.tiles[index].height, index);
    ThumbDebug(3, "CopyThumb2FB End.\n");
    return done;
}

int CropThumb2FB(void* fb, int fbWidth, int fbHeight, int fbBpp, int fbX, int fbY, int srcX, int srcY, int cropWidth,
                 int cropHeight, int index)
{
    ThumbDebug(3, "CropThumb2FB Start. fb:%p, w:%d, h:%d, bpp:%d, x:%d, y:%d, sx:%d, sy:%d, cw:%d, ch:%d, index:%d\n",
               fb, fbWidth, fbHeight, fbBpp, fbX, fbY, srcX, srcY, cropWidth, cropHeight, index);
    if (!s_thumb.initialised) {
        ThumbDebug(-1, "CopyThumb2FB. thumlibst is not initialized.\n");
        return 0;
    }
    if (!ValidTile(index)) return 0;
    int done = CopyRect(fb, fbWidth, fbHeight, fbBpp, fbX, fbY, srcX, srcY, cropWidth, cropHeight, index);
    ThumbDebug(3, "CropThumb2FB End.\n");
    return done;
}

// The pointer is good only until ThumbDeInit, which frees the array.
const THUMB_TILE* GetThumbTile(int index)
{
    return s_thumb.initialised && ValidTile(index) ? &s_thumb.tiles[index] : nullptr;
}
