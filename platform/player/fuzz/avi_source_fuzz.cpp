// libFuzzer target: the player's reader of recordings over any bytes, and
// the decoder over the first frames of each stream it accepts.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "avi_source.h"
#include "video_codec.h"

// Writes the input into an anonymous memory file, because the reader opens by path, and hands it
// over as /proc/self/fd/N. When the reader accepts the bytes, up to three packets of each video
// stream go through a fresh single-threaded decoder, which is then drained. Results are ignored,
// since a run counts only by whether it crashes or trips a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = memfd_create("avi-source-fuzz", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    qmrplayer::AviSource source;
    if (source.Open(path).empty()) {
        std::vector<uint8_t> payload;
        for (const qmrplayer::AviVideoTrack& t : source.Video()) {
            qmrplayer::Decoder decoder;
            if (!decoder.Open(false, 1).empty()) continue;
            std::vector<qmrplayer::FramePtr> frames;
            for (size_t k = 0; k < t.packets.size() && k < 3; k++)
                if (source.Read(t.packets[k], &payload)) decoder.Send(payload.data(), payload.size(), k, &frames);
            decoder.Drain(&frames);
            // Half the duration runs the time arithmetic with whatever rate, scale and packet
            // count the input claimed.
            t.KeyAtOrBefore(t.FrameAt(t.DurationUs() / 2));
        }
    }
    close(fd);
    return 0;
}
