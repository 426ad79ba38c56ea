// The INI reader: one "key = value" pair per line.
#include "klv_util.h"

#include "board.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// Reads a settings file one line at a time through a handle that owns the open FILE. Each parse
// call uses up one line and returns 1 for a pair, 0 for a line that holds none and -1 at the end
// or on a null argument, so a caller loops until -1 and not until 0. Closing the handle closes the
// file and frees the handle.
struct KLVUTIL_INI {
    FILE* file = nullptr;
};

namespace {

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

void CopyCut(char* dst, const std::string& text)
{
    // One byte is kept for the terminator, so dst needs room for KLVUTIL_INI_TEXT_MAX bytes and
    // longer text is cut.
    size_t n = text.size() < KLVUTIL_INI_TEXT_MAX - 1 ? text.size() : KLVUTIL_INI_TEXT_MAX - 1;
    memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

}  // namespace

KLVUTIL_INI* KLVUtil_INIOpen(const char* path)
{
    if (!path) return nullptr;
    FILE* file = fopen(BoardPath(path).c_str(), "r");
    if (!file) return nullptr;
    auto ini = std::make_unique<KLVUTIL_INI>();
    ini->file = file;
    return ini.release();
}

int KLVUtil_INIParseLine(KLVUTIL_INI* ini, char* key, char* value)
{
    if (!ini || !ini->file || !key || !value) return -1;
    key[0] = value[0] = '\0';
    std::string line;
    int c;
    while ((c = fgetc(ini->file)) != EOF && c != '\n') line += static_cast<char>(c);
    // A last line without a newline is still parsed; the next call then returns -1.
    if (c == EOF && line.empty()) return -1;
    std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';' || text[0] == '[') return 0;
    // The first '=' splits the line, so "a = b=c" gives the value "b=c".
    size_t equals = text.find('=');
    if (equals == std::string::npos) return 0;
    std::string name = Trim(text.substr(0, equals));
    if (name.empty()) return 0;
    CopyCut(key, name);
    CopyCut(value, Trim(text.substr(equals + 1)));
    return 1;
}

int KLVUtil_INIClose(KLVUTIL_INI* ini)
{
    if (!ini) return -1;
    std::unique_ptr<KLVUTIL_INI> owned(ini);
    if (owned->file) fclose(owned->file);
    return 0;
}
