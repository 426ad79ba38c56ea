// The writer thread of a recording run: the status machine (drive files rolled
// over, hold, parking time-lapse, events beside the base with their pre-event
// time from a ring of the latest packets), the files, the still images, the
// injected analysis results and errors, and every callback into the recorder.
#include "session.h"

#include "klv_fileman.h"
#include "klv_log.h"
#include "media_sim.h"
#include "recorder.h"
#include "vflist.h"

#include "board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace qmr {

namespace {

const char* const kWho = "QMR";
const int64_t kSecond = 1000000;
const int64_t kAudioBlock = 100000;      // 1600 samples at 16 kHz
const int64_t kTextPeriod = 20000;       // 50 user-data records a second
const int kSampleRate = 16000;
// 150 MiB, used by OpenSink when the file manager, the preallocated-file list and the storage
// entry all give no size.
const uint64_t kDefaultFileLimit = 157286400;
const uint64_t kMinimumFileLimit = 1 << 20;

// Turns a one-bit record type into its slot in the getFileName and recDone tables: type 4 gives
// slot 2. A combination of bits, or zero, gives -1.
int TypeIndex(int type)
{
    switch (type) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
    }
}

std::string TimeText(const struct tm& t)
{
    char text[80];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    return text;
}

// The final name the trailer gives a file still named ".tmp".
std::string TrailerPath(const std::string& name)
{
    // Compared without regard to case. The name must be longer than the suffix, so a bare ".tmp"
    // stays as it is. Three letters are cut and the dot is kept: "a/x.tmp" becomes "a/x." and then
    // "a/x.avi".
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".tmp") == 0)
        return name.substr(0, name.size() - 3) + "avi";
    return name;
}

