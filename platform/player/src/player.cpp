/*
 * Plays the video streams of AVI files, or one still picture, with a worker thread and the callers
 * sharing state under lock_. Run fills each track with a decoded picture, waits until the earliest
 * is due, and submits the tracks' current pictures to the presenter. Media time maps to real time
 * through an anchor, a pair of both taken at the same moment. Calls that alter the play do so
 * under the lock and use Changed to wake the worker. Events are queued under the lock and
 * delivered without it. SetMedia must come before Play.
 */
#include "player.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>
#include <fstream>

#include "klv_log.h"

namespace qmrplayer {

namespace {

const char* const kWho = "QMRPLAYER";
// Presentations later than this make one data-flow event per play.
const auto kLate = std::chrono::seconds(1);
// Frame threads of each decoder: a play as fast as with more, and a first
// picture after only a few frames handed in.
const int kDecoderThreads = 8;
// One thread composes pictures far faster than a play shows them; more
// would only compose, in a play as fast as it goes, pictures that the next
// one overwrites unseen, on cores the decoders need.
const int kPresenterThreads = 1;

// Writes beside the target and renames over it, so whoever opens the final name finds the old file
// or the new one, not one still being written.
bool WriteWhole(const std::string& hostPath, const std::vector<uint8_t>& data)
{
    std::string partial = hostPath + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out) return false;
    }
    return rename(partial.c_str(), hostPath.c_str()) == 0;
}

}  // namespace

Player::Player(int id, QMRPLAYER_CALLBACK callback, void* user)
    : id_(id), callback_(callback), user_(user), presenter_(kPresenterThreads)
{
    // Started in the body, when all members are constructed, because Run uses them at once.
    worker_ = std::thread([this] { Run(); });
}

Player::~Player()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
        Changed();
    }
    // Joined without the lock, which the worker needs in order to see quit_ and leave. The player
    // must therefore not be destroyed from its own callback, where the worker would be joining
    // itself.
    worker_.join();
}

// The caller holds lock_. The counter lets a worker waiting for a picture's time tell a real
// change from a spurious wakeup; if it moved, the picture chosen before the wait is no longer
// valid.
void Player::Changed()
{
    generation_++;
    wake_.notify_all();
}

std::string Player::SetMedia(const std::vector<std::string>& paths, bool image, size_t* failed)
{
    // Files are opened and indexed into locals before the lock is taken, so a running play is not
    // held up, and a refused file leaves the present media as it was.
    std::vector<std::unique_ptr<AviSource>> files;
    FramePtr still;
    std::string why;
    *failed = 0;
    if (image) {
        still = DecodeJpegFile(paths.front(), &why);
        if (!still) return why;
    } else {
        for (const std::string& path : paths) {
            auto file = std::make_unique<AviSource>();
            why = file->Open(path);
            if (!why.empty()) return why;
            // Only the tables are needed until a play or an extraction, and those reopen the file.
            file->Release();
            files.push_back(std::move(file));
            // Counts the files accepted so far, so on an early return it is the index of the
            // refused one.
            ++*failed;
        }
        *failed = 0;
    }
    std::lock_guard<std::mutex> hold(lock_);
    StopLocked();
    // Tracks point into the AviSource objects, so they go before the files that own them. The new
    // pointers stay good because each source sits behind its own unique_ptr.
    tracks_.clear();
    files_ = std::move(files);
    still_ = std::move(still);
    // One file shows all its video streams; several files the first stream of each.
    for (size_t f = 0; f < files_.size(); f++) {
        // Taking stream 0 of every file needs no check, since a source without video was refused
        // on opening.
        size_t count = files_.size() == 1 ? files_[f]->Video().size() : 1;
        for (size_t v = 0; v < count; v++) {
            Track t;
            t.source = files_[f].get();
            t.info = &files_[f]->Video()[v];
            t.decoder = std::make_unique<Decoder>();
            why = t.decoder->Open(false, kDecoderThreads);
            if (!why.empty()) {
                tracks_.clear();
                files_.clear();
                return "decoder: " + why;
            }
            tracks_.push_back(std::move(t));
        }
    }
    // A still picture gets one track without `info`; a null `info` is what marks it in the other
    // methods.
    if (still_) tracks_.emplace_back();
    return "";
}

