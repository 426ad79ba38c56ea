// A test client in place of the recorder: it prepares the card with the card
// file manager (or names files itself), configures the media framework as the
// recorder does, and keeps every name, finished-file and callback it gets.
#pragma once

#include "harness.h"
#include "klv_fileman.h"
#include "qmrbb.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace mediatest {

struct Camera {
    int width;
    int height;
    int fps;
    int bitrate;
};

struct ClientOptions {
    std::vector<Camera> cameras = {{320, 240, 15, 600000}, {320, 240, 15, 400000}};
    int infdur = 3;
    int prvevt = 2, evtdur = 3;
    int prvprk = 2, prkdur = 3;
    int prvusr = 2, usrdur = 3;
    int startStatus = QMRBB_STATUS_DRIVE;
    bool parkTimelapse = false;
    int timelapseDurMs = 4000;
    bool fileManager = true;        // else the client names files itself
    bool fixedEnable = true;        // reserve files
    uint64_t fixedDrv = 64ull << 20;
    uint64_t fixedEvt = 32ull << 20;
    uint64_t fixedUser = 32ull << 20;
    int numManual = 10;
    uint64_t cardSize = 2ull << 30; // simulated card
    int initDropMs = 0;
};

struct Report {
    int type;
    std::string name;     // as the framework handed it
    std::string final;    // where the file is after the client's handling (empty: removed)
    int channel;
    int bad;
    bool jpeg;
};

class RecorderClient {
public:
    RecorderClient();
    ~RecorderClient();
    RecorderClient(const RecorderClient&) = delete;
    RecorderClient& operator=(const RecorderClient&) = delete;

    // File manager (when asked), framework handle and media record. Empty when ready.
    std::string Init(const ClientOptions& options);
    int Start();
    int Stop();
    QMRBB_HANDLE Handle() const { return handle_; }
    KLV_FILEMAN* FileMan() const { return fileMan_; }
    QMRBB_MEDIA_PARAM& Media() { return media_; }
    QMRBB_START_PARAM& StartRecord() { return start_; }

    // While held, a name asked for waits (once `letThrough` names were
    // given): the framework's writer, which asks, falls behind as behind a
    // slow card.
    void HoldNames(size_t letThrough = 0);
    void ReleaseNames();
    // Waits until the writer waits for a held name.
    bool WaitForHeldName(int timeoutMs = kdtest::kPatienceMs);

    std::vector<Report> Reports();
    std::vector<std::string> Names();
    // Waits until `count` finished files of `type` (0: any) were reported.
    bool WaitForReports(int type, size_t count, int timeoutMs = kdtest::kPatienceMs);
    std::vector<int> StopErrors();
    bool WaitForStopError(int timeoutMs = kdtest::kPatienceMs);
    // Analysis results and capture errors as "motion 0 55", "lane 0 1", "stopngo 0 2", "capture-error 1 5".
    std::vector<std::string> Callbacks();
    bool WaitForCallbacks(size_t count, int timeoutMs = kdtest::kPatienceMs);
    int OverlayCalls();
    // Threads the framework's callbacks ran on.
    std::set<std::thread::id> CallbackThreads();

private:
    friend struct ClientCallbacks;
    ClientOptions options_;
    QMRBB_HANDLE handle_ = nullptr;
    KLV_FILEMAN* fileMan_ = nullptr;
    QMRBB_MEDIA_PARAM media_{};
    QMRBB_START_PARAM start_{};
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
    std::vector<std::string> names_;
    std::vector<int> stopErrors_;
    std::vector<std::string> callbacks_;
    int overlayCalls_ = 0;
    std::set<std::thread::id> threads_;
    bool namesHeld_ = false;
    size_t namesLetThrough_ = 0;
    int namesWaiting_ = 0;
};

using kdtest::RunTool;
std::string AvimendPath();
bool HaveFfprobe();

// What ffprobe reads of a recording.
struct ProbeStream {
    std::string type;      // "video", "audio", ...
    std::string codec;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    int frames = 0;
};
// Empty when ffprobe could not read the file.
std::vector<ProbeStream> Probe(const std::string& hostPath, std::string* error = nullptr);

// The chunks of a recording's index (fourcc, flags, offset, size).
struct IndexedChunk {
    std::string fourcc;
    int flags;
    uint32_t offset;
    uint32_t size;
};
std::vector<IndexedChunk> ReadIndex(const std::string& hostPath);
// The first bytes of a chunk's payload.
std::vector<uint8_t> ChunkHead(const std::string& hostPath, uint32_t offset, size_t count);

std::vector<std::string> ListFolder(const std::string& hostDir, const std::string& suffix = "");

}  // namespace mediatest
