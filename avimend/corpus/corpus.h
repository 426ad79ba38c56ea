// Test recordings in the recorder's layout: H.264 video from libx264 with the
// parameter sets at every key frame, optional 16 kHz mono PCM and user data;
// closed normally or left as a power cut leaves them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "riff_avi.h"

struct CorpusOptions {
    int width = 320;
    int height = 180;
    int fps = 30;
    int seconds = 2;
    int frames = 0;           // frames per camera; overrides seconds when above 0
    int bitrate = 300000;     // bits per second per camera
    int cameras = 1;          // 1 or 2
    int audio = 0;            // 16 kHz mono PCM
    int userData = 0;         // one 64-byte user-data record per frame
    int gop = 0;              // frames between key frames; 0: one per second
    int noise = 0;            // grain amplitude 0-64, for bitrates a clean picture never needs
    int synthetic = 0;        // stand-in payloads instead of encoded frames (no encoder needed)
};

struct CorpusRecording {
    std::vector<AviChunkInfo> chunks;   // in file order; flags: the encoder's key frames
    uint64_t moviList = 0;              // position of the "movi" list header
    uint64_t length = 0;                // file length as written
    std::vector<int> videoFrames;       // frames per camera
};

// 1 when frames can be encoded here; else why not.
int CorpusEncoderAvailable(std::string* why);

// Writes a recording to path. With a trailer path it is closed normally (index
// and the trailer naming that path); without one it is left as a power cut
// leaves it: the header of an empty file, every chunk, no index. 1 when done.
int CorpusWrite(const CorpusOptions& options, const std::string& path, const std::string& trailerPath,
                CorpusRecording* recording, std::string* error);

// Cuts the file to length and appends stale bytes behind. 1 when done.
int CorpusCut(const std::string& path, uint64_t length, const std::vector<uint8_t>& stale, std::string* error);

// Deterministic leftovers of an earlier recording: bytes that never begin a
// plausible chunk header.
std::vector<uint8_t> CorpusStaleBytes(size_t count, uint32_t seed);
