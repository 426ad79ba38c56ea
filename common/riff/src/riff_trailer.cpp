// The closing trailer: "JUNK", 320, the file's path, the completion marker, "repair".
#include "riff_avi.h"

#include <cstring>

const char kRiffCompletionMarker[RIFF_TRAILER_MARKER_LENGTH + 1] = "KDRECFILECOMPLETE001";

namespace {

const char kCardPrefix[] = "/mnt/mmc";

// The path text before it is cut to fit.
std::string FullPathText(const std::string& path)
{
    if (path.compare(0, 8, kCardPrefix) == 0) return path;
    // A path elsewhere loses its first three characters, but never part of its
    // name: the completeness test compares the name after the last '/'.
    size_t slash = path.rfind('/');
    size_t nameStart = 0;
    if (slash != std::string::npos) {
        nameStart = slash + 1;
    } else {
        size_t backslash = path.rfind('\\');
        if (backslash != std::string::npos) nameStart = backslash + 1;
    }
    size_t skip = slash != std::string::npos ? (nameStart < 3 ? nameStart : 3) : nameStart;
    return std::string(kCardPrefix) + "/" + path.substr(skip);
}

}  // namespace

std::string RiffTrailerPathText(const std::string& path)
{
    std::string text = FullPathText(path);
    if (text.size() > RIFF_TRAILER_PATH_MAX) text.resize(RIFF_TRAILER_PATH_MAX);
    return text;
}

size_t RiffTrailerPathLength(const std::string& path)
{
    return FullPathText(path).size();
}

std::vector<uint8_t> RiffBuildTrailer(const std::string& path)
{
    std::vector<uint8_t> trailer(RIFF_TRAILER_SIZE, 0);
    std::string text = RiffTrailerPathText(path);
    RiffPackChunkHeader(trailer.data(), "JUNK", RIFF_TRAILER_PAYLOAD);
    memcpy(trailer.data() + RIFF_TRAILER_PATH_OFFSET, text.data(), text.size());
    memcpy(trailer.data() + RIFF_TRAILER_MARKER_OFFSET, kRiffCompletionMarker, RIFF_TRAILER_MARKER_LENGTH);
    memcpy(trailer.data() + RIFF_TRAILER_TAG_OFFSET, "repair", 6);
    return trailer;
}

int RiffParseTrailer(const uint8_t* data, size_t size, RiffTrailer* out)
{
    if (size < RIFF_TRAILER_SIZE) return 0;
    if (!RiffFourccEqual(reinterpret_cast<const char*>(data), "JUNK")) return 0;
    if (RiffGetLe32(data + 4) != RIFF_TRAILER_PAYLOAD) return 0;
    const char* text = reinterpret_cast<const char*>(data + RIFF_TRAILER_PATH_OFFSET);
    out->path.assign(text, strnlen(text, RIFF_TRAILER_PATH_MAX + 1));
    out->marker = memcmp(data + RIFF_TRAILER_MARKER_OFFSET, kRiffCompletionMarker, RIFF_TRAILER_MARKER_LENGTH) == 0;
    out->tag = memcmp(data + RIFF_TRAILER_TAG_OFFSET, "repair", 6) == 0;
    return 1;
}
