/*
 * Answers index lookups in constant tables of colours, warning texts and image paths. An index out
 * of range falls back to entry 1 for colours and entry 0 for texts, while an image lookup gives
 * null. Korean texts are returned straight from their table; English ones are widened into one
 * shared buffer first.
 */
#include "gui_resource.h"

#include <cstdio>
#include <cstring>

#include "settings_getters.h"

namespace {

// Rows are red, green, blue. Entry 14 must stay equal to GUI_COLOR_KEY_RGB, or the static_assert
// below stops the build.
constexpr uint8_t kColorTable[GUI_COLOR_COUNT][3] = {
    {0xff, 0xff, 0xff}, {0x00, 0x00, 0x00}, {0xff, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0x00, 0x00, 0xff},
    {0xff, 0xff, 0x00}, {0x00, 0xff, 0xff}, {0xff, 0xa5, 0x00}, {0xff, 0xc0, 0xcb}, {0xa5, 0x2a, 0x2a},
    {0xee, 0x82, 0xee}, {0x80, 0x80, 0x80}, {0xd2, 0x69, 0x1e}, {0x09, 0x09, 0x09}, {0x01, 0x02, 0x03},
    {0x12, 0x12, 0x12}, {0xd9, 0xd9, 0xd9}, {0x17, 0x17, 0x17}, {0xff, 0xff, 0xff}, {0xff, 0xff, 0xff},
    {0xff, 0xff, 0xff}, {0xff, 0xff, 0xff}, {0x11, 0x11, 0x11}, {0x11, 0x11, 0x11}, {0xff, 0xff, 0xff},
    {0xff, 0xff, 0xff}, {0x31, 0x31, 0x31}, {0x31, 0x31, 0x31}, {0xff, 0xff, 0xff}, {0xff, 0xff, 0xff},
    {0xff, 0xff, 0xff}, {0xff, 0xff, 0xff}, {0x0b, 0x0b, 0x0b}, {0xff, 0x76, 0x00}, {0xff, 0xfc, 0x00},
    {0x58, 0xf5, 0x60}, {0xff, 0x00, 0x00}, {0x37, 0x37, 0x37}, {0xff, 0x76, 0x00}, {0x12, 0x12, 0x12},
    {0xbb, 0xbb, 0xbb}, {0xbb, 0xbb, 0xbb}, {0x47, 0x47, 0x47}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},
};

// Korean rows: 16-bit characters in 128-byte rows.
const char16_t kKoreanStrings[GUI_STRING_COUNT][64] = {
    u"앞차와의 충돌 위험이 있습니다.",
    u"좌측차선을 이탈하였습니다.",
    u"우측차선을 이탈하였습니다.",
    u"전방상황에 주의하세요.",
};

// The colour the display keys out.
static_assert(kColorTable[GUI_COLOR_KEY_INDEX][0] == ((GUI_COLOR_KEY_RGB >> 16) & 0xff) &&
                  kColorTable[GUI_COLOR_KEY_INDEX][1] == ((GUI_COLOR_KEY_RGB >> 8) & 0xff) &&
                  kColorTable[GUI_COLOR_KEY_INDEX][2] == (GUI_COLOR_KEY_RGB & 0xff),
              "the colour table's key entry is the display's colour key");

// English rows: 8-bit characters in 64-byte rows.
const char kEnglishStrings[GUI_STRING_COUNT][64] = {
    "The risk of collision with the car ahead of you.",
    "The risk of left lane departure.",
    "The risk of right lane departure.",
    "Please pay attention to the forward.",
};

// An English text widened here; the next English lookup overwrites it.
uint16_t s_convert[128];

}  // namespace

// The generated table of image paths, one per index.
#include "gui_img_table.inc"

uint32_t GetGuiColorByIndex(void* surface, int index)
{
    SDL_Surface* s = static_cast<SDL_Surface*>(surface);
    if (s == nullptr) {
        puts("[GuiApi] GuiGetColor - Null surface");
        return 0;
    }
    if (index < 0 || index >= GUI_COLOR_COUNT) index = 1;
    uint32_t pixel = SDL_MapRGB(s->format, kColorTable[index][0], kColorTable[index][1], kColorTable[index][2]);
    // A 4-byte format without an alpha mask leaves the top byte 0 after mapping. Setting it makes
    // the pixel opaque: red at index 2 becomes 0xffff0000 where red sits in bits 16 to 23.
    if (s->format->BytesPerPixel == 4) pixel |= 0xff000000u;
    return pixel;
}

void GetGuiRGBColorByIndex(UI_COLOR* colour, int index)
{
    if (colour == nullptr) return;
    // A bad index gives black, as in GetGuiColorByIndex, so both lookups agree on the fallback.
    if (index < 0 || index >= GUI_COLOR_COUNT) index = 1;
    colour->r = kColorTable[index][0];
    colour->g = kColorTable[index][1];
    colour->b = kColorTable[index][2];
    colour->a = 0;
}

const uint16_t* GetGuiStringByIndex(int index)
{
    if (index < 0 || index >= GUI_STRING_COUNT) index = 0;
    if (GetLanguageTypeValue() == 0) return reinterpret_cast<const uint16_t*>(kKoreanStrings[index]);
    // Clearing the whole buffer removes the rest of a longer earlier text and provides the
    // terminator.
    memset(s_convert, 0, sizeof(s_convert));
    // Going through unsigned char keeps a byte such as 0xe9 at 0x00e9 instead of extending its
    // sign to 0xffe9.
    for (int i = 0; i < 63 && kEnglishStrings[index][i] != '\0'; i++)
        s_convert[i] = static_cast<unsigned char>(kEnglishStrings[index][i]);
    return s_convert;
}

const char* GetGuiImgPathByIndex(int index)
{
    // The last valid index is 1135, so the end word behind the entries is not handed out as a
    // path.
    if (index < 0 || index >= GUI_IMAGE_COUNT) return nullptr;
    return guiImgTable[index];
}
