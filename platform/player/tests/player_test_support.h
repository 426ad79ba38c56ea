// Shared by the player's tests: recordings made once by the recorder
// stand-in and kept in the build tree, ffmpeg's decode of their frames as the
// outside judge, and picture comparisons.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace playertest {

struct RecordingRecipe {
    std::string name;                   // the file's name in the build tree's fixture folder
    int seconds = 11;
    int fps = 15;
    std::vector<std::string> cameras;   // "WIDTHxHEIGHT[@BITRATE]"
};

// The recording (a host path), made on first use; empty, with why, when it
// could not be made.
std::string FixtureRecording(const RecordingRecipe& recipe, std::string* why);
// 11 s at 15 fps, a key frame every second: 640x360 front, 320x240 rear.
RecordingRecipe TwoStreamRecipe();

bool HaveFfmpeg();
// Frame `frame` of video stream `stream` of a file as ffmpeg decodes it, after
// the filters (e.g. "scale=800:480"), four bytes a pixel (blue, green, red, x).
// Empty when ffmpeg gave no picture of width x height.
std::vector<uint8_t> FfmpegFrame(const std::string& path, int stream, int frame, const std::string& filters,
                                 int width, int height);

// The filters that scale a picture as the display does: to the window's size
// in YUV, then to the display's pixels.
std::string DisplayScale(int width, int height, bool fullRange = false);

// Mean absolute difference per colour byte of two w x h pictures of four bytes a pixel.
double MeanDifference(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int w, int h);

// One way a recording comes damaged, and the words of the reason a reader gives.
struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* reason;
};
// Cuts, zeroed and garbage sizes, garbage frames, impossible headers: each
// applied to the bytes of a good recording in the recorder's layout.
std::vector<Damage> RecordingDamages();

std::vector<uint8_t> LoadFile(const std::string& path);
bool SaveFile(const std::string& path, const std::vector<uint8_t>& data);

// Runs a command and keeps its standard output; its exit status (-1 when it did not run).
int RunStdout(const std::vector<std::string>& argv, std::string* output);

}  // namespace playertest
