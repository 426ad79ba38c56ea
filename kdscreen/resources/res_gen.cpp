// Build tool: expands the image manifest into kdscreen's table of picture
// paths, and draws a plain picture for every file of it.
//
//   res_gen table MANIFEST OUT.inc
//   res_gen pictures MANIFEST FONT ROOT   (ROOT stands for the board's "/")
#include <SDL.h>
#include <SDL_ttf.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "picture_mark.h"

namespace {

const int kImageCount = 1136;
const int kDefaultW = 64;
const int kDefaultH = 40;

struct Entry {
    int index = -1;
    std::string folder;
    std::string name;
};

struct Size {
    int w = kDefaultW;
    int h = kDefaultH;
};

[[noreturn]] void Fail(const std::string& why)
{
    fprintf(stderr, "res_gen: %s\n", why.c_str());
    exit(1);
}

// "a_01..04_b" -> a_01_b .. a_04_b; names without a run come back alone.
std::vector<std::string> ExpandRun(const std::string& item)
{
    size_t dots = item.find("..");
    if (dots == std::string::npos) return {item};
    size_t start = dots;
    while (start > 0 && isdigit(static_cast<unsigned char>(item[start - 1]))) start--;
    size_t end = dots + 2;
    while (end < item.size() && isdigit(static_cast<unsigned char>(item[end]))) end++;
    std::string first = item.substr(start, dots - start);
    std::string last = item.substr(dots + 2, end - dots - 2);
    if (first.empty() || last.empty()) Fail("bad number run in " + item);
    std::string prefix = item.substr(0, start);
    std::string suffix = item.substr(end);
    int from = atoi(first.c_str()), to = atoi(last.c_str());
    std::vector<std::string> names;
    for (int n = from; n <= to; n++) {
        char digits[16];
        snprintf(digits, sizeof(digits), "%0*d", static_cast<int>(first.size()), n);
        names.push_back(prefix + digits + suffix);
    }
    return names;
}

std::vector<std::string> ExpandGroup(const std::string& text)
{
    size_t open = text.find('{');
    if (open == std::string::npos) return ExpandRun(text);
    size_t close = text.find('}', open);
    if (close == std::string::npos) Fail("unclosed brace in " + text);
    std::string prefix = text.substr(0, open);
    std::string suffix = text.substr(close + 1);
    std::vector<std::string> names;
    std::stringstream items(text.substr(open + 1, close - open - 1));
    std::string item;
    while (std::getline(items, item, ','))
        for (const std::string& n : ExpandRun(item)) names.push_back(prefix + n + suffix);
    return names;
}

bool ParseRange(const std::string& word, int* from, int* to)
{
    char* end = nullptr;
    long a = strtol(word.c_str(), &end, 10);
    if (end == word.c_str()) return false;
    long b = a;
    if (*end == '-') {
        const char* rest = end + 1;
        b = strtol(rest, &end, 10);
        if (end == rest) return false;
    }
    if (*end != '\0') return false;
    *from = static_cast<int>(a);
    *to = static_cast<int>(b);
    return true;
}

struct Manifest {
    std::vector<Entry> entries;   // by index
    std::map<int, Size> sizes;
};

Manifest ReadManifest(const char* path)
{
    std::ifstream in(path);
    if (!in) Fail(std::string("cannot read ") + path);
    Manifest m;
    m.entries.resize(kImageCount);
    std::string folder;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        lineNo++;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::stringstream words(line);
        std::string first, second, extra;
        if (!(words >> first)) continue;
        words >> second;
        std::string where = std::string(path) + ":" + std::to_string(lineNo) + ": ";
        if (first == "folder") {
            folder = second;
            continue;
        }
        if (first == "size") {
            std::string dims;
            words >> dims;
            int from, to, w, h;
            if (!ParseRange(second, &from, &to) || sscanf(dims.c_str(), "%dx%d", &w, &h) != 2 || w < 2 || h < 1 ||
                w > 800 || h > 480)
                Fail(where + "bad size row");
            for (int i = from; i <= to; i++) m.sizes[i] = Size{w, h};
            continue;
        }
        int from, to;
        if (!ParseRange(first, &from, &to) || second.empty() || (words >> extra)) Fail(where + "bad entry");
        if (folder.empty()) Fail(where + "entry before any folder");
        std::vector<std::string> names = ExpandGroup(second);
        if (static_cast<int>(names.size()) != to - from + 1)
            Fail(where + "group names " + std::to_string(names.size()) + " files for " +
                 std::to_string(to - from + 1) + " indexes");
        for (int i = from; i <= to; i++) {
            if (i < 0 || i >= kImageCount) Fail(where + "index outside the table");
            if (m.entries[i].index >= 0) Fail(where + "index " + std::to_string(i) + " given twice");
            m.entries[i] = Entry{i, folder, names[i - from]};
        }
    }
    for (int i = 0; i < kImageCount; i++)
        if (m.entries[i].index < 0) Fail("index " + std::to_string(i) + " is missing");
    return m;
}

