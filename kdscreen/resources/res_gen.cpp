// Build tool: expands the image manifest into kdscreen's table of picture
// paths, and draws every picture of it with cairo at the size the screens
// draw it, so that a screenshot shows buttons, notices and backgrounds.
//
//   res_gen table MANIFEST OUT.inc
//   res_gen pictures [--marked] MANIFEST FONT ROOT   (ROOT stands for the board's "/")
//
// The pictures laid out for the unit are plain; --marked draws the tests'
// set, the same pictures each with its index in two corners (picture_mark.h).
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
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

// How a picture is drawn; an empty kind is chosen from the file name.
struct Look {
    std::string kind;
    int alpha = -1;        // of the picture's ground (0 clear); -1: the kind's own
    std::string label;     // '|' breaks lines; empty: from the file name
    bool edge = false;     // laid edge to edge with its neighbours: opaque to its edges
    int ground = -1;       // 0xRRGGBB of a flat ground; -1: the kind's own
    // The part of the picture the kind is drawn in (the rest stays clear); areaW 0: all of it.
    int areaX = 0, areaY = 0, areaW = 0, areaH = 0;
};

enum class Align { kLeft, kCentre, kRight };

// Words placed at a box of a picture, over what its kind drew: the captions
// of values that other pictures are drawn beside.
struct PlacedWords {
    int x, y, w, h;
    Align align;
    std::string label;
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
    if (*end != '\0' || a < 0 || b < a || b >= kImageCount) return false;
    *from = static_cast<int>(a);
    *to = static_cast<int>(b);
    return true;
}

const char* const kKinds[] = {"button", "background", "panel", "notice", "title", "digit", "icon", "cross", "clear"};

bool KnownKind(const std::string& kind)
{
    for (const char* k : kKinds)
        if (kind == k) return true;
    return false;
}

struct Manifest {
    std::vector<Entry> entries;   // by index
    std::map<int, Size> sizes;
    std::map<int, Look> looks;
    std::set<int> edges;
    std::map<int, std::vector<PlacedWords>> texts;
};

// A label's lines: '|' breaks a line, and a backslash before it makes it a
// bar of the text itself.
std::vector<std::string> LabelLines(const std::string& label)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < label.size(); i++) {
        if (label[i] == '\\' && i + 1 < label.size() && label[i + 1] == '|') {
            lines.back() += '|';
            i++;
        } else if (label[i] == '|') {
            lines.emplace_back();
        } else {
            lines.back() += label[i];
        }
    }
    return lines;
}