// Checks the folder part of a board path. A path with no slash, or with its only slash in front,
// has no folder to check and counts as present.
bool FolderExists(const std::string& boardPath)
{
    size_t slash = boardPath.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    struct stat info;
    return stat(BoardPath(boardPath.substr(0, slash)).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Session::Session(Recorder* owner, const SessionSetup& setup) : owner_(owner), setup_(setup) {}

void Session::ShowLive(int channel, const uint8_t* nv21, int width, int height)
{
    owner_->ShowLive(channel, nv21, width, height);
}

Session::~Session()
{
    // Destroying a std::thread that is still joinable ends the process, so the engine has to be
    // joined before the members go.
    Stop();
}

// Microseconds since t0_, the time base that packets, commands and sinks share. Start may put t0_
// in the future, and until it is reached the answer is held at 0.
int64_t Session::MediaNow() const
{
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0_).count();
    return elapsed > 0 ? elapsed : 0;
}

// Returns an empty string on success, else the reason. All channels are opened before a thread
// starts, so a camera that fails to open leaves no engine running, and t0_, wallStart_ and
// ringSpan_ are set before the engine reads them.
std::string Session::Start()
{
    for (const ChannelSetup& c : setup_.channels) {
        auto worker = std::make_unique<ChannelWorker>(this, c);
        std::string why = worker->Open();
        if (!why.empty()) return "channel " + std::to_string(c.channel) + ": " + why;
        workers_.push_back(std::move(worker));
    }
    int64_t maxPre = 0;
    for (const QMRBB_STORAGE& s : setup_.start.storage) {
        if (!s.enable) continue;
        maxPre = std::max<int64_t>(maxPre, std::max({s.prvevt, s.prvprk, s.prvusr}));
    }
    // The longest pre-event time, capped at 60 s, plus 2 s so that StartEvent can still find a key
    // frame earlier than the wanted start. A pre-event time of 10 s keeps 12 s of packets.
    ringSpan_ = (std::min<int64_t>(maxPre, 60) + 2) * kSecond;
    int drop = std::max(0, setup_.initialDropMs);
    // Media time zero is moved later by the initial drop, and the wall clock start moves with it,
    // rounded to the nearest second: 1499 ms adds 1 s, 1500 ms adds 2 s.
    t0_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(drop);
    wallStart_ = BoardWallTime() + (drop + 500) / 1000;

    // The first base: the status the entries ask to start with.
    Base first = Hold;
    for (const QMRBB_STORAGE& s : setup_.start.storage) {
        if (!s.enable) continue;
        // Drive wins whatever the order of the entries. Parking counts only with time-lapse,
        // because without it parking is recorded as an event file and not as a base.
        if (s.startrtype == QMRBB_STATUS_DRIVE) first = Drive;
        else if (s.startrtype == QMRBB_STATUS_PARK && s.timelapse && first == Hold) first = ParkTimelapse;
    }
    // The first file is opened on the engine thread too, so sinks are opened, fed and closed on
    // one thread and need no lock.
    engine_ = std::thread([this, first] {
        SetBase(first, 0);
        Engine();
    });
    for (auto& w : workers_) w->Start();
    return "";
}

// The engine is joined first: it stops the cameras itself, writes what they left in the queue and
// closes the files. The lines after it matter when Start failed before the engine existed and
// opened workers still have to be joined.
void Session::Stop()
{
    stopRequested_ = true;
    queueWake_.notify_all();
    if (engine_.joinable()) engine_.join();
    stopping_ = true;
    for (auto& w : workers_) w->Join();
}

// Blocks the caller until a media time, and returns false once the session is stopping. Push and
// the Post calls notify the same condition, so the loop checks its deadline again after every
// wake. While frozen there is no deadline.
bool Session::WaitUntil(int64_t mediaTime)
{
    std::unique_lock<std::mutex> hold(queueLock_);
    auto until = t0_ + std::chrono::microseconds(mediaTime);
    while (!stopping_ && (frozen_ || std::chrono::steady_clock::now() < until)) {
        if (frozen_) queueWake_.wait(hold);
        else queueWake_.wait_until(hold, until);
    }
    return !stopping_;
}

// Does not return: the calling thread waits here until the process ends. The flag is set under the
// queue lock so that WaitUntil sees it and holds its callers as well.
void Session::Park()
{
    std::unique_lock<std::mutex> hold(queueLock_);
    frozen_ = true;
    while (true) queueWake_.wait(hold);
}

void Session::Push(Packet packet)
{
    std::lock_guard<std::mutex> hold(queueLock_);
    // Numbered under the lock, so pushed packets stand in the queue in the order of their numbers.
    // StartEvent compares these numbers to find where a camera's part of the ring begins.
    packet.seq = nextSeq_.fetch_add(1);
    packets_.push_back(std::move(packet));
    queueWake_.notify_all();
}

void Session::PostStatus(int status)
{
    // The time is taken before waiting for the lock, so a busy queue does not shift the moment the
    // command was asked for.
    int64_t now = MediaNow();
    std::lock_guard<std::mutex> hold(queueLock_);
    commands_.push_back({Command::Status, status, now});
    queueWake_.notify_all();
}

void Session::PostJpeg(int type)
{
    int64_t now = MediaNow();
    std::lock_guard<std::mutex> hold(queueLock_);
    commands_.push_back({Command::Jpeg, type, now});
    queueWake_.notify_all();
}

// Goes straight to the worker and not through the command queue, so it is not ordered against
// packets. A channel without a worker is ignored.
void Session::PostBitrate(int channel, int bitrate)
{
    for (auto& w : workers_)
        if (w->Setup().channel == channel) w->SetBitrate(bitrate);
}

// Each pass takes both queues, runs the commands in their place among the packets, polls the
// injected events, routes the remaining packets and then makes the sound and user data up to now.
// An error or a stop request ends the loop; after that the cameras are joined, the rest is written
// and the files are closed.
void Session::Engine()
{
    while (true) {
        std::deque<Packet> packets;
        std::deque<Command> commands;
        {
            std::unique_lock<std::mutex> hold(queueLock_);
            // The wait is limited to 10 ms because sound, user data, polling and folder checks
            // have to go on when no camera delivers anything.
            if (packets_.empty() && commands_.empty() && !stopRequested_)
                queueWake_.wait_for(hold, std::chrono::milliseconds(10));
            // Swapping keeps the lock for a moment only; routing and its disk writes then run
            // without blocking Push.
            packets.swap(packets_);
            commands.swap(commands_);
        }
        // A command acts where it was asked: what the cameras gave before it
        // goes in first, however far behind this thread is.
        size_t routed = 0;
        for (const Command& c : commands) {
            while (!error_ && routed < packets.size() && packets[routed].time < c.time) Route(packets[routed++]);
            // With packets at 1.00, 1.03 and 1.07 s and a command of 1.05 s, the first two have
            // been routed by now and the third follows the command.
            HandleCommand(c);
        }
        int64_t now = MediaNow();
        if (now - lastPoll_ >= 100000) {
            lastPoll_ = now;
            mediasim::Poll();
            HandleEvents();
        }
        while (!error_ && routed < packets.size()) Route(packets[routed++]);
        if (!error_) GenerateAudioAndText(now);
        if (!error_ && now - lastCheck_ >= 500000) {
            lastCheck_ = now;
            CheckFolders();
        }
        // The stills are written once every camera has delivered, or after 3 s with those that
        // came. A nonzero jpegType_ means a capture is under way.
        if (jpegType_ && (jpegs_.size() >= workers_.size() || now - jpegAsked_ > 3 * kSecond)) WriteJpegs();
        if (error_ || stopRequested_) break;
    }
    // The cameras stop; what they already gave still goes into the files.
    stopping_ = true;
    // Wakes workers sleeping in WaitUntil, which now returns false; without it they would sleep on
    // to their deadlines and hold up the joins.
    queueWake_.notify_all();
    for (auto& w : workers_) w->Join();
    // With the workers joined, the queue holds the last of their packets. After an error they are
    // dropped, since routing has ended.
    if (!error_) {
        std::deque<Packet> rest;
        {
            std::lock_guard<std::mutex> hold(queueLock_);
            rest.swap(packets_);
        }
        for (const Packet& p : rest) {
            if (p.kind == Packet::Jpeg) continue;
            Route(p);
            if (error_) break;
        }
    }
    // A capture still waiting is settled here, so that its channels get their done calls before
    // the session ends; a channel without a picture is reported bad.
    if (jpegType_) WriteJpegs();
    // The files are closed and reported before the stop callback runs. That callback comes only
    // after an error; a requested stop ends without it.
    FinishAll();
    if (error_) {
        ended_ = true;
        std::string text = strerror(error_);
        MediaSimLog("callback stop error=" + std::to_string(error_) + " text=" + text);
        if (setup_.start.stopCallback) setup_.start.stopCallback(owner_->Handle(), error_, text.c_str());
        MediaSimLog("callback stop returned");
    }
}

void Session::HandleCommand(const Command& c)
{
    // A command does not act earlier than the newest packet already routed, or a new file would
    // start in time that has gone by. Asked at 5.00 s with a packet of 5.02 s routed, it acts at
    // 5.02 s.
    int64_t now = std::max(c.time, latest_);
    if (c.kind == Command::Jpeg) {
        // One capture at a time: jpegs_ and jpegType_ hold a single request, so a second one is
        // dropped.
        if (jpegType_) {
            KlvTrace(-1, kWho, "still images already being taken");
            return;
        }
        jpegType_ = c.a;
        jpegAsked_ = now;
        jpegs_.clear();
        for (auto& w : workers_) w->RequestJpeg(c.a);
        return;
    }
    if (c.kind != Command::Status) return;
    int type = 0;
    switch (c.a) {
    case QMRBB_STATUS_DRIVE:
        SetBase(Drive, now);
        return;
    case QMRBB_STATUS_HOLD:
        SetBase(Hold, now);
        return;
    case QMRBB_STATUS_PARK: {
        int s = StorageFor(QMRBB_TYPE_PARK);
        // Parking has two forms. With time-lapse on the chosen card it replaces the base; without
        // it the status falls through to StartEvent and records beside the base.
        if (s >= 0 && setup_.start.storage[s].timelapse) {
            // Time-lapse parking: a second status 4 starts the next file.
            if (base_ == ParkTimelapse && baseSink_) {
                CloseWhenDone(std::move(baseSink_), now, false);
                baseSink_ = OpenBase(now);
            } else {
                SetBase(ParkTimelapse, now);
            }
            return;
        }
        type = QMRBB_TYPE_PARK;
        break;
    }
    case QMRBB_STATUS_EVENT: type = QMRBB_TYPE_EVENT; break;
    case QMRBB_STATUS_MANUAL: type = QMRBB_TYPE_MANUAL; break;
    case 0x1000:   // pause
        // The base is kept so that resume can open a new file of the same kind. Going to Hold also
        // ends a running event.
        beforePause_ = base_;
        SetBase(Hold, now);
        return;
    case 0x1001:   // resume
        SetBase(beforePause_, now);
        return;
    default:
        KlvTrace(-1, kWho, "unknown status %d", c.a);
        return;
    }
    StartEvent(type, now);
}

// Runs the injected control commands. An analysis result reaches its callback only when that
// analysis is enabled and the callback is set; otherwise the log says it was dropped. One copy of
// the settings serves the whole batch.
void Session::HandleEvents()
{
    QMRBB_ANALYSIS analysis = owner_->Analysis();
    for (const mediasim::Event& e : mediasim::TakeEvents()) {
        // A missing argument, or one that is not a number, reads as 0.
        auto arg = [&](size_t i) { return i < e.args.size() ? atoi(e.args[i].c_str()) : 0; };
        const ChannelSetup* front = workers_.empty() ? nullptr : &workers_.front()->Setup();
        if (e.name == "motion") {
            int channel = arg(0), value = arg(1);
            const ChannelSetup* c = nullptr;
            for (auto& w : workers_)
                if (w->Setup().channel == channel) c = &w->Setup();
            // The range test comes first because the channel indexes the md table.
            bool on = channel >= 0 && channel < 4 && analysis.md[channel].enable && c && c->motion;
            MediaSimLog("motion channel=" + std::to_string(channel) + " value=" + std::to_string(value) +
                        (on ? " delivered" : " dropped (motion detection off)"));
            if (on) {
                c->motion(owner_->Handle(), channel, value);
                MediaSimLog("callback motion channel=" + std::to_string(channel) + " value=" + std::to_string(value) + " returned");
            }
        } else if (e.name == "lane") {
            bool on = analysis.lane.enable && front && front->raw;
            MediaSimLog("lane value=" + std::to_string(arg(0)) + (on ? " delivered" : " dropped (lane analysis off)"));
            if (on) front->raw(owner_->Handle(), 0, arg(0));
        } else if (e.name == "stopngo") {
            bool on = analysis.stopngo.enable && front && front->stopngo;
            MediaSimLog("stopngo value=" + std::to_string(arg(0)) + (on ? " delivered" : " dropped (stop-and-go analysis off)"));
            if (on) front->stopngo(owner_->Handle(), 0, arg(0), 0);
        } else if (e.name == "stop-error") {
            std::string text;
            // The arguments after the number are joined with blanks: "5", "card", "gone" gives the
            // text "card gone".
            for (size_t i = 1; i < e.args.size(); ++i) text += (i > 1 ? " " : "") + e.args[i];
            MediaSimLog("callback stop error=" + std::to_string(arg(0)) + " text=" + text);
            // Calls the callback alone: error_ stays unset, so the recording goes on.
            if (setup_.start.stopCallback) setup_.start.stopCallback(owner_->Handle(), arg(0), text.c_str());
        } else if (e.name == "capture-error") {
            for (auto& w : workers_)
                if (w->Setup().channel == arg(0) && w->Setup().captureError) {
                    MediaSimLog("callback capture-error channel=" + std::to_string(arg(0)) + " error=" + std::to_string(arg(1)));
                    w->Setup().captureError(arg(0), arg(1));
                }
        } else if (e.name == "power-cut") {
            // With a file open this only sets the flag, and Offer freezes at the next chunk it
            // would write, so that there is a chunk to tear. With no file open the freeze comes at
            // once, with an empty packet.
            powerCut_ = true;
            if (!baseSink_ && !eventSink_ && closing_.empty()) PowerCut(Packet());
        } else {
            KlvTrace(-1, kWho, "unknown control command %s", e.name.c_str());
        }
    }
}

// Picks the first enabled entry whose rtype has the type's bit, else the first enabled entry, else
// -1. An rtype of 6 takes types 2 and 4, yet as the only enabled entry it also gets type 1.
int Session::StorageFor(int type) const
{
    for (int i = 0; i < 3; ++i)
        if (setup_.start.storage[i].enable && (setup_.start.storage[i].rtype & type)) return i;
    for (int i = 0; i < 3; ++i)
        if (setup_.start.storage[i].enable) return i;
    return -1;
}

// Gives microseconds. Zero or less means not configured: the fallback is used and traced.
int64_t Session::Seconds(int seconds, int fallback, const char* what) const
{
    if (seconds > 0) return seconds * kSecond;
    KlvTrace(-1, kWho, "%s of %d seconds; using %d", what, seconds, fallback);
    return fallback * kSecond;
}

// Opens the next file of base_, which must be set beforehand. Null means no file was opened, and
// the base then stays without one until a retry or a new status.
std::unique_ptr<Sink> Session::OpenBase(int64_t start)
{
    int type = base_ == Drive ? QMRBB_TYPE_INF : QMRBB_TYPE_PARK;
    int s = StorageFor(type);
    if (s < 0) return nullptr;
    const QMRBB_STORAGE& entry = setup_.start.storage[s];
    bool timelapse = base_ == ParkTimelapse || (base_ == Drive && entry.inf_timelapse);
    int64_t duration;
    if (!timelapse) {
        duration = Seconds(entry.infdur, 60, "drive file duration");
    } else {
        // These two durations are in milliseconds, unlike infdur, which is in seconds: 60000 here
        // equals 60 there.
        int ms = base_ == Drive ? entry.timeinfdur : entry.timelapse_dur;
        if (ms <= 0) KlvTrace(-1, kWho, "time-lapse file duration of %d ms; using 60 s", ms);
        duration = ms > 0 ? static_cast<int64_t>(ms) * 1000 : 60 * kSecond;
    }
    int playFps = base_ == Drive ? entry.inf_timelapse_fps : entry.timelapse_fps;
    // The workers change mode along with the file, because Offer turns away packets whose kind
    // does not match the sink's. The 15 fps fallback is the one OpenSink uses for the stream rate.
    for (auto& w : workers_) w->SetTimelapse(timelapse, playFps > 0 ? playFps : 15);
    bool handsOver = owner_->Seamless();
    auto sink = OpenSink(type, timelapse, false, start, start + duration, handsOver);
    // Tries again when this segment would have ended, not at the next packet. A 60 s file refused
    // at 60 s is asked for again at 120 s.
    if (!sink) baseRetry_ = start + duration;
    return sink;
}

// Asks the name operation for a path, builds the stream layout, settles the size limit and opens
// the file. It returns null without a card, a name operation or a name, and recording goes on; a
// failed open also calls Fail, which ends the run.
std::unique_ptr<Sink> Session::OpenSink(int type, bool timelapse, bool event, int64_t start, int64_t end, bool handsOver)
{
    int s = StorageFor(type);
    if (s < 0) {
        KlvTrace(-1, kWho, "no card records type %d", type);
        return nullptr;
    }
    const QMRBB_STORAGE& entry = setup_.start.storage[s];
    QMRBB_NAME_OP nameOp = entry.getFileName[TypeIndex(type)];
    if (!nameOp) {
        KlvTrace(-1, kWho, "no name operation for type %d", type);
        return nullptr;
    }
    // The name gets the time at which the content starts, in whole seconds, not the time of the
    // call. For an event this is its pre-event start.
    time_t wall = wallStart_ + start / kSecond;
    struct tm when{};
    localtime_r(&wall, &when);
    char dst[QMRBB_PATH_MAX] = {0};
    std::string at = TimeText(when);
    nameOp(entry.fileMan, 0, type, &when, dst);
    // Ends the string even when the name operation filled the whole buffer.
    dst[QMRBB_PATH_MAX - 1] = '\0';
    std::string name = dst;
    MediaSimLog("callback name storage=" + std::to_string(s) + " type=" + std::to_string(type) + " channel=0 time=" + at +
                " dst=" + name);
    if (name.empty()) {
        // Nothing may be written for this kind now: an event ends at once, reported as too short.
        if (event) ReportDone(s, type, "", 0, 1, false);
        return nullptr;
    }
    auto sink = std::make_unique<Sink>();
    sink->type = type;
    sink->storage = s;
    sink->timelapse = timelapse;
    sink->event = event;
    sink->name = name;
    sink->start = start;
    sink->end = end;
    sink->handsOver = handsOver;
    FileLayout layout;
    int playFps = type == QMRBB_TYPE_INF ? entry.inf_timelapse_fps : entry.timelapse_fps;
    for (auto& w : workers_) {
        const ChannelSetup& c = w->Setup();
        FileStream v;
        v.kind = FileStream::Video;
        v.width = c.width;
        v.height = c.height;
        // A time-lapse file carries its playback rate and not the camera's, which is what makes it
        // play faster than it was taken.
        v.rate = static_cast<uint32_t>(timelapse ? (playFps > 0 ? playFps : 15) : c.fps);
        // The stream number is the layout's size before the stream is added. Two cameras give
        // video 0 and 1, then sound 2 and user data 3, in the order FileLayout asks for.
        sink->videoStream.push_back(static_cast<int>(layout.streams.size()));
        sink->video.push_back(Sink::Waiting);
        layout.streams.push_back(v);
    }
    if (!timelapse) {
        FileStream a;
        a.kind = FileStream::Audio;
        a.rate = kSampleRate;
        sink->audioStream = static_cast<int>(layout.streams.size());
        layout.streams.push_back(a);
        FileStream t;
        t.kind = FileStream::Text;
        t.rate = 1000000 / kTextPeriod;
        sink->textStream = static_cast<int>(layout.streams.size());
        layout.streams.push_back(t);
    } else {
        // A time-lapse file has no sound or user data, so that side counts as done from the start;
        // otherwise Finished would wait for it.
        sink->avDone = true;
    }
    if (!workers_.empty()) sink->frameTime = kSecond / workers_.front()->Setup().fps;

    // The kind's fixed size, from its file manager or the preallocated-file list.
    uint64_t limit = entry.fileMan ? KLV_FileMan_GetFixedSize(entry.fileMan, name.c_str()) : vflist_fixed_size(name.c_str());
    // A fixed size from the file manager or the list wins over maxfilesize, and the default comes
    // last.
    if (!limit) limit = entry.maxfilesize > 0 ? static_cast<uint64_t>(entry.maxfilesize) : 0;
    if (!limit) {
        KlvTrace(-1, kWho, "%s has no fixed file size; using %llu", name.c_str(), static_cast<unsigned long long>(kDefaultFileLimit));
        limit = kDefaultFileLimit;
    }
    sink->limit = std::max(limit, kMinimumFileLimit);
    // Estimated bytes in a second: 32000 of sound, 3600 of user data and an eighth of each
    // camera's bitrate.
    uint64_t perSecond = kSampleRate * 2 + 72 * 50;
    for (auto& w : workers_) perSecond += static_cast<uint64_t>(std::max(0, w->Setup().bitrate)) / 8;
    // Room left for the old file to run on to the next key frame after a cut: two seconds of data
    // plus 64 KiB, at most a quarter of the limit. One camera at 8 Mbit/s makes 1035600 bytes a
    // second and a headroom of 2136736.
    sink->headroom = std::min(sink->limit / 4, 2 * perSecond + 65536);

    int error = sink->file.Open(name, layout);
    if (error) {
        KlvTrace(-1, kWho, "can't open %s: %s", name.c_str(), strerror(error));
        if (!BoardCardLink(name)) unlink(BoardPath(name).c_str());
        // The name operation has already handed out this name, so its done call is made although
        // nothing was recorded.
        ReportDone(s, type, name, 0, 1, false);
        Fail(error);
        return nullptr;
    }
    if (entry.newFileOpened) entry.newFileOpened(const_cast<char*>(sink->name.c_str()));
    // A seamless change needs a key frame at the end of the segment, so the cameras are told of
    // that time now. An open end has no such time.
    if (handsOver && !timelapse && end != INT64_MAX)
        for (auto& w : workers_) w->RequestKeyAt(end);
    MediaSimLog("file open name=" + name + " type=" + std::to_string(type) + " limit=" + std::to_string(sink->limit) +
                (timelapse ? " timelapse" : "") + (event ? " event" : ""));
    return sink;
}

// Ends the running event and base file and opens a file for the new base. Asking for the current
// base does nothing, unless it is a recording base left without a file, which is then tried again.
void Session::SetBase(Base base, int64_t now)
{
    if (base == base_ && (baseSink_ || base == Hold)) return;
    if (eventSink_) CloseWhenDone(std::move(eventSink_), now, false);
    if (baseSink_) CloseWhenDone(std::move(baseSink_), now, false);
    base_ = base;
    // A retry set for the former base must not fire for the new one.
    baseRetry_ = INT64_MAX;
    if (base == Hold) {
        // In Hold the cameras go back to ordinary video, which keeps the ring filled for events.
        for (auto& w : workers_) w->SetTimelapse(false, 15);
        return;
    }
    baseSink_ = OpenBase(now);
}

void Session::StartEvent(int type, int64_t now)
{
    // A new event closes a running one.
    if (eventSink_) CloseWhenDone(std::move(eventSink_), now, false);
    int s = StorageFor(type);
    if (s < 0) return;
    const QMRBB_STORAGE& entry = setup_.start.storage[s];
    // A type that is neither event nor parking uses the manual settings.
    int preSeconds = type == QMRBB_TYPE_EVENT ? entry.prvevt : type == QMRBB_TYPE_PARK ? entry.prvprk : entry.prvusr;
    int durSeconds = type == QMRBB_TYPE_EVENT ? entry.evtdur : type == QMRBB_TYPE_PARK ? entry.prkdur : entry.usrdur;
    int64_t pre = std::max(0, preSeconds) * kSecond;
    int64_t duration = Seconds(durSeconds, 10, "event duration");

    // Each camera starts at its last key frame at or before the pre-event time.
    int64_t from = now - pre;
    size_t channels = workers_.size();
    std::vector<int64_t> startSeq(channels, -1);
    std::vector<int64_t> startTime(channels, INT64_MAX);
    for (const Packet& p : ring_) {
        if (p.kind != Packet::Video || !p.key || static_cast<size_t>(p.channel) >= channels) continue;
        size_t c = static_cast<size_t>(p.channel);
        // The ring is in time order: the latest key at or before `from`, else the first one after it.
        if (p.time <= from || startSeq[c] < 0) {
            // With keys at 8, 9 and 10 s, a wanted start of 9.5 s ends up at 9 s, and one of 7 s
            // stays at 8 s.
            startSeq[c] = static_cast<int64_t>(p.seq);
            startTime[c] = p.time;
        }
    }
    int64_t avStart = channels && startSeq[0] >= 0 ? startTime[0] : now;
    // The duration counts from the trigger. With 10 s before and 20 s after, a trigger at 100 s
    // gives a file from about 90 s to 120 s.
    auto sink = OpenSink(type, false, true, avStart, now + duration, false);
    if (!sink) return;
    sink->pre = pre;
    // Cameras with a key in the ring start as Writing, because Offer's start test goes by the
    // first camera's time and could refuse another camera's earlier key. The others wait for their
    // next key.
    for (size_t c = 0; c < channels; ++c) sink->video[c] = startSeq[c] >= 0 ? Sink::Writing : Sink::Waiting;
    for (const Packet& p : ring_) {
        if (p.kind == Packet::Video) {
            size_t c = static_cast<size_t>(p.channel);
            // Video is chosen by number, so nothing of a camera before its key gets in; sound and
            // user data are chosen by time.
            if (c >= channels || startSeq[c] < 0 || static_cast<int64_t>(p.seq) < startSeq[c]) continue;
        } else if (p.time < avStart) {
            continue;
        }
        Offer(*sink, p);
        if (error_) return;
    }
    // Set after the replay: packets up to now came from the ring, and later ones arrive through
    // Route, so none is written twice.
    eventSink_ = std::move(sink);
}

// Takes the sink over. The end can be moved earlier but not later. If a camera or the sound has
// not reached it, the sink waits in closing_, where Route keeps offering it packets.
void Session::CloseWhenDone(std::unique_ptr<Sink> sink, int64_t end, bool handsOver)
{
    if (!sink) return;
    sink->end = std::min(sink->end, end);
    sink->handsOver = handsOver;
    if (Finished(*sink, latest_)) Close(std::move(sink), false);
    else closing_.push_back(std::move(sink));
}

// True when the sound side and all cameras are past the end. A camera still waiting for its first
// key does not hold the file open. With an end of 60 s, a time of 63 s marks the cameras Done and
// settles it.
bool Session::Finished(Sink& sink, int64_t time)
{
    if (sink.end == INT64_MAX) return false;
    // A camera that gives no key frame for a while past the end is not waited for.
    bool late = time >= sink.end + 3 * kSecond;
    bool done = sink.avDone || late;
    for (Sink::State& s : sink.video) {
        if (late) s = Sink::Done;
        done = done && (s == Sink::Done || (s == Sink::Waiting && time >= sink.end));
    }
    return done;
}

void Session::CutIfFull(std::unique_ptr<Sink>& sink, int64_t time)
{
    if (!sink || sink->cut) return;
    // The space counted is what is written, what a close would add and the headroom.
    if (sink->file.End() + sink->file.ClosingBytes() + sink->headroom < sink->limit) return;
    // The fixed size is near: the same segment or event goes on in a new file.
    auto next = OpenSink(sink->type, sink->timelapse, sink->event, time, sink->end, sink->handsOver);
    // Marks the file as already cut, and gives it -1, which Close passes to the done operation
    // without its length checks.
    sink->cut = true;
    sink->bad = -1;
    MediaSimLog("file cut name=" + sink->name + " at=" + std::to_string(sink->file.End()) + " limit=" + std::to_string(sink->limit));
    // An early key frame lets the cameras change over before the headroom is used up.
    for (auto& w : workers_) w->RequestKeyAt(time);
    std::unique_ptr<Sink> old = std::move(sink);
    sink = std::move(next);
    // The old file runs on to the key frames only when a new file is there to take over; otherwise
    // it stops at this time.
    CloseWhenDone(std::move(old), time, sink != nullptr);
}

// Decides whether a packet belongs in this sink, moves its camera from Waiting to Writing to Done,
// and writes it. The packet that ends a camera's part is not written here.
void Session::Offer(Sink& sink, const Packet& p)
{
    int stream = -1;
    bool write = false;
    if (p.kind == Packet::Video || p.kind == Packet::Timelapse) {
        if ((p.kind == Packet::Timelapse) != sink.timelapse) return;
        size_t c = static_cast<size_t>(p.channel);
        if (c >= sink.video.size()) return;
        Sink::State& state = sink.video[c];
        // Half a frame of tolerance, 16666 us at 30 fps, lets a key frame stamped slightly early
        // start the file, where a miss would cost the wait for the next key.
        if (state == Sink::Waiting && p.key && p.time >= sink.start - sink.frameTime / 2 && p.time < sink.end) state = Sink::Writing;
        // When handing over, an end of 60 s still takes an ordinary frame of 60.01 s and stops at
        // the next key, which starts the next file. Otherwise the frame of 60.01 s ends it.
        if (state == Sink::Writing && p.time >= sink.end && (!sink.handsOver || p.key)) state = Sink::Done;
        write = state == Sink::Writing;
        stream = sink.videoStream[c];
    } else if (p.kind == Packet::Audio || p.kind == Packet::Text) {
        if (sink.avDone || sink.timelapse) return;
        // Sound and user data share one flag, so the first of either at the end stops both.
        if (p.time >= sink.end) {
            sink.avDone = true;
            return;
        }
        write = p.time >= sink.start;
        stream = p.kind == Packet::Audio ? sink.audioStream : sink.textStream;
    }
    if (!write || stream < 0 || !p.data) return;
    const std::vector<uint8_t>& data = *p.data;
    // The chunk costs its data, 8 bytes of chunk header and 16 bytes of index entry at the close.
    // If that passes the limit, this camera, or the sound and user data together, stops here while
    // the rest may go on.
    if (sink.file.End() + data.size() + 8 + sink.file.ClosingBytes() + 16 > sink.limit) {
        // Past the fixed size even after the cut: this file takes no more.
        if (p.kind == Packet::Video || p.kind == Packet::Timelapse) sink.video[static_cast<size_t>(p.channel)] = Sink::Done;
        else sink.avDone = true;
        return;
    }
    if (powerCut_) {
        PowerCut(p);
        return;
    }
    int error = sink.file.Write(stream, data.data(), data.size(), p.key);
    if (error) {
        KlvTrace(-1, kWho, "write to %s failed: %s", sink.name.c_str(), strerror(error));
        Fail(error);
        return;
    }
    if ((p.kind == Packet::Video || p.kind == Packet::Timelapse) && p.channel == 0) {
        // The first camera's times alone measure the file's length in Close.
        if (sink.firstVideo < 0) sink.firstVideo = p.time;
        sink.lastVideo = p.time;
    }
}

// Every packet passes here, from the cameras or made by GenerateAudioAndText. It goes into the
// ring, may end or cut the open files, is offered to all of them, and then the finished ones are
// closed.
void Session::Route(const Packet& p)
{
    if (p.kind == Packet::Jpeg) {
        if (jpegType_) jpegs_[p.channel] = p.data;
        return;
    }
    // Packets of several sources are not strictly in time order, so the newest time is kept and
    // does not go back.
    latest_ = std::max(latest_, p.time);
    // Time-lapse frames stay out of the ring because event files take ordinary video.
    if (p.kind != Packet::Timelapse) {
        ring_.push_back(p);
        while (!ring_.empty() && ring_.front().time < p.time - ringSpan_) ring_.pop_front();
    }
    // Roll-over: the next base file takes over at the end of the current one.
    if (baseSink_ && p.time >= baseSink_->end && ((p.kind == Packet::Timelapse) == baseSink_->timelapse ||
                                                  p.kind == Packet::Audio || p.kind == Packet::Text)) {
        int64_t end = baseSink_->end;
        bool seamless = owner_->Seamless();
        std::unique_ptr<Sink> old = std::move(baseSink_);
        // The next file starts at the old end and not at this packet's time, so 60 s segments stay
        // at 60, 120 and 180 s without drifting.
        if (seamless) baseSink_ = OpenBase(end);
        else base_ = Hold;
        // Closed, or closed at the stop, also when the next file could not be opened.
        CloseWhenDone(std::move(old), end, baseSink_ != nullptr);
        if (error_) return;
    } else if (!baseSink_ && base_ != Hold && p.time >= baseRetry_) {
        // Cleared first, because OpenBase sets a new retry time when it fails again.
        baseRetry_ = INT64_MAX;
        baseSink_ = OpenBase(p.time);
        if (error_) return;
    }
    if (eventSink_ && p.time >= eventSink_->end) {
        // Read before the call: the order in which arguments are set up is not fixed, so the
        // pointer could already have been moved from.
        int64_t end = eventSink_->end;
        CloseWhenDone(std::move(eventSink_), end, false);
    }
    // Cuts come before the offers, so the new file can already take this packet if it is a key
    // frame.
    CutIfFull(baseSink_, p.time);
    if (error_) return;
    CutIfFull(eventSink_, p.time);
    if (error_) return;

    for (auto& sink : closing_) {
        Offer(*sink, p);
        if (error_ || frozen_) return;
    }
    if (baseSink_) Offer(*baseSink_, p);
    if (error_ || frozen_) return;
    if (eventSink_) Offer(*eventSink_, p);
    if (error_ || frozen_) return;

    for (size_t i = 0; i < closing_.size();) {
        if (Finished(*closing_[i], p.time)) {
            // Taken out of the list before it is closed; the index stays put after an erase
            // because the next sink slides into its place.
            std::unique_ptr<Sink> done = std::move(closing_[i]);
            closing_.erase(closing_.begin() + static_cast<long>(i));
            Close(std::move(done), false);
        } else {
            ++i;
        }
    }
}

void Session::GenerateAudioAndText(int64_t until)
{
    // The user data as it stood when this stretch began: data put by a caller
    // of the audio callback below belongs to the records after the stretch.
    auto record = std::make_shared<const std::vector<uint8_t>>(owner_->UserData());
    // A block of sound or a record, routed at its time: false once routing stops.
    auto route = [&](Packet::Kind kind, int64_t time, std::shared_ptr<const std::vector<uint8_t>> data) {
        Packet p;
        p.kind = kind;
        p.time = time;
        p.key = true;
        p.seq = nextSeq_.fetch_add(1);
        p.data = std::move(data);
        Route(p);
        return !error_ && !frozen_;
    };
    // Audio follows the wall clock: the microphone does not wait for the cameras.
    std::string mode = mediasim::AudioMode();
    // A block is made once its whole span has passed. At 250000 us the blocks of 0 and 100000 have
    // been made and audioNext_ is 200000.
    while (audioNext_ + kAudioBlock <= until) {
        size_t samples = static_cast<size_t>(kSampleRate * kAudioBlock / kSecond);
        auto block = std::make_shared<std::vector<uint8_t>>(samples * 2, 0);
        if (mode == "tone")
            for (size_t i = 0; i < samples; ++i) {
                // The running sample count carries the phase over, so the tone has no jump between
                // blocks.
                int16_t v = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(audioSamples_ + i) / kSampleRate));
                (*block)[2 * i] = static_cast<uint8_t>(v & 0xff);
                (*block)[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
            }
        audioSamples_ += samples;
        if (owner_->PeekAudio() && setup_.audioDump) setup_.audioDump(block->data(), static_cast<int>(block->size()));
        // The clock moves on before routing, so a block is not made a second time if routing stops
        // here.
        int64_t time = audioNext_;
        audioNext_ += kAudioBlock;
        if (!route(Packet::Audio, time, block)) return;
    }
    while (textNext_ + kTextPeriod <= until) {
        int64_t time = textNext_;
        textNext_ += kTextPeriod;
        // All records of this stretch share one buffer. At 250000 us twelve have been made, from 0
        // to 220000.
        if (!route(Packet::Text, time, record)) return;
    }
}

