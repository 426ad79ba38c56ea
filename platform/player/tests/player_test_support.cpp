#include "player_test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "recorder_client.h"
#include "riff_avi.h"

namespace playertest {

namespace {

using Bytes = std::vector<uint8_t>;

// Where the parts of a recording lie, found by walking it.
struct Layout {
    size_t hdrl = 0;         // the "LIST" header of "hdrl"
    size_t firstStrh = 0;    // the "strh" chunk header of stream 0
    size_t firstStrf = 0;
    size_t movi = 0;         // the "LIST" header of "movi"
    size_t idx1 = 0;         // the "idx1" chunk header
    size_t firstVideo = 0;   // the chunk header of the first video frame
};

// Scans byte by byte, with no regard for chunk bounds. A result of 0 means not found; no search
// here can truly match at 0, because a recording starts with its RIFF header.
size_t Find(const Bytes& b, const char* fourcc, size_t from)
{
    for (size_t i = from; i + 4 <= b.size(); i++)
        if (memcmp(&b[i], fourcc, 4) == 0) return i;
    return 0;
}

// Trusts the sizes it reads, so the damages call it while the bytes are still good and only then
// change them.
Layout Walk(const Bytes& b)
{
    Layout l;
    // Chunks start at 12, after "RIFF", the size and the form type. The bound keeps the list type
    // at at + 8 readable.
    for (size_t at = 12; at + 12 <= b.size();) {
        uint32_t size = RiffGetLe32(&b[at + 4]);
        if (memcmp(&b[at], "LIST", 4) == 0 && memcmp(&b[at + 8], "hdrl", 4) == 0) l.hdrl = at;
        if (memcmp(&b[at], "LIST", 4) == 0 && memcmp(&b[at + 8], "movi", 4) == 0) l.movi = at;
        if (memcmp(&b[at], "idx1", 4) == 0) l.idx1 = at;
        // Chunk data is padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14. A LIST
        // is stepped over whole, so what lies inside it has to be searched for below.
        at += 8 + size + (size & 1);
    }
    l.firstStrh = Find(b, "strh", l.hdrl);
    l.firstStrf = Find(b, "strf", l.hdrl);
    // The 12 bytes skipped are "LIST", its size and "movi".
    l.firstVideo = Find(b, "00dc", l.movi + 12);
    return l;
}

// A write that would run past the end is dropped, leaving the bytes unchanged.
void Put32(Bytes& b, size_t at, uint32_t value)
{
    if (at + 4 <= b.size()) RiffPutLe32(&b[at], value);
}

}  // namespace

// Each edit works in place and expects a complete recording. Offsets into a chunk add 8 for its
// header: the picture width is at strf + 8 + 4 = 12, behind the format's own size field, and the
// frame rate's numerator at strh + 8 + 24.
std::vector<Damage> RecordingDamages()
{
    return {
        {"empty file", [](Bytes& b) { b.clear(); }, "shorter than a RIFF header"},
        {"not RIFF", [](Bytes& b) { memcpy(&b[0], "RIFX", 4); }, "not an AVI file"},
        {"cut in half", [](Bytes& b) { b.resize(b.size() / 2); }, "cut short"},
        {"cut after the headers", [](Bytes& b) { b.resize(Walk(b).movi + 12); }, "cut short"},
        {"last byte missing", [](Bytes& b) { b.pop_back(); }, "cut short"},
        {"power cut: no index",
         [](Bytes& b) {
             b.resize(Walk(b).idx1);
             // The RIFF size counts what follows its first 8 bytes. Setting it to the new length
             // leaves the missing index as the fault to report, where the plain cuts keep the old
             // size and read as cut short.
             Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
         },
         "no index"},
        {"zeroed index",
         [](Bytes& b) {
             Layout l = Walk(b);
             // The chunk's header and size stay, so the index still has its full length but its
             // entries are all zero.
             memset(&b[l.idx1 + 8], 0, RiffGetLe32(&b[l.idx1 + 4]));
         },
         "names no frame"},
        {"garbage size of the header list", [](Bytes& b) { Put32(b, Walk(b).hdrl + 4, 0xFFFFFFF0u); },
         "runs past the end"},
        {"garbage size of a stream header", [](Bytes& b) { Put32(b, Walk(b).firstStrh + 4, 0x7FFFFFFFu); },
         "past its list"},
        {"garbage size of the movi list", [](Bytes& b) { Put32(b, Walk(b).movi + 4, 0xFFFFFF00u); },
         "runs past the end"},
        {"garbage size of the index", [](Bytes& b) { Put32(b, Walk(b).idx1 + 4, 0x7FFFFFF0u); },
         "runs past the end"},
        {"garbage size of a frame chunk",
         [](Bytes& b) {
             size_t at = Walk(b).firstVideo;
             Put32(b, at + 4, RiffGetLe32(&b[at + 4]) + 12345);
         },
         "chunk"},
        {"garbage size in an index entry",
         [](Bytes& b) {
             // The second video entry; the first one sets where offsets count from.
             Layout l = Walk(b);
             size_t entry = Find(b, "00dc", Find(b, "00dc", l.idx1 + 8) + 4);
             // An index entry is 16 bytes: id, flags, offset and length. This overwrites the
             // length with 16777215.
             Put32(b, entry + 12, 0x00FFFFFFu);
         },
         "index entry"},
        {"garbage over the frames",
         [](Bytes& b) {
             Layout l = Walk(b);
             uint32_t seed = 12345;
             // Leaves the list headers, the index and the start of the first frame's chunk intact;
             // later chunk headers are overwritten along with the picture data. The fixed seed
             // gives the same garbage on each run.
             for (size_t i = l.firstVideo + 4096; i < l.idx1; i++) {
                 seed = seed * 1103515245u + 12345u;
                 b[i] = static_cast<uint8_t>(seed >> 16);
             }
         },
         "does not match its chunk"},
        {"a picture of 100000 pixels", [](Bytes& b) { Put32(b, Walk(b).firstStrf + 12, 100000); }, "picture of"},
        {"no frame rate", [](Bytes& b) { Put32(b, Walk(b).firstStrh + 8 + 24, 0); }, "frame rate"},
        {"an unplayed codec",
         [](Bytes& b) {
             Layout l = Walk(b);
             // The codec is named twice, in the stream header's handler and in the format's
             // compression field; both change so that they agree.
             memcpy(&b[l.firstStrh + 8 + 4], "MJPG", 4);
             memcpy(&b[l.firstStrf + 8 + 16], "MJPG", 4);
         },
         "is not played"},
    };
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> LoadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool SaveFile(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

int RunStdout(const std::vector<std::string>& argv, std::string* output)
{
    return mediatest::RunTool(argv, output, false);
}

// 11 s at 15 fps makes 165 frames, numbered 0 to 164; the presenter test relies on 164 being the
// last. The cameras' order sets the stream numbers.
RecordingRecipe TwoStreamRecipe()
{
    RecordingRecipe recipe;
    recipe.name = "two_stream_11s.avi";
    recipe.seconds = 11;
    recipe.fps = 15;
    recipe.cameras = {"640x360@1500000", "320x240@600000"};
    return recipe;
}

std::string FixtureRecording(const RecordingRecipe& recipe, std::string* why)
{
    std::string folder = KD_PLAYER_FIXTURE_DIR;
    // The result is ignored because the folder usually exists already; a real failure shows when
    // the lock file cannot be opened.
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/" + recipe.name;
    // One maker at a time; the others wait for its file.
    int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        *why = "cannot lock " + path;
        if (lock >= 0) close(lock);
        return "";
    }
    // Checked under the lock, so a process that waited finds the file the previous holder made.
    // Only the name is compared: a recipe with other values needs another name, or it gets the old
    // recording.
    if (access(path.c_str(), R_OK) != 0) {
        std::vector<std::string> argv = {KD_PLAYER_FIXTURE_TOOL, path, std::to_string(recipe.seconds),
                                         std::to_string(recipe.fps)};
        argv.insert(argv.end(), recipe.cameras.begin(), recipe.cameras.end());
        std::string output;
        int status = RunStdout(argv, &output);
        if (status != 0) *why = "the recorder stand-in made no recording (status " + std::to_string(status) + ")";
    }
    // Closing the descriptor releases the lock. O_CLOEXEC keeps the tool from holding it open.
    close(lock);
    return access(path.c_str(), R_OK) == 0 ? path : "";
}

bool HaveFfmpeg()
{
    return RunStdout({"ffmpeg", "-version"}, nullptr) == 0;
}

std::vector<uint8_t> FfmpegFrame(const std::string& path, int stream, int frame, const std::string& filters,
                                 int width, int height)
{
    // The backslash keeps the filter parser from taking the comma inside eq() as the end of the
    // filter. Frames count from 0.
    std::string chain = "select=eq(n\\," + std::to_string(frame) + ")";
    if (!filters.empty()) chain += "," + filters;
    std::string output;
    int status = RunStdout({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:v:" + std::to_string(stream),
                            "-vf", chain, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgr0", "-"},
                           &output);
    // The size check catches a frame number past the end, which gives no bytes, and filters that
    // scale to another size. For 800x480, 1536000 bytes are expected.
    if (status != 0 || output.size() != static_cast<size_t>(width) * height * 4) return {};
    return std::vector<uint8_t>(output.begin(), output.end());
}

std::string DisplayScale(int width, int height, bool fullRange)
{
    return "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=area,format=" +
           (fullRange ? "yuvj420p" : "yuv420p");
}

// Strides are in bytes and may exceed w * 4. The fourth byte of a pixel is left out, so one pixel
// differing by 3, 0 and 6 gives 9 / 3 = 3.0. Width and height must be above 0.
double MeanDifference(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int w, int h)
{
    uint64_t sum = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) sum += std::abs(a[y * aStride + x * 4 + c] - b[y * bStride + x * 4 + c]);
    return static_cast<double>(sum) / (static_cast<double>(w) * h * 3);
}

}  // namespace playertest