// A label whose break leaves a line without words draws its words off
// their place (a key's glyph below or above the middle).
bool LabelHasEmptyLine(const std::string& label)
{
    for (const std::string& line : LabelLines(label))
        if (line.find_first_not_of(' ') == std::string::npos) return true;
    return false;
}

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
                w > 800 || h > 480 || (words >> extra))
                Fail(where + "bad size row");
            for (int i = from; i <= to; i++) {
                if (m.sizes.count(i)) Fail(where + "size of " + std::to_string(i) + " given twice");
                m.sizes[i] = Size{w, h};
            }
            continue;
        }
        if (first == "text") {
            int from, to;
            PlacedWords placed;
            std::string dims, align, word;
            words >> placed.x >> placed.y >> dims >> align;
            if (!ParseRange(second, &from, &to) || !words || sscanf(dims.c_str(), "%dx%d", &placed.w, &placed.h) != 2 ||
                placed.x < 0 || placed.y < 0 || placed.w < 2 || placed.h < 2)
                Fail(where + "bad text row");
            if (align == "left")
                placed.align = Align::kLeft;
            else if (align == "centre")
                placed.align = Align::kCentre;
            else if (align == "right")
                placed.align = Align::kRight;
            else
                Fail(where + "bad text row: left, centre or right, not " + align);
            while (words >> word) placed.label += (placed.label.empty() ? "" : " ") + word;
            if (placed.label.empty() || LabelHasEmptyLine(placed.label)) Fail(where + "a text row without words");
            for (int i = from; i <= to; i++) m.texts[i].push_back(placed);
            continue;
        }
        if (first == "edge") {
            int from, to;
            if (!ParseRange(second, &from, &to) || (words >> extra)) Fail(where + "bad edge row");
            for (int i = from; i <= to; i++)
                if (!m.edges.insert(i).second) Fail(where + "edge of " + std::to_string(i) + " given twice");
            continue;
        }
        if (first == "look") {
            int from, to;
            Look look;
            words >> look.kind;
            if (!ParseRange(second, &from, &to) || !KnownKind(look.kind)) Fail(where + "bad look row");
            std::string word, label;
            while (words >> word) {
                if (label.empty() && word.compare(0, 6, "alpha=") == 0) {
                    char* end = nullptr;
                    long a = strtol(word.c_str() + 6, &end, 10);
                    if (*end != '\0' || a < 0 || a > 255) Fail(where + "bad alpha");
                    look.alpha = static_cast<int>(a);
                    continue;
                }
                if (label.empty() && word.compare(0, 5, "area=") == 0) {
                    if (sscanf(word.c_str() + 5, "%d,%d,%dx%d", &look.areaX, &look.areaY, &look.areaW,
                               &look.areaH) != 4 ||
                        look.areaX < 0 || look.areaY < 0 || look.areaW < 2 || look.areaH < 2)
                        Fail(where + "bad area");
                    continue;
                }
                if (label.empty() && word.compare(0, 7, "ground=") == 0) {
                    char* end = nullptr;
                    long g = strtol(word.c_str() + 7, &end, 16);
                    if (word.size() != 13 || *end != '\0' || g < 0) Fail(where + "bad ground");
                    look.ground = static_cast<int>(g);
                    continue;
                }
                label += (label.empty() ? "" : " ") + word;
            }
            if (!label.empty() && LabelHasEmptyLine(label))
                Fail(where + "a line of the label has no words (\\| writes a bar)");
            look.label = label;
            for (int i = from; i <= to; i++) {
                if (m.looks.count(i)) Fail(where + "look of " + std::to_string(i) + " given twice");
                m.looks[i] = look;
            }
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
            if (m.entries[i].index >= 0) Fail(where + "index " + std::to_string(i) + " given twice");
            m.entries[i] = Entry{i, folder, names[i - from]};
        }
    }
    for (int i = 0; i < kImageCount; i++)
        if (m.entries[i].index < 0) Fail("index " + std::to_string(i) + " is missing");
    // Areas and placed words lie inside their pictures, whichever row came first.
    auto inside = [&](int index, int x, int y, int w, int h) {
        auto size = m.sizes.find(index);
        Size s = size == m.sizes.end() ? Size() : size->second;
        return x + w <= s.w && y + h <= s.h;
    };
    for (const auto& look : m.looks)
        if (look.second.areaW > 0 &&
            !inside(look.first, look.second.areaX, look.second.areaY, look.second.areaW, look.second.areaH))
            Fail(std::string(path) + ": the area of " + std::to_string(look.first) + " lies outside its picture");
    for (const auto& texts : m.texts)
        for (const PlacedWords& t : texts.second)
            if (!inside(texts.first, t.x, t.y, t.w, t.h))
                Fail(std::string(path) + ": words of " + std::to_string(texts.first) + " lie outside its picture");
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

void MakeFolders(const std::string& path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string dir = path.substr(0, at);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) Fail("cannot make " + dir);
    }
}