std::string PathOf(const Entry& e)
{
    return e.folder + e.name + ".png";
}

int WriteTable(const Manifest& m, const char* out)
{
    std::string text = "// Generated from images.manifest by res_gen; do not edit.\n";
    text += "const char* const guiImgTable[GUI_IMAGE_COUNT + 1] = {\n";
    for (const Entry& e : m.entries) text += "    \"" + PathOf(e) + "\",\n";
    // The end mark: an all-ones word after the last entry.
    text += "    reinterpret_cast<const char*>(~static_cast<uintptr_t>(0)),\n};\n";
    // Only rewritten when it changed, so the program is not rebuilt for nothing.
    std::ifstream old(out);
    std::stringstream current;
    current << old.rdbuf();
    if (current.str() == text) return 0;
    std::ofstream file(out);
    file << text;
    return file.good() ? 0 : 1;
}

// ---- pictures ---------------------------------------------------------------

void PutBe32(std::string* s, uint32_t v)
{
    s->push_back(static_cast<char>(v >> 24));
    s->push_back(static_cast<char>(v >> 16));
    s->push_back(static_cast<char>(v >> 8));
    s->push_back(static_cast<char>(v));
}

void PutChunk(std::string* png, const char* type, const std::string& data)
{
    PutBe32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png->append(body);
    PutBe32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// An 8-bit RGBA PNG of the surface (32-bit, alpha in the top byte).
bool WritePng(SDL_Surface* s, const std::string& path)
{
    std::string raw;
    for (int y = 0; y < s->h; y++) {
        raw.push_back('\0');   // filter: none
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; x++) {
            uint32_t p = row[x];
            raw.push_back(static_cast<char>((p >> 16) & 0xff));
            raw.push_back(static_cast<char>((p >> 8) & 0xff));
            raw.push_back(static_cast<char>(p & 0xff));
            raw.push_back(static_cast<char>((p >> 24) & 0xff));
        }
    }
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  raw.size(), 6) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    PutBe32(&ihdr, static_cast<uint32_t>(s->w));
    PutBe32(&ihdr, static_cast<uint32_t>(s->h));
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    PutChunk(&png, "IHDR", ihdr);
    PutChunk(&png, "IDAT", packed);
    PutChunk(&png, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out << png;
    return out.good();
}

void MakeFolders(const std::string& path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string dir = path.substr(0, at);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) Fail("cannot make " + dir);
    }
}

// What a picture stands for: a digit, a sign, or its name.
std::string LabelOf(const std::string& name, bool* big)
{
    *big = true;
    size_t cut = name.find_last_of('_');
    std::string tail = cut == std::string::npos ? name : name.substr(cut + 1);
    bool digits = !tail.empty() && tail.size() <= 3 && tail.find_first_not_of("0123456789") == std::string::npos;
    bool numberish = name.find("num") != std::string::npos || name.find("clock") != std::string::npos ||
                     name.find("ver_") != std::string::npos || name.find("ratio") != std::string::npos ||
                     name.find("digit") != std::string::npos;
    if (digits && numberish) return tail;
    if (tail == "dot") return ".";
    if (tail == "colon") return ":";
    if (tail == "slash") return "/";
    if (tail == "hyphen" || tail == "dash") return "-";
    *big = false;
    return name;
}

// One colour per kind of picture, and a lighter frame.
uint32_t KindColour(const std::string& name, uint32_t* frame)
{
    struct Kind {
        const char* word;
        uint32_t fill, frame;
    } kinds[] = {
        {"_press", 0xffc06010, 0xffffd080}, {"_dim", 0xff505860, 0xff8890a0}, {"_select", 0xff208040, 0xff80e0a0},
        {"btn_", 0xff2050a0, 0xff80b0ff},   {"bg", 0xff283040, 0xff6070a0},   {"img_", 0xff107070, 0xff60d0d0},
    };
    for (const Kind& k : kinds) {
        if (name.find(k.word) != std::string::npos) {
            *frame = k.frame;
            return k.fill;
        }
    }
    *frame = 0xffd0a0ff;
    return 0xff603080;
}

// The font at each size, opened once.
std::map<int, TTF_Font*> s_fonts;

TTF_Font* FontAt(const char* path, int size)
{
    auto it = s_fonts.find(size);
    if (it != s_fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path, size);
    if (f == nullptr) Fail(std::string("cannot open font ") + path + ": " + TTF_GetError());
    s_fonts[size] = f;
    return f;
}

void CloseFonts()
{
    for (auto& f : s_fonts) TTF_CloseFont(f.second);
    s_fonts.clear();
    TTF_Quit();
}

