// avi_corpus: writes a test recording, closed normally or as a power cut leaves it.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "corpus.h"

namespace {

// The defaults quoted in this text repeat the initial values of CorpusOptions, so a change there
// has to be made here too. It goes to stderr, which leaves stdout to the one result line of main.
void Usage()
{
    fprintf(stderr,
            "usage: avi_corpus -o FILE [options]\n"
            "  --width W --height H --fps F --bitrate BPS   video of each camera (320x180, 30, 300000)\n"
            "  --seconds S | --frames N                      length (2 s)\n"
            "  --gop N                                       frames between key frames (one second)\n"
            "  --cameras 1|2 --audio --userdata               streams\n"
            "  --noise A                                     grain 0-64, for high bitrates\n"
            "  --synthetic                                   stand-in payloads, no encoder\n"
            "  --trailer-path P                              path the trailer names (default FILE)\n"
            "  --power-cut                                   no index, no trailer, empty header\n"
            "  --cut-fraction F | --cut-offset N             power cut at this share or byte of the file\n"
            "  --stale N                                     N stale bytes behind the cut\n"
            "  --layout LIST                                 write 'fourcc offset size flags' per chunk\n");
}

}  // namespace

// The recording is first written in full, and a power cut is then made by shortening that file, so
// recording.length is known before a share of it is taken. Returns 2 for a bad command line, 1
// when writing, cutting or listing fails, and 0 when done.
int main(int argc, char** argv)
{
    // Counting from 1000 keeps the long options apart from the character codes getopt_long returns
    // for 'o', 'h' and its error mark '?'.
    enum {
        kWidth = 1000, kHeight, kFps, kBitrate, kSeconds, kFrames, kGop, kCameras, kAudio, kUserData, kNoise,
        kSynthetic, kTrailerPath, kPowerCut, kCutFraction, kCutOffset, kStale, kLayout
    };
    static const option longOptions[] = {
        {"width", required_argument, nullptr, kWidth},
        {"height", required_argument, nullptr, kHeight},
        {"fps", required_argument, nullptr, kFps},
        {"bitrate", required_argument, nullptr, kBitrate},
        {"seconds", required_argument, nullptr, kSeconds},
        {"frames", required_argument, nullptr, kFrames},
        {"gop", required_argument, nullptr, kGop},
        {"cameras", required_argument, nullptr, kCameras},
        {"audio", no_argument, nullptr, kAudio},
        {"userdata", no_argument, nullptr, kUserData},
        {"noise", required_argument, nullptr, kNoise},
        {"synthetic", no_argument, nullptr, kSynthetic},
        {"trailer-path", required_argument, nullptr, kTrailerPath},
        {"power-cut", no_argument, nullptr, kPowerCut},
        {"cut-fraction", required_argument, nullptr, kCutFraction},
        {"cut-offset", required_argument, nullptr, kCutOffset},
        {"stale", required_argument, nullptr, kStale},
        {"layout", required_argument, nullptr, kLayout},
        {nullptr, 0, nullptr, 0},
    };
    CorpusOptions options;
    std::string out, trailerPath, layoutPath;
    int powerCut = 0;
    // A negative value means the option was not given, since 0 is a real request: a cut at byte 0
    // leaves nothing of the recording.
    double cutFraction = -1;
    long long cutOffset = -1;
    long stale = 0;
    int c;
    while ((c = getopt_long(argc, argv, "o:h", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'o': out = optarg; break;
        case kWidth: options.width = atoi(optarg); break;
        case kHeight: options.height = atoi(optarg); break;
        case kFps: options.fps = atoi(optarg); break;
        case kBitrate: options.bitrate = atoi(optarg); break;
        case kSeconds: options.seconds = atoi(optarg); break;
        case kFrames: options.frames = atoi(optarg); break;
        case kGop: options.gop = atoi(optarg); break;
        case kCameras: options.cameras = atoi(optarg); break;
        case kAudio: options.audio = 1; break;
        case kUserData: options.userData = 1; break;
        case kNoise: options.noise = atoi(optarg); break;
        case kSynthetic: options.synthetic = 1; break;
        case kTrailerPath: trailerPath = optarg; break;
        case kPowerCut: powerCut = 1; break;
        // Each option that shapes the cut also turns it on. With --stale 100 alone the file has no
        // index or trailer, keeps its full length and gets 100 bytes behind it.
        case kCutFraction: cutFraction = atof(optarg); powerCut = 1; break;
        case kCutOffset: cutOffset = atoll(optarg); powerCut = 1; break;
        case kStale: stale = atol(optarg); powerCut = 1; break;
        case kLayout: layoutPath = optarg; break;
        default: Usage(); return 2;
        }
    }
    // Words left over after the options are refused, not ignored. Camera count, frame rate and
    // length are checked by CorpusWrite, so a mistake there ends with 1 instead of 2.
    if (out.empty() || optind != argc || options.noise < 0 || options.noise > 64 || stale < 0) {
        Usage();
        return 2;
    }
    if (trailerPath.empty()) trailerPath = out;

    CorpusRecording recording;
    std::string error;
    // The empty trailer path is the signal for a power cut: CorpusWrite then abandons the file
    // without index and trailer.
    if (!CorpusWrite(options, out, powerCut ? std::string() : trailerPath, &recording, &error)) {
        fprintf(stderr, "avi_corpus: %s\n", error.c_str());
        return 1;
    }
    uint64_t length = recording.length;
    // The cast drops the fraction of a byte: 0.5 of 100001 bytes cuts at 50000. A byte offset,
    // when also given, replaces this result.
    if (cutFraction >= 0) length = static_cast<uint64_t>(cutFraction * static_cast<double>(recording.length));
    if (cutOffset >= 0) length = static_cast<uint64_t>(cutOffset);
    // A cut can only shorten. Beyond the end it falls back to the whole length, so the stale bytes
    // follow the recording without a gap.
    if (length > recording.length) length = recording.length;
    // The fixed seed gives the same stale bytes on every run, so a given cut can be repeated
    // exactly.
    if (powerCut && !CorpusCut(out, length, CorpusStaleBytes(static_cast<size_t>(stale), 0x5EED), &error)) {
        fprintf(stderr, "avi_corpus: %s\n", error.c_str());
        return 1;
    }
    // The list holds the chunks as they were before the cut, including those the cut removed or
    // split.
    if (!layoutPath.empty()) {
        FILE* list = fopen(layoutPath.c_str(), "w");
        if (!list) {
            fprintf(stderr, "avi_corpus: cannot write %s\n", layoutPath.c_str());
            return 1;
        }
        for (const AviChunkInfo& chunk : recording.chunks)
            fprintf(list, "%s %llu %u %u\n", chunk.fourcc, static_cast<unsigned long long>(chunk.offset), chunk.size,
                    chunk.flags);
        fclose(list);
    }
    // After a power cut the byte count is what is left plus the stale bytes, while the chunk count
    // is still that of the whole recording.
    printf("%s: %zu chunks, %llu bytes%s\n", out.c_str(), recording.chunks.size(),
           static_cast<unsigned long long>(powerCut ? length + static_cast<uint64_t>(stale) : recording.length),
           powerCut ? " (power cut)" : "");
    return 0;
}