int Player::GetMediaInfo(int index, QMRPLAYER_MEDIA_INFO* info)
{
    std::lock_guard<std::mutex> hold(lock_);
    memset(info, 0, sizeof(*info));
    if (still_ && index == 0) {
        info->videoCount = 1;
        memcpy(info->video[0].codec, "JPEG", 4);
        info->video[0].width = still_->width;
        info->video[0].height = still_->height;
        info->video[0].frames = 1;
        return 0;
    }
    if (index < 0 || static_cast<size_t>(index) >= files_.size()) return -1;
    const AviSource& file = *files_[index];
    int64_t longest = 0;
    for (size_t v = 0; v < file.Video().size() && v < QMRPLAYER_MAX_VIDEO; v++) {
        const AviVideoTrack& t = file.Video()[v];
        QMRPLAYER_VIDEO_INFO& out = info->video[v];
        memcpy(out.codec, t.codec, 4);
        out.width = t.width;
        out.height = t.height;
        // Frames per 1000 s, which keeps fractional rates in an integer: 30000/1001 gives 29970.
        out.frameRate = static_cast<int32_t>(1000ull * t.rate / t.scale);
        out.frames = static_cast<int32_t>(t.packets.size());
        out.duration = static_cast<int32_t>(t.DurationUs() / 1000);
        longest = std::max(longest, t.DurationUs());
        info->videoCount++;
    }
    info->duration = static_cast<int32_t>(longest / 1000);
    info->hasAudio = file.HasAudio() ? 1 : 0;
    info->audioDuration = static_cast<int32_t>(file.AudioDurationUs() / 1000);
    return 0;
}

int Player::SetDisplay(int index, const QMRPLAYER_DISPLAY& d, int flag)
{
    if (index < 0 || index >= QMRPLAYER_MAX_TRACK) return -1;
    std::lock_guard<std::mutex> hold(lock_);
    if (flag == 1) windows_.clear();
    // Windows may be set in any order; the list grows to reach the index. Window i shows track i,
    // and the record's own index, screen size and rotation are not used.
    if (windows_.size() <= static_cast<size_t>(index)) windows_.resize(index + 1);
    kddisplay::Window& w = windows_[index];
    w.rect = kddisplay::Rect{d.x, d.y, d.width, d.height};
    w.layer = d.layer;
    w.shown = d.shown != 0 && d.width > 0 && d.height > 0;
    presenter_.SetWindows(windows_);
    // Shown again at once, since a paused or finished play has no next picture that would bring
    // the new layout to the screen.
    if (playing_) Show(true);
    return 0;
}

int Player::MainWindow() const
{
    int main = -1;
    int64_t area = 0;
    for (size_t i = 0; i < windows_.size(); i++) {
        const kddisplay::Window& w = windows_[i];
        int64_t a = static_cast<int64_t>(w.rect.w) * w.rect.h;
        // A larger area wins and an equal area goes to the higher layer: 800x480 (384000) beats
        // 400x240 (96000) whatever their layers. -1 means that no window is shown.
        if (w.shown && (main < 0 || a > area || (a == area && w.layer > windows_[main].layer))) {
            main = static_cast<int>(i);
            area = a;
        }
    }
    return main;
}

int64_t Player::TimeOf(const Track& t, const AVFrame* frame) const
{
    // The frame number travels through the decoder with the picture, because Send is given the
    // packet's index; the time follows from it and the stream's rate.
    return t.info ? t.info->FrameUs(FrameNumber(frame)) : 0;
}

int64_t Player::EndUs() const
{
    int64_t end = 0;
    for (const Track& t : tracks_)
        if (t.info) end = std::max(end, t.info->DurationUs());
    return end;
}