bool Has(const std::string& name, const char* word)
{
    return name.find(word) != std::string::npos;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Speeds drawn above the limit: the warning digits and units ("warring" is
// the pictures' own spelling).
bool IsWarning(const std::string& name)
{
    return Has(name, "warring") || Has(name, "warning") || Has(name, "_over_");
}

// A digit or a sign a picture stands for, or "" when it is none.
std::string GlyphOf(const std::string& name)
{
    size_t cut = name.find_last_of('_');
    std::string tail = cut == std::string::npos ? name : name.substr(cut + 1);
    bool digits = !tail.empty() && tail.size() <= 2 && tail.find_first_not_of("0123456789") == std::string::npos;
    bool numberish = Has(name, "num") || Has(name, "clock") || Has(name, "ver_") || Has(name, "ratio") ||
                     Has(name, "digit") || Has(name, "number");
    if (digits && numberish) return std::to_string(atoi(tail.c_str()));
    if (tail == "dot") return ".";
    if (tail == "colon") return ":";
    if (tail == "slash") return "/";
    if (tail == "hyphen" || tail == "dash" || tail == "-") return "-";
    if (tail == "+") return "+";
    return "";
}

// The kind a name suggests when the manifest gives none.
std::string KindOf(const std::string& name)
{
    if (!GlyphOf(name).empty()) return "digit";
    if (name.compare(0, 4, "btn_") == 0 || EndsWith(name, "_normal") || EndsWith(name, "_press") ||
        EndsWith(name, "_dim") || EndsWith(name, "_select"))
        return "button";
    if (Has(name, "caution")) return "notice";
    if (Has(name, "title") || Has(name, "tilte")) return "title";
    if (Has(name, "img_dialog_")) return "panel";
    if (Has(name, "bg") || name == "logo") return "background";
    return "icon";
}

// Words of a file name: "btn_dialog_cancel_normal" -> "dialog cancel".
std::string LabelOf(const std::string& name)
{
    std::string s = name;
    const char* prefixes[] = {"btn_", "img_", "icon_"};
    for (const char* p : prefixes)
        if (s.compare(0, strlen(p), p) == 0) s.erase(0, strlen(p));
    const char* suffixes[] = {"_normal", "_press", "_dim", "_select"};
    for (const char* t : suffixes)
        if (EndsWith(s, t)) s.erase(s.size() - strlen(t));
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

struct Rgb {
    double r, g, b;
};

Rgb Hex(uint32_t v)
{
    return Rgb{((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}

void SetColour(cairo_t* cr, Rgb c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    if (r > w / 2) r = w / 2;
    if (r > h / 2) r = h / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::stringstream in(text);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Lines of `text` at the current font that fit `width`: '|' breaks a line
// (LabelLines), and longer lines wrap at spaces.
std::vector<std::string> Wrap(cairo_t* cr, const std::string& text, double width)
{
    std::vector<std::string> lines;
    for (const std::string& part : LabelLines(text)) {
        std::string line;
        for (const std::string& w : SplitWords(part)) {
            std::string candidate = line.empty() ? w : line + " " + w;
            cairo_text_extents_t ext;
            cairo_text_extents(cr, candidate.c_str(), &ext);
            if (!line.empty() && ext.x_advance > width) {
                lines.push_back(line);
                line = w;
            } else {
                line = candidate;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// Draws `text` in the box, its lines centred or against one side of it, at
// the largest size up to maxPoints at which every line fits; returns false
// when even the smallest does not.
bool PlacedText(cairo_t* cr, const std::string& text, double x, double y, double w, double h, double maxPoints,
                Rgb colour, Align align)
{
    const double kSmallest = 6;
    for (double points = maxPoints; points >= kSmallest; points -= 1) {
        cairo_set_font_size(cr, points);
        std::vector<std::string> lines = Wrap(cr, text, w);
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        double lineH = fe.height;
        bool fits = lineH * lines.size() <= h || points - 1 < kSmallest;
        double widest = 0;
        for (const std::string& l : lines) {
            cairo_text_extents_t ext;
            cairo_text_extents(cr, l.c_str(), &ext);
            if (ext.x_advance > widest) widest = ext.x_advance;
        }
        if (widest > w && points - 1 >= kSmallest) fits = false;
        if (!fits) continue;
        SetColour(cr, colour);
        double top = y + (h - lineH * lines.size()) / 2;
        for (size_t i = 0; i < lines.size(); i++) {
            cairo_text_extents_t ext;
            cairo_text_extents(cr, lines[i].c_str(), &ext);
            double left = align == Align::kLeft    ? x
                          : align == Align::kRight ? x + w - ext.x_advance
                                                   : x + (w - ext.x_advance) / 2;
            cairo_move_to(cr, left, top + fe.ascent + i * lineH);
            cairo_show_text(cr, lines[i].c_str());
        }
        return true;
    }
    return false;
}

bool CentredText(cairo_t* cr, const std::string& text, double x, double y, double w, double h, double maxPoints,
                 Rgb colour)
{
    return PlacedText(cr, text, x, y, w, h, maxPoints, colour, Align::kCentre);
}

// Colours of a button by the state its name gives.
void ButtonColours(const std::string& name, Rgb* fill, Rgb* edge, Rgb* text)
{
    *text = Hex(0xffffff);
    if (EndsWith(name, "_press") || EndsWith(name, "_p")) {
        *fill = Hex(0xe07a10);
        *edge = Hex(0xffd28a);
    } else if (EndsWith(name, "_dim")) {
        *fill = Hex(0x4a4f55);
        *edge = Hex(0x6c727a);
        *text = Hex(0x9aa0a8);
    } else if (EndsWith(name, "_select")) {
        *fill = Hex(0x1f8a4c);
        *edge = Hex(0x8fe0b0);
    } else {
        *fill = Hex(0x2456a6);
        *edge = Hex(0x9cc0ff);
    }
}

void DrawButton(cairo_t* cr, const Entry& e, Size s, const Look& look)
{
    Rgb fill, edge, text;
    ButtonColours(e.name, &fill, &edge, &text);
    double inset = s.w >= 24 && s.h >= 24 ? 3 : 1;
    double radius = std::min(s.w, s.h) / 5.0;
    RoundedRect(cr, inset, inset, s.w - 2 * inset, s.h - 2 * inset, radius);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, s.h);
    cairo_pattern_add_color_stop_rgba(p, 0, std::min(1.0, fill.r + 0.12), std::min(1.0, fill.g + 0.12),
                                      std::min(1.0, fill.b + 0.12), look.alpha / 255.0);
    cairo_pattern_add_color_stop_rgba(p, 1, fill.r * 0.8, fill.g * 0.8, fill.b * 0.8, look.alpha / 255.0);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, edge);
    cairo_set_line_width(cr, inset > 1 ? 2 : 1);
    cairo_stroke(cr);
    std::string label = look.label.empty() ? LabelOf(e.name) : look.label;
    CentredText(cr, label, inset + 4, inset + 2, s.w - 2 * inset - 8, s.h - 2 * inset - 4,
                std::min(40.0, s.h * 0.45), text);
}

void DrawBackground(cairo_t* cr, const Entry& e, Size s, const Look& look)
{
    double a = look.alpha / 255.0;
    if (look.ground >= 0) {
        SetColour(cr, Hex(static_cast<uint32_t>(look.ground)), a);
        cairo_paint(cr);
    } else {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, s.h);
        cairo_pattern_add_color_stop_rgba(p, 0, 0.16, 0.19, 0.25, a);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.07, 0.08, 0.11, a);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    }
    if (!look.label.empty() && s.h >= 16)
        CentredText(cr, look.label, 8, 4, s.w - 16, std::min(40, s.h - 8), 26, Hex(0xd0d8e8));
}

void DrawPanel(cairo_t* cr, const Entry& e, Size s, const Look& look)
{
    double a = look.alpha / 255.0;
    RoundedRect(cr, 1, 1, s.w - 2, s.h - 2, std::min(14.0, s.h / 6.0));
    cairo_set_source_rgba(cr, 0.94, 0.95, 0.97, a);
    cairo_fill_preserve(cr);
    SetColour(cr, Hex(0x7c8594));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    std::string label = look.label.empty() ? LabelOf(e.name) : look.label;
    CentredText(cr, label, 24, 12, s.w - 48, s.h - 24, std::min(34.0, s.h * 0.3), Hex(0x1a1f29));
}

void DrawNotice(cairo_t* cr, const Entry& e, Size s, const Look& look)
{
    cairo_set_source_rgba(cr, 0.08, 0.09, 0.12, look.alpha / 255.0);
    cairo_paint(cr);
    // A warning triangle above the text.
    double side = std::min(s.w, s.h) * 0.3;
    double cx = s.w / 2.0, top = s.h * 0.1;
    cairo_move_to(cr, cx, top);
    cairo_line_to(cr, cx + side / 2, top + side * 0.87);
    cairo_line_to(cr, cx - side / 2, top + side * 0.87);
    cairo_close_path(cr);
    SetColour(cr, Hex(0xf5c518));
    cairo_fill(cr);
    CentredText(cr, "!", cx - side / 2, top + side * 0.2, side, side * 0.65, side * 0.55, Hex(0x101010));
    std::string label = look.label.empty() ? LabelOf(e.name) : look.label;
    double textTop = top + side + s.h * 0.05;
    CentredText(cr, label, s.w * 0.08, textTop, s.w * 0.84, s.h - textTop - s.h * 0.06, std::min(40.0, s.h * 0.1),
                Hex(0xffffff));
}

void DrawTitle(cairo_t* cr, const Entry& e, Size s, const Look& look)
{
    cairo_set_source_rgba(cr, 0.11, 0.2, 0.36, look.alpha / 255.0);
    cairo_paint(cr);
    SetColour(cr, Hex(0x9cc0ff));
    cairo_rectangle(cr, 0, s.h - 2, s.w, 2);
    cairo_fill(cr);
    std::string label = look.label.empty() ? LabelOf(e.name) : look.label;
    CentredText(cr, label, 6, 2, s.w - 12, s.h - 6, std::min(36.0, s.h * 0.6), Hex(0xffffff));
}

void DrawDigit(cairo_t* cr, const Entry& e, Size s, const Look& look)
{
    if (look.alpha > 0) {
        if (look.ground >= 0)
            SetColour(cr, Hex(static_cast<uint32_t>(look.ground)), look.alpha / 255.0);
        else
            cairo_set_source_rgba(cr, 0.1, 0.12, 0.16, look.alpha / 255.0);
        cairo_paint(cr);
    }
    std::string label = look.label.empty() ? GlyphOf(e.name) : look.label;
    if (label.empty()) label = LabelOf(e.name);
    CentredText(cr, label, 0, 0, s.w, s.h, s.h * 0.9, IsWarning(e.name) ? Hex(0xff3b30) : Hex(0xffffff));
}

void DrawIcon(cairo_t* cr, const Entry& e, Size s, const Look& look)
{
    Rgb fill = Hex(0x0f6f6f), edge = Hex(0x6fd6d6);
    if (EndsWith(e.name, "_red") || Has(e.name, "red_")) fill = Hex(0xa02020);
    if (EndsWith(e.name, "_green")) fill = Hex(0x1f8a4c);
    if (IsWarning(e.name)) fill = Hex(0xd01818);
    // Square to its corners with its edge inside it: the screens copy a tile
    // into a panel as it stands, so a clear corner would show the video.
    cairo_rectangle(cr, 0.5, 0.5, s.w - 1, s.h - 1);
    SetColour(cr, fill, look.alpha / 255.0);
    cairo_fill_preserve(cr);
    SetColour(cr, edge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    std::string label = look.label.empty() ? LabelOf(e.name) : look.label;
    CentredText(cr, label, 3, 2, s.w - 6, s.h - 4, std::min(28.0, s.h * 0.45), Hex(0xffffff));
}

// The calibration target: a ring and a cross, in the colour of its state.
void DrawCross(cairo_t* cr, const Entry& e, Size s, const Look& look)
{
    Rgb colour = Has(e.name, "hover") ? Hex(0xffb020) : Has(e.name, "back") ? Hex(0x40d070) : Hex(0xffffff);
    double c = s.w / 2.0, r = s.w / 2.0 - 3;
    SetColour(cr, colour);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, c, 1);
    cairo_line_to(cr, c, s.h - 1);
    cairo_move_to(cr, 1, c);
    cairo_line_to(cr, s.w - 1, c);
    cairo_stroke(cr);
}

// No opaque pixel of the colour key #010203; in the tests' set, the marks a
// probe reads (opaque).
void FinishPixels(cairo_surface_t* image, int index, bool marked)
{
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    for (int y = 0; y < h; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < w; x++)
            if (row[x] == 0xff010203u) row[x] = 0xff010204u;
    }
    if (marked) {
        uint8_t first[3], second[3];
        PictureMarkEncode(index, first, second);
        auto put = [&](int x, int y, const uint8_t rgb[3]) {
            uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
            row[x] = 0xff000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
        };
        put(0, 0, first);
        put(1, 0, second);
        put(w - 1, h - 1, first);
        put(w - 2, h - 1, second);
    }
    cairo_surface_mark_dirty(image);
}

// The placed words of a picture, light on the dark kinds and dark on a panel.
void DrawPlacedWords(cairo_t* cr, const std::string& kind, const std::vector<PlacedWords>& texts)
{
    Rgb colour = kind == "panel" ? Hex(0x1a1f29) : Hex(0xe8eef8);
    for (const PlacedWords& t : texts) PlacedText(cr, t.label, t.x, t.y, t.w, t.h, t.h * 0.6, colour, t.align);
}

cairo_surface_t* DrawPicture(const Entry& e, Size size, Look look, const std::vector<PlacedWords>& texts,
                             cairo_font_face_t* face, bool marked)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.w, size.h);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) Fail("cannot make a picture surface");
    cairo_t* cr = cairo_create(image);
    cairo_set_font_face(cr, face);
    if (look.kind.empty()) look.kind = KindOf(e.name);
    // A picture shown only through a window of it has its kind drawn there.
    if (look.areaW > 0) {
        cairo_save(cr);
        cairo_rectangle(cr, look.areaX, look.areaY, look.areaW, look.areaH);
        cairo_clip(cr);
        cairo_translate(cr, look.areaX, look.areaY);
        size = Size{look.areaW, look.areaH};
    }
    // Digits and the cross are ink on a clear ground; the rest is opaque.
    if (look.alpha < 0) look.alpha = look.kind == "digit" || look.kind == "cross" || look.kind == "clear" ? 0 : 255;
    // A tile, tab or row beside others covers its whole rectangle, so that
    // nothing of the screen before shows between it and its neighbours.
    if (look.edge) {
        cairo_set_source_rgb(cr, 0.07, 0.08, 0.11);
        cairo_paint(cr);
    }
    if (look.kind == "button")
        DrawButton(cr, e, size, look);
    else if (look.kind == "background")
        DrawBackground(cr, e, size, look);
    else if (look.kind == "panel")
        DrawPanel(cr, e, size, look);
    else if (look.kind == "notice")
        DrawNotice(cr, e, size, look);
    else if (look.kind == "title")
        DrawTitle(cr, e, size, look);
    else if (look.kind == "digit")
        DrawDigit(cr, e, size, look);
    else if (look.kind == "cross")
        DrawCross(cr, e, size, look);
    else if (look.kind == "icon")
        DrawIcon(cr, e, size, look);
    if (look.areaW > 0) cairo_restore(cr);
    DrawPlacedWords(cr, look.kind, texts);
    cairo_destroy(cr);
    FinishPixels(image, e.index, marked);
    return image;
}

int WritePictures(const Manifest& m, const char* fontPath, const std::string& root, bool marked)
{
    FT_Library library;
    FT_Face ftFace;
    if (FT_Init_FreeType(&library) != 0) Fail("cannot start FreeType");
    if (FT_New_Face(library, fontPath, 0, &ftFace) != 0) Fail(std::string("cannot open font ") + fontPath);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    std::set<std::string> done;
    int written = 0;
    for (const Entry& e : m.entries) {
        std::string path = PathOf(e);
        if (!done.insert(path).second) continue;   // a file serving two indexes carries the first
        auto size = m.sizes.find(e.index);
        auto found = m.looks.find(e.index);
        Look look = found == m.looks.end() ? Look() : found->second;
        look.edge = m.edges.count(e.index) > 0;
        auto texts = m.texts.find(e.index);
        cairo_surface_t* image = DrawPicture(e, size == m.sizes.end() ? Size() : size->second, look,
                                             texts == m.texts.end() ? std::vector<PlacedWords>() : texts->second, face,
                                             marked);
        std::string file = root + path;
        MakeFolders(file);
        if (cairo_surface_write_to_png(image, file.c_str()) != CAIRO_STATUS_SUCCESS) Fail("cannot write " + file);
        cairo_surface_destroy(image);
        written++;
    }
    // The face and FreeType stay until the process ends: cairo's font cache
    // may still hold the face.
    printf("res_gen: %d %spictures for %d indexes\n", written, marked ? "marked " : "", kImageCount);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "table") == 0) return WriteTable(ReadManifest(argv[2]), argv[3]);
    bool marked = argc == 6 && strcmp(argv[2], "--marked") == 0;
    if ((argc == 5 || marked) && strcmp(argv[1], "pictures") == 0) {
        char** a = argv + (marked ? 3 : 2);
        return WritePictures(ReadManifest(a[0]), a[1], a[2], marked);
    }
    fprintf(stderr, "usage: res_gen table MANIFEST OUT | res_gen pictures [--marked] MANIFEST FONT ROOT\n");
    return 2;
}
