// Resource tables of kdscreen: 45 colours, four warning texts in two
// languages and 1136 image paths, looked up by index (the font sizes are
// the drawing API's).
#pragma once

#include <cstdint>

#include "guiapi.h"

#define GUI_COLOR_COUNT 45
#define GUI_STRING_COUNT 4
#define GUI_IMAGE_COUNT 1136
#define GUI_COLOR_KEY_INDEX 14

// The colour mapped for the surface, opaque on a 4-byte surface.
uint32_t GetGuiColorByIndex(void* surface, int index);
void GetGuiRGBColorByIndex(UI_COLOR* colour, int index);
// 16-bit text of a string by the language setting (0 Korean, else English).
const uint16_t* GetGuiStringByIndex(int index);
const char* GetGuiImgPathByIndex(int index);

// The image table, ended by an all-ones word after its last entry.
extern const char* const guiImgTable[GUI_IMAGE_COUNT + 1];