// The frame should be 0 or a key frame, since flushing drops the references later frames build on.
// `current` is left alone, so the old picture can stay on screen until a new one is decoded.
void Player::Reposition(Track& t, int64_t frame)
{
    if (!t.info) return;
    t.decoder->Flush();
    t.ready.clear();
    t.next = frame;
    t.drained = false;
    t.ended = false;
}

// Advances one track until it has a picture ready or has ended. Several packets may go in before
// the first picture comes out, and a single one may release several. Packets come first, then one
// drain for the pictures still held in the decoder, then the end mark.
void Player::Fill(Track& t)
{
    std::vector<FramePtr> out;
    std::vector<uint8_t> data;
    while (t.info && t.ready.empty() && !t.ended) {
        out.clear();
        if (t.next < static_cast<int64_t>(t.info->packets.size())) {
            const AviPacket& p = t.info->packets[t.next];
            if (!t.source->Read(p, &data)) {
                KlvTrace(-1, kWho, "player %d: frame %lld of stream %d could not be read", id_,
                         static_cast<long long>(t.next), t.info->stream);
                events_.push_back(QMR_EVT_ERR);
            } else if (!t.decoder->Send(data.data(), data.size(), t.next, &out)) {
                KlvTrace(2, kWho, "player %d: frame %lld of stream %d refused by the decoder", id_,
                         static_cast<long long>(t.next), t.info->stream);
            }
            // Moves on after a failed read or a refused packet too, or the loop would try the same
            // one forever.
            t.next++;
        } else if (!t.drained) {
            t.decoder->Drain(&out);
            t.drained = true;
        } else {
            t.ended = true;
        }
        for (FramePtr& f : out)
            if (PictureOf(f.get()).width > 0) t.ready.push_back(std::move(f));
    }
}

void Player::Show(bool wait)
{
    std::vector<FramePtr> frames;
    for (const Track& t : tracks_) {
        const AVFrame* frame = t.info ? t.current.get() : still_.get();
        // A clone is a new reference to the same picture data, so the presenter can go on using it
        // after the track moves to its next picture. Tracks without a picture add a null, which
        // keeps the list aligned with the windows.
        frames.emplace_back(frame ? av_frame_clone(frame) : nullptr);
    }
    presenter_.Submit(std::move(frames), MainWindow(), zoom_);
    presented_++;
    if (wait) presenter_.Drain();
}

void Player::Anchor(int64_t mediaUs)
{
    anchorMedia_ = mediaUs;
    anchorSteady_ = Clock::now();
}

