// One recording run, from QMRBB_Start to its stop: a capture-and-encode
// thread per camera channel and the writer thread that owns the status
// machine, the files and every callback into the recorder.
#pragma once

#include "qmrbb.h"
#include "recording_file.h"
#include "synthetic_camera.h"
#include "video_encoder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qmr {

class Recorder;

struct ChannelSetup {
    int channel = 0;
    int width = 0;
    int height = 0;
    int fps = 30;
    int gop = 30;
    int bitrate = 0;
    int jpegQuality = 80;
    QMRBB_FONT_CB font = nullptr;
    int textX = 0;
    int textY = 4;
    QMRBB_TEXT_CB text = nullptr;
    QMRBB_MOTION_CB motion = nullptr;
    QMRBB_RAW_CB raw = nullptr;
    QMRBB_STOPNGO_CB stopngo = nullptr;
    QMRBB_CAPERR_CB captureError = nullptr;
};

struct SessionSetup {
    std::vector<ChannelSetup> channels;
    QMRBB_START_PARAM start{};
    QMRBB_AUDIO_CB audioDump = nullptr;
    int initialDropMs = 0;
};

struct Packet {
    enum Kind { Video, Timelapse, Audio, Text, Jpeg } kind = Video;
    int channel = 0;
    int64_t time = 0;   // microseconds of media time
    bool key = false;
    uint64_t seq = 0;
    int jpegType = 0;
    std::shared_ptr<const std::vector<uint8_t>> data;
};

class Session;

// Camera, encoders and the thread of one channel.
class ChannelWorker {
public:
    ChannelWorker(Session* session, const ChannelSetup& setup);
    ~ChannelWorker();
    std::string Open();
    void Start();
    void Join();
    // A key frame at the first frame at or after `time`.
    void RequestKeyAt(int64_t time);
    void SetTimelapse(bool on, int playFps) { timelapseFps_ = playFps; timelapse_ = on; }
    void RequestJpeg(int type) { jpeg_ = type; }
    void SetBitrate(int bitrate) { bitrate_ = bitrate; }
    const ChannelSetup& Setup() const { return setup_; }

private:
    void Run();

    Session* session_;
    ChannelSetup setup_;
    SyntheticCamera camera_;
    H264Encoder encoder_;
    std::unique_ptr<H264Encoder> timelapseEncoder_;
    std::thread thread_;
    std::atomic<int64_t> keyAt_{INT64_MAX};
    std::atomic<bool> timelapse_{false};
    std::atomic<int> timelapseFps_{15};
    std::atomic<int> jpeg_{0};
    std::atomic<int> bitrate_{0};
    int64_t timelapseFrames_ = 0;
};

// One open recording.
struct Sink {
    enum State { Waiting, Writing, Done };
    int type = 1;
    int storage = 0;
    bool timelapse = false;
    bool event = false;
    std::string name;
    RecordingFile file;
    int64_t start = 0;              // first media time of audio and user data
    int64_t end = INT64_MAX;
    bool handsOver = false;         // a file of the same kind takes over at `end`
    std::vector<State> video;
    std::vector<int> videoStream;
    int audioStream = -1;
    int textStream = -1;
    bool avDone = false;
    int64_t firstVideo = -1;
    int64_t lastVideo = -1;
    int64_t frameTime = 33333;
    int64_t pre = 0;
    uint64_t limit = 0;
    uint64_t headroom = 0;
    int bad = 0;
    bool cut = false;
};

class Session {
public:
    Session(Recorder* owner, const SessionSetup& setup);
    ~Session();
    // Opens the encoders and starts the threads; empty when running.
    std::string Start();
    // Closes every file (finished-file operations included) and ends the threads.
    void Stop();
    // The session ended by itself (a write error); Stop still joins it.
    bool Ended() const { return ended_; }

    void PostStatus(int status);
    void PostJpeg(int type);
    void PostBitrate(int channel, int bitrate);

    // For the channel threads.
    bool WaitUntil(int64_t mediaTime);
    bool Stopping() const { return stopping_; }
    void Push(Packet packet);
    void Park();   // a power cut: never returns
    int64_t MediaNow() const;
    // The live view: a channel's picture into its display window.
    void ShowLive(int channel, const uint8_t* nv21, int width, int height);

private:
    enum Base { Hold, Drive, ParkTimelapse };
    // A status change or still request, with the media time it was asked at.
    struct Command {
        enum Kind { Status, Jpeg } kind;
        int a = 0;
        int64_t time = 0;
    };

    void Engine();
    void HandleCommand(const Command& c);
    void HandleEvents();
    void Route(const Packet& p);
    void GenerateAudioAndText(int64_t until);
    void CheckFolders();
    void SetBase(Base base, int64_t now);
    void StartEvent(int type, int64_t now);
    void FinishAll();
    void WriteJpegs();
    void Fail(int error);

    std::unique_ptr<Sink> OpenSink(int type, bool timelapse, bool event, int64_t start, int64_t end, bool handsOver);
    std::unique_ptr<Sink> OpenBase(int64_t start);
    void Offer(Sink& sink, const Packet& p);
    void Close(std::unique_ptr<Sink> sink, bool failed);
    void CloseWhenDone(std::unique_ptr<Sink> sink, int64_t end, bool handsOver);
    bool Finished(Sink& sink, int64_t time);
    void CutIfFull(std::unique_ptr<Sink>& sink, int64_t time);
    int StorageFor(int type) const;
    int64_t Seconds(int seconds, int fallback, const char* what) const;
    std::string NameOf(const Sink& sink) const;
    void ReportDone(int storage, int type, const std::string& name, int channel, int bad, bool jpeg);
    void PowerCut(const Packet& p);

    Recorder* owner_;
    SessionSetup setup_;
    std::vector<std::unique_ptr<ChannelWorker>> workers_;
    std::thread engine_;
    std::chrono::steady_clock::time_point t0_;
    time_t wallStart_ = 0;

    std::mutex queueLock_;
    std::condition_variable queueWake_;
    std::deque<Packet> packets_;
    std::deque<Command> commands_;
    std::atomic<uint64_t> nextSeq_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> frozen_{false};

    // Writer thread only.
    Base base_ = Hold;
    Base beforePause_ = Hold;
    std::unique_ptr<Sink> baseSink_;
    int64_t baseRetry_ = INT64_MAX;
    std::unique_ptr<Sink> eventSink_;
    std::vector<std::unique_ptr<Sink>> closing_;
    std::deque<Packet> ring_;
    int64_t ringSpan_ = 0;
    int64_t audioNext_ = 0;
    int64_t textNext_ = 0;
    uint64_t audioSamples_ = 0;
    int error_ = 0;
    bool powerCut_ = false;
    int jpegType_ = 0;
    int64_t jpegAsked_ = 0;
    std::map<int, std::shared_ptr<const std::vector<uint8_t>>> jpegs_;
    int64_t lastPoll_ = -1000000;
    int64_t lastCheck_ = 0;
    int64_t latest_ = 0;
};

}  // namespace qmr
