// The thumbnail store of the play list's thumbnail view: one picture buffer
// per tile, filled from the thumbnail reader and kept by the recording's path
// so that a page shown again is not read again.
#pragma once

#include "thumb_reader.h"

void ThumbInit(int count, int width, int height);
void ThumbDeInit();
void ThumbListClear();
// The tile's status after reading the thumbnail of `path` into tile `index`:
// 1 (a failed read leaves a black picture), -1 when refused.
int GetThumbList(int index, const char* path);
int CopyThumb2FB(void* fb, int fbWidth, int fbHeight, int fbBpp, int fbX, int fbY, int index);
int CropThumb2FB(void* fb, int fbWidth, int fbHeight, int fbBpp, int fbX, int fbY, int srcX, int srcY, int cropWidth,
                 int cropHeight, int index);
// The tile record, for the draw callbacks and tests; null outside 0..count-1.
const THUMB_TILE* GetThumbTile(int index);

// The reader's fetch; tests put one of their own in (null restores the reader's).
typedef int (*THUMB_FETCH)(THUMB_READER* reader, const char* path, THUMB_TILE* tile);
void ThumbSetFetch(THUMB_FETCH fetch);
