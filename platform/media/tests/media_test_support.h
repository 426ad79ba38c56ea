// Shared by the media framework's tests: a fresh board per test and checks
// of recordings with the repair tool and ffprobe.
#pragma once

#include "harness.h"
#include "media_sim.h"
#include "recorder_client.h"

#include "board.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mediatest {

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        board_ = std::make_unique<kdtest::BoardFolder>();
        if (!board_->Ok()) GTEST_SKIP() << "SKIPPED LOUDLY: no board folder: " << board_->Error();
        mediasim::Reset();
    }
    std::string Host(const std::string& boardPath) const { return board_->Path(boardPath); }
    // Starts a client with these options on a card of options.cardSize bytes.
    void StartClient(const ClientOptions& options, bool start = true)
    {
        SendMediaSimCommand("card-size /mnt/mmc " + std::to_string(options.cardSize));
        mediasim::Poll();
        client_ = std::make_unique<RecorderClient>();
        std::string why = client_->Init(options);
        ASSERT_EQ(why, "");
        if (start) {
            ASSERT_EQ(client_->Start(), 0);
        }
    }
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Waits until the front camera has drawn `seconds` whole seconds of
    // pictures (0: its first one): it asks for its overlay line once a second
    // of video, however far a busy machine holds it behind the clock.
    bool WaitForFrontVideo(int seconds)
    {
        return kdtest::WaitUntil([&] { return client_->OverlayCalls() > seconds; });
    }
    // Lines of the call log that begin with `prefix`.
    static std::vector<std::string> LogLines(const std::string& prefix)
    {
        std::vector<std::string> lines;
        for (const std::string& l : MediaSimReadLog())
            if (l.compare(0, prefix.size(), prefix) == 0) lines.push_back(l);
        return lines;
    }

    std::unique_ptr<kdtest::BoardFolder> board_;
    std::unique_ptr<RecorderClient> client_;
};

// The repair tool in test mode: 0 for a complete recording.
inline int AvimendTest(const std::string& hostPath)
{
    return RunTool({AvimendPath(), hostPath, "1"});
}

inline int CountType(const std::vector<ProbeStream>& streams, const std::string& type)
{
    int n = 0;
    for (const ProbeStream& s : streams) n += s.type == type ? 1 : 0;
    return n;
}

#define REQUIRE_TOOLS()                                                                                 \
    do {                                                                                                \
        if (!HaveFfprobe()) GTEST_SKIP() << "SKIPPED LOUDLY: ffprobe is not installed (Debian ffmpeg)"; \
        if (access(AvimendPath().c_str(), X_OK) != 0)                                                   \
            GTEST_SKIP() << "SKIPPED LOUDLY: " << AvimendPath() << " is not built";                     \
    } while (0)

}  // namespace mediatest