// Blends white text centred at height `centreY`, at the largest size from
// maxSize down that fits the width; a text that does not fit even at the
// smallest size keeps its end (where names differ: "_normal", "_press").
void DrawLine(SDL_Surface* s, const char* fontPath, std::string text, int maxSize, int centreY)
{
    const int kSmallest = 7;
    int size = maxSize;
    for (; size > kSmallest; size--) {
        int w = 0, h = 0;
        TTF_SizeUTF8(FontAt(fontPath, size), text.c_str(), &w, &h);
        if (w <= s->w - 4) break;
    }
    TTF_Font* font = FontAt(fontPath, size);
    for (;;) {
        int w = 0, h = 0;
        TTF_SizeUTF8(font, text.c_str(), &w, &h);
        if (w <= s->w - 4 || text.size() <= 1) break;
        text.erase(0, 1);
    }
    SDL_Color white = {0xff, 0xff, 0xff, 0};
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), white);
    if (rendered == nullptr) return;
    SDL_Rect at = {static_cast<Sint16>((s->w - rendered->w) / 2), static_cast<Sint16>(centreY - rendered->h / 2), 0,
                   0};
    SDL_BlitSurface(rendered, nullptr, s, &at);
    SDL_FreeSurface(rendered);
}

void SetPixel(SDL_Surface* s, int x, int y, const uint8_t rgb[3])
{
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    row[x] = 0xff000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
}

SDL_Surface* DrawPicture(const Entry& e, Size size, const char* fontPath)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, size.w, size.h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff,
                                          0xff000000);
    if (s == nullptr) Fail("cannot make a surface");
    uint32_t frame = 0;
    uint32_t fill = KindColour(e.name, &frame);
    SDL_FillRect(s, nullptr, frame);
    int border = size.w >= 16 && size.h >= 16 ? 2 : 0;
    SDL_Rect inner = {static_cast<Sint16>(border), static_cast<Sint16>(border), static_cast<Uint16>(size.w - 2 * border),
                      static_cast<Uint16>(size.h - 2 * border)};
    SDL_FillRect(s, &inner, fill);
    bool big = false;
    std::string label = LabelOf(e.name, &big);
    if (big) {
        // A digit or a sign: large, alone.
        int points = size.h * 3 / 4 > 72 ? 72 : size.h * 3 / 4;
        if (points >= 6) DrawLine(s, fontPath, label, points, size.h / 2);
    } else if (size.h >= 24) {
        // The index above, the file name below.
        int points = size.h / 3 > 20 ? 20 : size.h / 3;
        DrawLine(s, fontPath, "#" + std::to_string(e.index), points, size.h / 3);
        DrawLine(s, fontPath, label, points * 3 / 4 > 7 ? points * 3 / 4 : 7, size.h * 2 / 3 + 1);
    } else if (size.h >= 8) {
        DrawLine(s, fontPath, label, size.h / 2 > 7 ? size.h / 2 : 7, size.h / 2);
    }

    // Every pixel opaque, none of it the transparent colour key #010203.
    uint8_t* base = static_cast<uint8_t*>(s->pixels);
    for (int y = 0; y < s->h; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(base + y * s->pitch);
        for (int x = 0; x < s->w; x++) {
            row[x] |= 0xff000000u;
            if ((row[x] & 0x00ffffffu) == 0x010203u) row[x] = 0xff010204u;
        }
    }
    uint8_t first[3], second[3];
    PictureMarkEncode(e.index, first, second);
    SetPixel(s, 0, 0, first);
    SetPixel(s, 1, 0, second);
    SetPixel(s, s->w - 1, s->h - 1, first);
    SetPixel(s, s->w - 2, s->h - 1, second);
    return s;
}

int WritePictures(const Manifest& m, const char* fontPath, const std::string& root)
{
    if (TTF_Init() != 0) Fail("TTF_Init failed");
    std::set<std::string> done;
    int written = 0;
    for (const Entry& e : m.entries) {
        std::string path = PathOf(e);
        if (!done.insert(path).second) continue;   // a file serving two indexes carries the first
        auto it = m.sizes.find(e.index);
        Size size = it == m.sizes.end() ? Size() : it->second;
        SDL_Surface* s = DrawPicture(e, size, fontPath);
        std::string file = root + path;
        MakeFolders(file);
        if (!WritePng(s, file)) Fail("cannot write " + file);
        SDL_FreeSurface(s);
        written++;
    }
    CloseFonts();
    printf("res_gen: %d pictures for %d indexes\n", written, kImageCount);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "table") == 0) return WriteTable(ReadManifest(argv[2]), argv[3]);
    if (argc == 5 && strcmp(argv[1], "pictures") == 0) return WritePictures(ReadManifest(argv[2]), argv[3], argv[4]);
    fprintf(stderr, "usage: res_gen table MANIFEST OUT | res_gen pictures MANIFEST FONT ROOT\n");
    return 2;
}
