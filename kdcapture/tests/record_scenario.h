// kdcapture on a fresh simulated board with a fake controller on the real
// queue: the record kdmain would send, and the checks of what lands on the
// card (the repair tool in test mode, ffprobe).
#pragma once

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "kdcapture_info.h"
#include "media_sim.h"
#include "record_builder.h"
#include "recorder_client.h"
#include "test_main.h"

namespace recordtest {

const key_t ipcQueueKey = 12341234;
const key_t recorderQueueKey = 67896789;
const uint64_t cardSize = 4ULL << 30;

inline bool QueueExists(key_t key)
{
    return msgget(key, 0) != -1 || errno != ENOENT;
}

// The text of a rec-done report (a path without its terminating zero).
inline std::string Name(const IPC_MESSAGE& m)
{
    return std::string(m.data, static_cast<size_t>(m.size > 0 ? m.size : 0));
}

inline int32_t Param(const IPC_MESSAGE& m)
{
    int32_t value = 0;
    memcpy(&value, m.data, sizeof(value));
    return value;
}

class RecorderOnBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        if (!board.HasProgram("kdcapture")) GTEST_SKIP() << "SKIPPED LOUDLY: kdcapture is not built";
        mediasim::Reset();
    }
    // The simulated card's size, for the next recorder process to take.
    static void CardSize() { SendMediaSimCommand("card-size /mnt/mmc " + std::to_string(cardSize)); }
    void RequireTools()
    {
        if (!mediatest::HaveFfprobe()) GTEST_SKIP() << "SKIPPED LOUDLY: ffprobe is not installed (Debian ffmpeg)";
        if (!board.HasProgram("avimend")) GTEST_SKIP() << "SKIPPED LOUDLY: avimend is not built";
    }
    // Starts kdcapture with a fake controller listening.
    std::unique_ptr<kdtest::Program> Start(const std::vector<std::string>& args = {},
                                           std::vector<std::string> env = {})
    {
        if (!controller) controller = std::make_unique<kdtest::FakePeer>(1000, "fake-kdmain");
        env.push_back("BB_DEBUG_RECORD=2");
        CardSize();
        auto program = std::make_unique<kdtest::Program>(board, "kdcapture", args, env);
        EXPECT_TRUE(program->Start()) << program->Error();
        return program;
    }
    bool Send(int id, const void* payload = nullptr, int size = 0) { return controller->Send(4000, id, payload, size); }
    bool SendRecord(int id, const KDCAPTURE_INFO& record) { return Send(id, &record, sizeof(record)); }
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // The front camera's requests for its overlay line so far: one per second
    // of its video (a request in the same wall-clock second as the one before
    // it is not logged, so this never counts ahead of the video).
    static int FrontOverlayLines()
    {
        const std::string prefix = "callback font-overlay channel=0 ";
        int lines = 0;
        for (const std::string& l : MediaSimReadLog()) lines += l.compare(0, prefix.size(), prefix) == 0;
        return lines;
    }
    // Waits until the front camera has recorded `seconds` whole seconds of
    // video (0: its first picture), however far a busy machine holds the
    // cameras behind the clock; each second of video may take a few here.
    static bool WaitForFrontVideo(int seconds)
    {
        return kdtest::WaitUntil([&] { return FrontOverlayLines() > seconds; },
                                 kdtest::kPatienceMs + seconds * 4000);
    }

    // The names of one id's reports, in order.
    std::vector<std::string> Reports(int id) const
    {
        std::vector<std::string> names;
        for (const auto& r : controller->Messages())
            if (r.message.id == id) names.push_back(Name(r.message));
        return names;
    }
    // Recordings ("<time>_<letter>.avi") in a folder of the card, and unfinished ones.
    std::vector<std::string> Recordings(const std::string& folder, const std::string& letter) const
    {
        std::regex pattern("^[0-9]{8}-[0-9]{2}h[0-9]{2}m[0-9]{2}s_" + letter + "\\.avi$");
        std::vector<std::string> found;
        for (const std::string& name : mediatest::ListFolder(board.Path(folder)))
            if (std::regex_match(name, pattern)) found.push_back(folder + "/" + name);
        return found;
    }
    std::vector<std::string> Unfinished(const std::string& folder) const
    {
        std::vector<std::string> found;
        for (const std::string& name : mediatest::ListFolder(board.Path(folder)))
            if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".tmp") == 0) found.push_back(name);
        return found;
    }
    // The repair tool in test mode calls the recording good.
    bool Good(const std::string& boardPath) const
    {
        std::string output;
        int status = mediatest::RunTool({mediatest::AvimendPath(), board.Path(boardPath), "1"}, &output);
        if (status != 0) ADD_FAILURE() << boardPath << ": avimend " << status << "\n" << output;
        return status == 0;
    }
    // ffprobe's reading: counts of H.264 video streams and PCM audio streams.
    void Probe(const std::string& boardPath, int* video, int* audio) const
    {
        std::string error;
        std::vector<mediatest::ProbeStream> streams = mediatest::Probe(board.Path(boardPath), &error);
        EXPECT_FALSE(streams.empty()) << boardPath << ": " << error;
        *video = *audio = 0;
        for (const auto& s : streams) {
            if (s.type == "video" && s.codec == "h264" && s.frames > 0) (*video)++;
            if (s.type == "audio" && s.codec.rfind("pcm_", 0) == 0) (*audio)++;
        }
    }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::FakePeer> controller;
};

}  // namespace recordtest