void Player::Run()
{
    std::unique_lock<std::mutex> hold(lock_);
    while (!quit_) {
        Deliver(hold);
        if (quit_) break;
        // A still picture is shown entirely by Play, so the worker sleeps through it. The wait
        // also ends for queued events, as calls may queue them while nothing plays.
        if (!playing_ || paused_ || finished_ || still_) {
            wake_.wait(hold, [&] {
                return quit_ || !events_.empty() || (playing_ && !paused_ && !finished_ && !still_);
            });
            continue;
        }
        int64_t due = INT64_MAX;
        for (Track& t : tracks_) {
            Fill(t);
            if (!t.ready.empty()) due = std::min(due, TimeOf(t, t.ready.front().get()));
        }
        bool end = due == INT64_MAX;
        // The last picture keeps its full duration: 30 frames at 30 per second end at 1000000 us,
        // not at 966666 where the last one starts. Taking the maximum keeps the clock from going
        // back.
        if (end) due = std::max(EndUs(), clock_);
        if (paced_) {
            // With the anchor at media time 2000000, a picture due at 2033333 is shown 33333 us
            // after the anchor's moment.
            Clock::time_point deadline = anchorSteady_ + std::chrono::microseconds(due - anchorMedia_);
            uint64_t generation = generation_;
            if (Clock::now() < deadline) {
                wake_.wait_until(hold, deadline, [&] { return quit_ || generation_ != generation; });
                // A pause, seek or stop came during the wait and may have emptied the queues, so
                // everything is worked out afresh.
                if (quit_ || generation_ != generation) continue;
            } else if (Clock::now() - deadline > kLate && !lateReported_) {
                lateReported_ = true;
                events_.push_back(QMR_EVT_DFLOW);
            }
        }
        clock_ = due;
        if (end) {
            // The last picture reaches the plane before the end is announced. playing_ stays set,
            // so a seek can continue from here and Stop is still needed to release the files.
            presenter_.Drain();
            finished_ = true;
            events_.push_back(QMR_EVT_EOS);
            ended_.notify_all();
            continue;
        }
        for (size_t i = 0; i < tracks_.size(); i++) {
            Track& t = tracks_[i];
            while (!t.ready.empty() && TimeOf(t, t.ready.front().get()) <= due) {
                t.current = std::move(t.ready.front());
                t.ready.pop_front();
                // The position reported follows the first track only; the others are shown in step
                // with it but do not move it.
                if (i == 0) position_ = TimeOf(t, t.current.get());
            }
        }
        // In real time every picture is shown: one that comes late (the
        // machine busy) waits for the one before it to reach the plane
        // instead of taking its place unseen.
        if (paced_) presenter_.Drain();
        Show(false);
        if (!started_) {
            started_ = true;
            events_.push_back(QMR_EVT_START);
        }
        // One event for each second boundary crossed, so a step from 0.9 s to 3.1 s queues three.
        while (position_ >= nextSecond_) {
            nextSecond_ += 1000000;
            events_.push_back(QMR_EVT_POS);
        }
    }
}

void Player::Deliver(std::unique_lock<std::mutex>& hold)
{
    while (!events_.empty()) {
        std::deque<int> events;
        events.swap(events_);
        // The lock is released around the callbacks, so one may call the player again without
        // deadlock. Since state can change meanwhile, Run checks it again afterwards, and the
        // outer loop picks up events queued in between.
        hold.unlock();
        for (int e : events)
            if (callback_) callback_(user_, nullptr, 0, e);
        hold.lock();
    }
}

std::string Player::HoldFiles()
{
    for (size_t f = 0; f < files_.size(); f++) {
        std::string why = files_[f]->Reopen();
        if (!why.empty()) {
            // All files or none: those already reopened are let go again.
            ReleaseFiles();
            return "file " + std::to_string(f) + ": " + why;
        }
    }
    return "";
}

void Player::ReleaseFiles()
{
    for (auto& file : files_) file->Release();
}

int Player::Play()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (tracks_.empty()) return -1;
    // A play that has reached its end still counts as playing, so this neither restarts nor
    // rewinds it.
    if (playing_) return 0;
    std::string why = HoldFiles();
    if (!why.empty()) {
        KlvTrace(-1, kWho, "player %d: play refused: %s", id_, why.c_str());
        return -1;
    }
    // The full-screen window made here stays in the list for later plays until a new layout or
    // Reset clears it.
    if (windows_.empty()) {
        kddisplay::Window full;
        full.rect = kddisplay::Rect{0, 0, BOARD_PLANE_WIDTH, BOARD_PLANE_HEIGHT};
        full.layer = 1;
        full.shown = true;
        windows_.push_back(full);
        presenter_.SetWindows(windows_);
    }
    for (Track& t : tracks_) {
        t.current.reset();
        Reposition(t, 0);
    }
    playing_ = true;
    paused_ = false;
    finished_ = false;
    started_ = false;
    lateReported_ = false;
    position_ = clock_ = 0;
    nextSecond_ = 1000000;
    presented_ = 0;
    // The presenter's count runs on across plays; this mark lets Composed report the present one
    // alone.
    composedBefore_ = presenter_.Shown();
    Anchor(0);
    if (still_) {
        Show(true);
        started_ = true;
        events_.push_back(QMR_EVT_START);
    }
    Changed();
    return 0;
}

