// Makes a test recording with the recorder stand-in, in real time, on a
// board of its own: the first drive file of two (or more) cameras.
//   player_fixture OUT SECONDS FPS WIDTHxHEIGHT[@BITRATE] ...
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"
#include "media_sim.h"
#include "recorder_client.h"

// Records for the given time with one camera for each size argument, then copies the first
// finished file to OUT. Exits with 2 for bad arguments and 1 when the recording or the copy fails.
int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: %s OUT SECONDS FPS WIDTHxHEIGHT[@BITRATE] ...\n", argv[0]);
        return 2;
    }
    std::string out = argv[1];
    int seconds = atoi(argv[2]);
    int fps = atoi(argv[3]);
    mediatest::ClientOptions options;
    // Drops the default cameras, so only those from the command line are recorded.
    options.cameras.clear();
    for (int i = 4; i < argc; i++) {
        int width = 0, height = 0, bitrate = 0;
        // Two fields read are enough, as the bitrate may be left out. It then stays 0 and becomes
        // twice the pixel count: 460800 for 640x360.
        if (sscanf(argv[i], "%dx%d@%d", &width, &height, &bitrate) < 2) return 2;
        if (bitrate <= 0) bitrate = width * height * 2;
        options.cameras.push_back({width, height, fps, bitrate});
    }
    options.infdur = seconds;
    options.fileManager = false;

    kdtest::BoardFolder board;
    if (!board.Ok()) {
        fprintf(stderr, "no board: %s\n", board.Error().c_str());
        return 1;
    }
    mediasim::Reset();
    mediatest::RecorderClient client;
    std::string why = client.Init(options);
    if (!why.empty() || client.Start() != 0) {
        fprintf(stderr, "recorder: %s\n", why.c_str());
        return 1;
    }
    // Recording runs in real time, so the limit is its length plus 30 s: 41 s for an 11 s
    // recording.
    bool done = client.WaitForReports(QMRBB_TYPE_INF, 1, (seconds + 30) * 1000);
    client.Stop();
    if (!done) return 1;
    for (const mediatest::Report& r : client.Reports()) {
        if (r.type != QMRBB_TYPE_INF || r.final.empty()) continue;
        std::error_code error;
        // The copy goes to a .part file beside OUT and is renamed when complete, so a copy that
        // breaks off never leaves half a recording under the final name.
        std::filesystem::copy_file(board.Path(r.final), out + ".part",
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) return 1;
        std::filesystem::rename(out + ".part", out, error);
        return error ? 1 : 0;
    }
    return 1;
}
