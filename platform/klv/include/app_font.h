// Stand-in for the maker's overlay-font helper: draws text with a small
// built-in bitmap font into an NV21 frame (Y plane, then interleaved V/U),
// clipped to the frame.
#pragma once

struct APP_FONT_LAYOUT {
    int x;          // left edge of the first glyph, pixels
    int y;          // top edge
    int color;      // RGB565 (65535 white)
    int reserved;
    int width;      // frame width
    int height;     // frame height
};

// Glyph cell in pixels at scale 1 (5x7 glyph, one column and one row apart).
#define APP_FONT_CELL_WIDTH 7
#define APP_FONT_CELL_HEIGHT 9

// Draws at scale 1 or 2. Return the number of glyphs drawn (at least partly
// inside the frame), -1 on bad arguments.
int AppFontDraw_YUV(unsigned char* frame, const char* text, const APP_FONT_LAYOUT* layout);
int AppFontDraw_YUV_Double(unsigned char* frame, const char* text, const APP_FONT_LAYOUT* layout);
// Any whole scale from 1 to 8.
int AppFontDraw_YUV_Scaled(unsigned char* frame, const char* text, const APP_FONT_LAYOUT* layout, int scale);