void Player::StopLocked()
{
    // The caller holds lock_. Without a play there is nothing to undo, and no stop event is sent.
    if (!playing_) return;
    playing_ = paused_ = finished_ = false;
    for (Track& t : tracks_) {
        t.current.reset();
        Reposition(t, 0);
    }
    position_ = clock_ = 0;
    ReleaseFiles();
    presenter_.Clear();
    events_.push_back(QMR_EVT_STOP);
    // WaitForEnd also accepts a stopped play, so its waiters must be woken here as well.
    ended_.notify_all();
    Changed();
}

int Player::Stop()
{
    std::lock_guard<std::mutex> hold(lock_);
    StopLocked();
    return 0;
}

int Player::Reset()
{
    std::lock_guard<std::mutex> hold(lock_);
    StopLocked();
    tracks_.clear();
    files_.clear();
    still_.reset();
    windows_.clear();
    presenter_.SetWindows(windows_);
    zoom_ = kddisplay::Rect();
    return 0;
}

int Player::Pause()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!playing_ || still_) return -1;
    paused_ = true;
    // The picture already handed to the display is shown before the pause
    // returns: from then on the plane holds still.
    presenter_.Drain();
    Changed();
    return 0;
}

int Player::Resume()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!playing_ || still_) return -1;
    if (paused_) {
        paused_ = false;
        // Pairs the last picture's time with now, so the time spent paused does not count. With
        // clock_ at 5000000 and the next picture at 5033333, that picture comes 33 ms after the
        // resume, however long the pause was.
        Anchor(clock_);
        Changed();
    }
    return 0;
}

// The caller holds lock_ and has ruled out a still picture, so every track has `info`.
void Player::SeekTo(int64_t us)
{
    us = std::clamp<int64_t>(us, 0, EndUs());
    int64_t first = INT64_MAX;
    for (size_t i = 0; i < tracks_.size(); i++) {
        Track& t = tracks_[i];
        int64_t key = t.info->KeyAtOrBefore(t.info->FrameAt(us));
        Reposition(t, key);
        int64_t at = t.info->FrameUs(key);
        // Streams can land on different key frames, and the clock starts at the earliest. With
        // landings at 4 s and 4.5 s it starts at 4 s, and the second stream's picture waits half a
        // second.
        first = std::min(first, at);
        if (i == 0) position_ = at;
    }
    finished_ = false;
    clock_ = first;
    // The next full second after the landing: 2500000 gives 3000000, so seconds jumped over raise
    // no events.
    nextSecond_ = (position_ / 1000000 + 1) * 1000000;
    Anchor(first);
    // A paused player shows where it went at once.
    if (paused_) {
        for (Track& t : tracks_) {
            Fill(t);
            if (!t.ready.empty()) {
                t.current = std::move(t.ready.front());
                t.ready.pop_front();
            }
        }
        Show(true);
    }
    Changed();
}

int Player::Seek(int64_t ms)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!playing_ || still_ || tracks_.empty()) return -1;
    SeekTo(ms * 1000);
    return 0;
}

int Player::Jump(int64_t ms)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!playing_ || still_ || tracks_.empty()) return -1;
    // Negative values go back; SeekTo limits the target to the length of the media, so a rewind
    // past the start lands on 0.
    SeekTo(position_ + ms * 1000);
    return 0;
}

int Player::Duration(uint64_t* ms)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (tracks_.empty()) return -1;
    *ms = static_cast<uint64_t>(EndUs() / 1000);
    return 0;
}

int Player::Position(uint64_t* ms)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (tracks_.empty()) return -1;
    *ms = static_cast<uint64_t>(position_ / 1000);
    return 0;
}

int Player::Zoom(const QMRPLAYER_RECT& rect)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0) return -1;
    // Kept while stopped and across plays until another Zoom or Reset replaces it.
    zoom_ = kddisplay::Rect{rect.x, rect.y, rect.width, rect.height};
    if (playing_) Show(true);
    return 0;
}