// On Linux, writes to an open file go on succeeding after its folder is deleted, so the loss has
// to be looked for. A missing card gives EIO, a missing folder ENOENT.
void Session::CheckFolders()
{
    auto check = [&](const Sink* sink) {
        if (!sink || error_) return;
        std::string root = mediasim::CardRootOf(sink->name);
        struct stat info;
        if (mediasim::CardRemoved(root) || (!root.empty() && stat(BoardPath(root).c_str(), &info) != 0)) Fail(EIO);
        else if (!FolderExists(sink->name)) Fail(ENOENT);
    };
    check(baseSink_.get());
    check(eventSink_.get());
    for (auto& s : closing_) check(s.get());
}

// The first error is kept, so the stop callback names the cause and not what followed from it.
void Session::Fail(int error)
{
    if (!error_) {
        error_ = error;
        MediaSimLog("write error " + std::to_string(error) + " (" + strerror(error) + ")");
    }
}

// Finishes the file, grades it and makes its done call. A grade of 1 means no video or too short,
// 2 means an event shorter than its pre-event time, and the -1 of a cut file is left alone.
void Session::Close(std::unique_ptr<Sink> sink, bool failed)
{
    int error = sink->file.IsOpen() ? sink->file.Finish(TrailerPath(sink->name)) : 0;
    int bad = sink->bad;
    // The last frame's own duration is added: frames from 0 to 966667 us at 30 fps make 1000000
    // us.
    int64_t length = sink->firstVideo < 0 ? 0 : sink->lastVideo - sink->firstVideo + sink->frameTime;
    const QMRBB_STORAGE& entry = setup_.start.storage[sink->storage];
    if (bad == 0) {
        if (sink->firstVideo < 0) bad = 1;
        else if (sink->event && sink->pre > 0 && length < sink->pre) bad = 2;
        else if (sink->type == QMRBB_TYPE_INF && entry.delshortinf && length < kSecond) bad = 1;
    }
    struct stat info;
    if (error && FolderExists(sink->name) && lstat(BoardPath(sink->name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        // The card took the chunks but not the close: what reached it stays,
        // as an unfinished recording for the repair at the next preparation.
        // It gets no finished-file call, which would make it a finished
        // recording or hand it back to be reused.
        KlvTrace(-1, kWho, "can't close %s: %s; left unfinished for the repair", sink->name.c_str(), strerror(error));
        sink->file.Abandon();
        MediaSimLog("file left unfinished name=" + sink->name + " bytes=" + std::to_string(sink->file.End()) +
                    " video=" + std::to_string(sink->file.Chunks(0)) + " error=" + std::to_string(error));
        return;
    }
    // Finish can succeed on a file whose folder is gone, because the descriptor stays valid; after
    // an error the folder is therefore checked too.
    if (error || (failed && !FolderExists(sink->name))) {
        // Nothing of it is left on the card: reported too short.
        KlvTrace(-1, kWho, "can't close %s: %s; gone", sink->name.c_str(), strerror(error ? error : ENOENT));
        sink->file.Abandon();
        if (!BoardCardLink(sink->name)) unlink(BoardPath(sink->name).c_str());
        bad = 1;
    }
    int forced;
    // An injected result replaces the computed one, so it is applied last.
    if (mediasim::TakeForcedBad(sink->type, &forced)) bad = forced;
    MediaSimLog("file close name=" + sink->name + " bytes=" + std::to_string(sink->file.End()) +
                " video=" + std::to_string(sink->file.Chunks(0)) + " length_ms=" + std::to_string(length / 1000) +
                " bad=" + std::to_string(bad));
    ReportDone(sink->storage, sink->type, sink->name, 0, bad, false);
}

void Session::ReportDone(int storage, int type, const std::string& name, int channel, int bad, bool jpeg)
{
    const QMRBB_STORAGE& entry = setup_.start.storage[storage];
    QMRBB_DONE_OP op = nullptr;
    if (jpeg) op = entry.jpgDone[type == QMRBB_JPEG_MANUAL ? 1 : 0];
    else if (TypeIndex(type) >= 0) op = entry.recDone[TypeIndex(type)];
    // The operation gets a writable copy, cut to QMRBB_PATH_MAX. Its result is only logged.
    char buffer[QMRBB_PATH_MAX];
    snprintf(buffer, sizeof buffer, "%s", name.c_str());
    int result = op ? op(entry.fileMan, type, buffer, channel, bad) : -1;
    MediaSimLog(std::string("callback ") + (jpeg ? "jpeg-done" : "done") + " storage=" + std::to_string(storage) +
                " type=" + std::to_string(type) + " name=" + name + " channel=" + std::to_string(channel) +
                " bad=" + std::to_string(bad) + (op ? " returned=" + std::to_string(result) : " (no operation)"));
}

void Session::FinishAll()
{
    bool failed = error_ != 0;
    if (eventSink_) Close(std::move(eventSink_), failed);
    for (auto& sink : closing_) Close(std::move(sink), failed);
    // The loop moved the sinks out and left null pointers behind.
    closing_.clear();
    if (baseSink_) Close(std::move(baseSink_), failed);
    for (auto& w : workers_) w->SetTimelapse(false, 15);
}

void Session::WriteJpegs()
{
    int type = jpegType_;
    // Cleared first, so that an early return also ends the capture and a new request is accepted.
    jpegType_ = 0;
    int s = StorageFor(type);
    if (s < 0) return;
    const QMRBB_STORAGE& entry = setup_.start.storage[s];
    QMRBB_NAME_OP nameOp = entry.getJpgFileName[type == QMRBB_JPEG_MANUAL ? 1 : 0];
    // Channel 0 last.
    std::vector<int> order;
    for (auto& w : workers_)
        if (w->Setup().channel != 0) order.push_back(w->Setup().channel);
    // Channel 0 is added even if no worker has it; without a picture it is reported bad.
    order.push_back(0);
    for (int channel : order) {
        auto it = jpegs_.find(channel);
        std::shared_ptr<const std::vector<uint8_t>> jpeg = it == jpegs_.end() ? nullptr : it->second;
        time_t wall = BoardWallTime();
        struct tm when{};
        localtime_r(&wall, &when);
        char dst[QMRBB_PATH_MAX] = {0};
        if (nameOp) nameOp(entry.fileMan, channel, type, &when, dst);
        dst[QMRBB_PATH_MAX - 1] = '\0';
        std::string name = dst;
        MediaSimLog("callback jpeg-name storage=" + std::to_string(s) + " type=" + std::to_string(type) +
                    " channel=" + std::to_string(channel) + " time=" + TimeText(when) + " dst=" + name);
        int bad = 1;
        if (!name.empty() && jpeg && !jpeg->empty()) {
            // A link is refused with ELOOP before any space is claimed, and either error keeps the
            // file from being opened.
            int error = BoardCardLink(name) ? ELOOP : ClaimCardSpace(name, jpeg->size());
            int fd = error ? -1 : open(BoardPath(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) {
                // A short write counts as a failure, and the partial picture is removed.
                bool ok = write(fd, jpeg->data(), jpeg->size()) == static_cast<ssize_t>(jpeg->size());
                close(fd);
                if (ok) bad = 0;
                else unlink(BoardPath(name).c_str());
            }
        }
        ReportDone(s, type, name, channel, bad, true);
    }
    jpegs_.clear();
}

void Session::PowerCut(const Packet& p)
{
    // The chunk being written is torn in half, then nothing moves until the process is killed.
    auto tear = [&](Sink* sink) {
        // The empty packet from HandleEvents has no data and tears nothing.
        if (!sink || !sink->file.IsOpen() || !p.data) return;
        int stream = p.kind == Packet::Audio ? sink->audioStream : p.kind == Packet::Text ? sink->textStream
                     : static_cast<size_t>(p.channel) < sink->videoStream.size() ? sink->videoStream[static_cast<size_t>(p.channel)] : -1;
        if (stream >= 0) sink->file.WriteTorn(stream, p.data->data(), p.data->size());
    };
    tear(baseSink_.get());
    tear(eventSink_.get());
    for (auto& s : closing_) tear(s.get());
    MediaSimLog("power cut: writing stopped");
    BoardJournal("media: power cut, recording frozen");
    // Nothing is finished or closed after this, so the files stay as a real loss of power would
    // leave them.
    Park();
}

}  // namespace qmr