int Player::Capture(const std::string& hostPath, int quality)
{
    std::vector<uint8_t> jpeg;
    {
        std::lock_guard<std::mutex> hold(lock_);
        int top = MainWindow();
        // The window's index is also the track's, so a main window beyond the tracks has no
        // picture to capture.
        if (!playing_ || top < 0 || static_cast<size_t>(top) >= tracks_.size()) return -1;
        const AVFrame* frame = tracks_[top].info ? tracks_[top].current.get() : still_.get();
        if (!frame) return -1;
        jpeg = EncodeFrameJpeg(frame, zoom_, 0, 0, quality);
    }
    // Encoding needs the lock to keep the frame in place; writing does not, so slow storage does
    // not hold up the play.
    return !jpeg.empty() && WriteWhole(hostPath, jpeg) ? 0 : -1;
}

int Player::ExtractFrame(const QMRPLAYER_FRAME& request, const std::string& hostPath)
{
    std::lock_guard<std::mutex> hold(lock_);
    // A running play already holds the files open, and releasing them afterwards would cut off its
    // reading.
    if (playing_) return ExtractLocked(request, hostPath);
    // A stopped player holds its files only for the extraction.
    std::string why = HoldFiles();
    if (!why.empty()) {
        KlvTrace(-1, kWho, "player %d: frame extraction refused: %s", id_, why.c_str());
        return -1;
    }
    int result = ExtractLocked(request, hostPath);
    ReleaseFiles();
    return result;
}

int Player::ExtractLocked(const QMRPLAYER_FRAME& request, const std::string& hostPath)
{
    if (request.stream < 0 || static_cast<size_t>(request.stream) >= tracks_.size()) return -1;
    const Track& t = tracks_[request.stream];
    if (!t.info) return -1;
    int64_t target = t.info->FrameAt(static_cast<int64_t>(request.time) * 1000);
    // A decoder of its own leaves the track's decoder, and with it a running play, undisturbed.
    Decoder decoder;
    if (!decoder.Open(false, 1).empty()) return -1;
    std::vector<FramePtr> out;
    std::vector<uint8_t> data;
    FramePtr found;
    // Decodes from the key frame up to the target, as the frames between are needed as references.
    // With a key at 60 and target 75, packets 60 to 75 go in and only picture 75 is kept.
    for (int64_t k = t.info->KeyAtOrBefore(target); k <= target && !found; k++) {
        if (!t.source->Read(t.info->packets[k], &data)) return -1;
        decoder.Send(data.data(), data.size(), k, &out);
        // After the target no more packets follow to push its picture out, so the decoder is
        // drained for it.
        if (k == target) decoder.Drain(&out);
        for (FramePtr& f : out)
            if (FrameNumber(f.get()) == target) found = std::move(f);
        out.clear();
    }
    if (!found) return -1;
    std::vector<uint8_t> jpeg = EncodeFrameJpeg(found.get(), kddisplay::Rect(), request.width, request.height,
                                                request.quality);
    return !jpeg.empty() && WriteWhole(hostPath, jpeg) ? 0 : -1;
}

void Player::SetPaced(bool paced)
{
    std::lock_guard<std::mutex> hold(lock_);
    paced_ = paced;
    // Wakes a worker waiting for a picture's time, so that unpaced playing takes effect at once.
    Changed();
}

uint64_t Player::Presented()
{
    std::lock_guard<std::mutex> hold(lock_);
    return presented_;
}

uint64_t Player::Composed()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Can be lower than Presented, since a submitted picture may be replaced before it is
    // composed.
    return presenter_.Shown() - composedBefore_;
}

bool Player::WaitForEnd(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    // Returns true at once when nothing plays and false on timeout. The wait gives up lock_, so
    // the worker can go on to the end.
    return ended_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return finished_ || !playing_; });
}

}  // namespace qmrplayer
