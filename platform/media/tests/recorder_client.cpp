/*
 * Drives the recorder library for tests and checks the files it leaves. Init fills the media and
 * start records with test settings and static callbacks; Start and Stop then run the recorder. The
 * callbacks reach the client through one global pointer, name and finish the files, and append
 * what happened to lists guarded by the client's lock. The Wait methods sleep on a condition
 * variable that callbacks signal, and the getters return copies taken under the same lock. The
 * free functions at the end inspect finished recordings through ffprobe or by reading the AVI
 * index directly.
 */
#include "recorder_client.h"
#include "recorder_entries.h"

#include "board.h"
#include "riff_avi.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace mediatest {

namespace {

// The client the callbacks report to. It is one global pointer, so only one client can be served
// at a time: constructing a second redirects all callbacks to it, and destroying either one clears
// the pointer.
RecorderClient* current = nullptr;

// Ties one record type to its place on the card. The folder is used only when there is no file
// manager; the prefix is used in both cases.
struct Kind {
    int type;          // the framework's record type
    int fileManType;   // the manager's record-type bit
    const char* folder;
    const char* prefix;
};
const Kind kKinds[] = {{1, 1, "Normal", "N"}, {2, 2, "Event", "E"}, {4, 4, "Motion", "M"}, {8, 8, "Camcorder", "C"}};

// Matches one exact type, not a mask: 4 finds Motion, while 3 (1 | 2) finds nothing and gives
// null, so callers must check.
const Kind* KindOf(int type)
{
    for (const Kind& k : kKinds)
        if (k.type == type) return &k;
    return nullptr;
}

// The recorder's name maker: the first second whose finished name is free.
int MakeName(char* dst, const char* folder, struct tm* time, const char* prefix, int channel, const char* extension)
{
    // A working copy, so that stepping through the seconds leaves the caller's time unchanged.
    struct tm when = *time;
    bool jpeg = extension && strcmp(extension, "jpg") == 0;
    // Tries at most one hour of seconds. If 12:00:00 and 12:00:01 are taken, the name gets
    // 12:00:02.
    for (int k = 0; k < 3600; ++k) {
        char stamp[80];
        snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02dh%02dm%02ds", when.tm_year + 1900, when.tm_mon + 1,
                 when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
        char candidate[KLV_FILEMAN_PATH_MAX];
        // The probe uses the finished extension even when a tmp name is asked for, because the tmp
        // file is later renamed to avi and must not land on an existing recording.
        snprintf(candidate, sizeof candidate, "%s/%s_%s.%s", folder, stamp, prefix, jpeg ? "jpg" : "avi");
        if (access(BoardPath(candidate).c_str(), F_OK) != 0) {
            snprintf(dst, KLV_FILEMAN_PATH_MAX, "%s/%s_%s.%s", folder, stamp, prefix, extension);
            return 0;
        }
        when.tm_sec += 1;
        // With the daylight flag at -1, mktime works it out afresh and also carries overflowing
        // fields: 23:59:60 becomes 00:00:00 of the next day.
        when.tm_isdst = -1;
        mktime(&when);
    }
    dst[0] = '\0';
    return -1;
}

// Swaps the last three characters, so it expects a three-letter extension: N.tmp becomes N.avi. A
// name of three characters or fewer comes back as it is.
std::string WithAvi(const std::string& name)
{
    return name.size() > 3 ? name.substr(0, name.size() - 3) + "avi" : name;
}

}  // namespace

// The functions handed to the recorder and the file manager as plain function pointers. They are
// static and find their client through the global pointer; without a client they record nothing.
struct ClientCallbacks {
    static int Name(KLV_FILEMAN* fileMan, int channel, int type, struct tm* time, char* dst)
    {
        // Emptied first, so an early return leaves an empty string and not old buffer contents.
        dst[0] = '\0';
        const Kind* k = KindOf(type);
        if (!k || !current) return -1;
        {
            // This scope ends before the name is made, so the lock is not held during file access
            // and other callbacks can go on recording.
            std::unique_lock<std::mutex> hold(current->lock_);
            // The gate counts every name handed out since the client was made, JPEG names
            // included. With two let through, the first two requests pass and the third waits
            // until ReleaseNames.
            auto held = [] { return current->namesHeld_ && current->names_.size() >= current->namesLetThrough_; };
            if (held()) {
                current->namesWaiting_++;
                // Wakes WaitForHeldName, which watches the waiting count raised just above.
                current->changed_.notify_all();
                current->changed_.wait(hold, [&] { return !held(); });
                current->namesWaiting_--;
            }
        }
        if (fileMan) {
            fileMan->GetFileName(fileMan, k->fileManType, time, k->prefix, channel, "tmp", dst, MakeName);
        } else {
            MakeName(dst, (std::string("/mnt/mmc/") + k->folder).c_str(), time, k->prefix, channel, "tmp");
        }
        std::lock_guard<std::mutex> hold(current->lock_);
        current->names_.push_back(dst);
        current->threads_.insert(std::this_thread::get_id());
        return 0;
    }
    // Names a still picture, which gets its final jpg extension at once. It does not wait at the
    // gate, but its name counts towards the gate's limit. Any type other than the event one is
    // treated as the second kind, with prefix C and manager bit 32.
    static int JpegName(KLV_FILEMAN* fileMan, int channel, int type, struct tm* time, char* dst)
    {
        dst[0] = '\0';
        if (!current) return -1;
        const char* prefix = type == QMRBB_JPEG_EVENT ? "E" : "C";
        if (fileMan) {
            fileMan->GetFileName(fileMan, type == QMRBB_JPEG_EVENT ? 16 : 32, time, prefix, channel, "jpg", dst, MakeName);
        } else {
            MakeName(dst, "/mnt/mmc/Jpg", time, prefix, channel, "jpg");
        }
        std::lock_guard<std::mutex> hold(current->lock_);
        current->names_.push_back(dst);
        return 0;
    }
    // Finishes a recording. A bad value above zero means the file is not kept as a recording;
    // otherwise the tmp name gives way to the avi name, by the file manager or by a rename here.
    // The final name in the report stays empty unless the avi file is really in place.
    static int Done(KLV_FILEMAN* fileMan, int type, char* name, int channel, int bad)
    {
        if (!current) return -1;
        const Kind* k = KindOf(type);
        Report r{type, name, "", channel, bad, false};
        if (fileMan && k) {
            fileMan->CloseFile(fileMan, k->fileManType, name, "avi", channel, bad);
            if (bad <= 0 && access(BoardPath(WithAvi(name)).c_str(), F_OK) == 0) r.final = WithAvi(name);
        } else if (bad > 0) {
            unlink(BoardPath(name).c_str());
        } else if (rename(BoardPath(name).c_str(), BoardPath(WithAvi(name)).c_str()) == 0) {
            r.final = WithAvi(name);
        }
        // The report is added only after the file work, so a test woken by it can open the final
        // file at once.
        std::lock_guard<std::mutex> hold(current->lock_);
        current->reports_.push_back(r);
        current->threads_.insert(std::this_thread::get_id());
        current->changed_.notify_all();
        return 0;
    }
    static int JpegDone(KLV_FILEMAN* fileMan, int type, char* name, int channel, int bad)
    {
        if (!current) return -1;
        // A still has no tmp stage, so its final name is simply the name given, or empty when bad
        // is above zero.
        Report r{type, name, bad <= 0 ? name : "", channel, bad, true};
        if (fileMan) fileMan->CloseFile(fileMan, type == QMRBB_JPEG_EVENT ? 16 : 32, name, "jpg", channel, bad);
        std::lock_guard<std::mutex> hold(current->lock_);
        current->reports_.push_back(r);
        current->changed_.notify_all();
        return 0;
    }
    static void* NewFile(void* path) { return path; }
    static int Stopped(void* context, int error, const char* text)
    {
        if (!current) return 0;
        std::lock_guard<std::mutex> hold(current->lock_);
        current->stopErrors_.push_back(error);
        current->threads_.insert(std::this_thread::get_id());
        current->changed_.notify_all();
        return 0;
    }
    // Common path of the event callbacks: stores one text line such as "motion 0 1" (event,
    // channel, value), remembers the calling thread and wakes the waiters.
    static void Note(const std::string& what)
    {
        if (!current) return;
        std::lock_guard<std::mutex> hold(current->lock_);
        current->callbacks_.push_back(what);
        current->threads_.insert(std::this_thread::get_id());
        current->changed_.notify_all();
    }
    static int Motion(void* context, int channel, int value)
    {
        Note("motion " + std::to_string(channel) + " " + std::to_string(value));
        return 0;
    }
    static int Lane(void* context, int channel, int value)
    {
        Note("lane " + std::to_string(channel) + " " + std::to_string(value));
        return 0;
    }
    static int StopNGo(void* context, int x, int value, int channel)
    {
        Note("stopngo " + std::to_string(channel) + " " + std::to_string(value));
        return 0;
    }
    static int CaptureError(int channel, int error)
    {
        Note("capture-error " + std::to_string(channel) + " " + std::to_string(error));
        return 0;
    }
    static int Overlay(char* buffer, int size, int shortForm)
    {
        time_t now = time(nullptr);
        struct tm t;
        localtime_r(&now, &t);
        snprintf(buffer, static_cast<size_t>(size), "Lumora KP4410 V1.00.000 %04d%02d%02d-%02dh%02dm%02ds 050km/h 12.3V",
                 t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        if (current) {
            std::lock_guard<std::mutex> hold(current->lock_);
            // Init installs this callback for camera 0 only, so a second camera does not add to
            // the count.
            current->overlayCalls_++;
        }
        return 0;
    }
    // The repair operation: the repair tool, then the final name.
    static int Repair(char* path)
    {
        int status = RunTool({AvimendPath(), BoardPath(path)});
        if (status != 0) return status;
        std::string name = path;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "tmp") == 0) {
            std::string final = WithAvi(name);
            if (rename(BoardPath(name).c_str(), BoardPath(final).c_str()) == 0) snprintf(path, KLV_FILEMAN_PATH_MAX, "%s", final.c_str());
        }
        return 0;
    }
};

RecorderClient::RecorderClient()
{
    current = this;
}

RecorderClient::~RecorderClient()
{
    // The order matters. A callback still waiting at the gate must be let go before the stop,
    // which may depend on it. The file manager goes after the recorder, whose callbacks use it,
    // and the global pointer is cleared last so that callbacks during the stop are still recorded.
    ReleaseNames();
    if (handle_) {
        QMRBB_Stop(handle_, 0);
        QMRBB_Deinit(handle_);
    }
    if (fileMan_) KLV_FileMan_DeInit(fileMan_);
    current = nullptr;
}

// Prepares the card folders, the recorder handle and both parameter records. Returns an empty
// string on success, otherwise the reason as text. Start must not be called before this has
// succeeded, since the handle and start record are filled here.
std::string RecorderClient::Init(const ClientOptions& options)
{
    options_ = options;
    qmr_init(nullptr);
    if (options.fileManager) {
        klvtest::EntrySizes sizes;
        sizes.fixedDrv = options.fixedDrv;
        sizes.fixedEvt = options.fixedEvt;
        sizes.fixedPark = options.fixedDrv / 2;
        sizes.fixedUser = options.fixedUser;
        sizes.fixedParkEvt = options.fixedEvt;
        sizes.numManual = options.numManual;
        sizes.fixedEnable = options.fixedEnable;
        auto entries = klvtest::RecorderFolderEntries(sizes, ClientCallbacks::Repair);
        mkdir(BoardPath("/mnt/mmc/MyFolder").c_str(), 0755);
        KLV_FILEMAN_RESERVE reserve{};
        snprintf(reserve.name, sizeof reserve.name, "MyFolder");
        reserve.size = 996147200;
        fileMan_ = KLV_FileMan_Init("/mnt/mmc", entries.data(), static_cast<int>(entries.size()), 0, &reserve);
        if (!fileMan_) return "the card file manager did not start";
    } else {
        // Made once, not at each name: a folder taken away while recording
        // stays away, as it would on the card.
        for (const Kind& k : kKinds) mkdir(BoardPath(std::string("/mnt/mmc/") + k.folder).c_str(), 0755);
        mkdir(BoardPath("/mnt/mmc/Jpg").c_str(), 0755);
    }
    handle_ = QMRBB_Init();
    if (!handle_) return "no recorder handle";

    media_ = QMRBB_MEDIA_PARAM{};
    media_.totalvideo = static_cast<int>(options.cameras.size());
    media_.option4 = media_.option8 = 1;
    // Cameras beyond QMRBB_MAX_VIDEO get no entry, which keeps the writes inside the vparam array.
    for (size_t k = 0; k < options.cameras.size() && k < QMRBB_MAX_VIDEO; ++k) {
        const Camera& c = options.cameras[k];
        QMRBB_VIDEO_PARAM& v = media_.vparam[k];
        v.captureDevice = k == 0 ? "/dev/video0" : "/dev/video2";
        v.captureWidth = v.encodeWidth = c.width;
        v.captureHeight = v.encodeHeight = c.height;
        v.previewWidth = 800;
        v.previewHeight = 480;
        v.channel = static_cast<int>(k);
        v.bitrate = c.bitrate;
        v.captureFramerate = c.fps;
        v.encodeFramerate = 1;
        // The group length equals the frame rate, so at 15 pictures a second a group of 15 covers
        // one second of capture.
        v.gop = c.fps;
        // Copies exactly four characters, without a terminating zero.
        memcpy(v.inputFormat, "NV21", 4);
        memcpy(v.codec, "H264", 4);
        v.md = 1;
        v.motionCallback = ClientCallbacks::Motion;
        v.jpegQuality = k == 0 ? 70 : 80;
        v.capErrCallback = ClientCallbacks::CaptureError;
        // Only the first camera gets the text line, the raw callback and the stop-and-go callback,
        // so those events come from channel 0's settings alone.
        if (k == 0) {
            v.textoverlay = 1;
            v.fontOverlayCallback = ClientCallbacks::Overlay;
            v.fontSize = 20;
            v.textX = (c.width - 2 - 14 * 60) / 2;
            v.textY = 4;
            v.textOn = 1;
            v.raw = 1;
            v.rawCallback = ClientCallbacks::Lane;
            v.stopngo = 1;
            v.stopNGoCallback = ClientCallbacks::StopNGo;
        }
    }
    media_.audioDevice = "default";
    media_.audioPeriod = 2400;
    media_.sampleRate = 16000;
    media_.bits = 16;
    media_.channels = 1;
    media_.audioBitrate = 256000;
    media_.audioOption = 1;
    if (QMRBB_SetMedia(handle_, &media_) != 0) return "the media record was refused";

    start_ = QMRBB_START_PARAM{};
    QMRBB_STORAGE& s = start_.storage[0];
    snprintf(s.name, sizeof s.name, "SD-1");
    s.enable = 1;
    s.infdur = options.infdur;
    s.prvevt = options.prvevt;
    s.evtdur = options.evtdur;
    // Parking runs in one of two ways. With parkTimelapse set, the lead time is 0, timelapse is 1,
    // and park control and motion detection are both 0; without it, timelapse is 0 and the other
    // two are 1.
    s.prvprk = options.parkTimelapse ? 0 : options.prvprk;
    s.prkdur = options.prkdur;
    s.prvusr = options.prvusr;
    s.usrdur = options.usrdur;
    s.margin = 10000;
    // One name and one done callback per record type; the four slots match the four bits of rtype
    // below and the four rows of kKinds.
    for (int i = 0; i < 4; ++i) {
        s.getFileName[i] = ClientCallbacks::Name;
        s.recDone[i] = ClientCallbacks::Done;
    }
    for (int i = 0; i < 2; ++i) {
        s.getJpgFileName[i] = ClientCallbacks::JpegName;
        s.jpgDone[i] = ClientCallbacks::JpegDone;
    }
    s.newFileOpened = ClientCallbacks::NewFile;
    // Null when the client runs without a file manager; the name and done callbacks then make and
    // rename the files themselves.
    s.fileMan = fileMan_;
    s.rtype = 1 | 2 | 4 | 8;
    s.startrtype = options.startStatus;
    s.option124 = 1;
    s.timelapse = options.parkTimelapse ? 1 : 0;
    s.timelapse_fps = 15;
    s.timelapse_dur = options.timelapseDurMs;
    s.maxfilesize = 157286400;
    s.nooverfile = 1;
    start_.parkcontrol = options.parkTimelapse ? 0 : 1;
    start_.usemd = start_.parkcontrol;
    start_.stopCallback = ClientCallbacks::Stopped;
    start_.handle = handle_;
    start_.initdropms = options.initDropMs;
    snprintf(start_.fbdev, sizeof start_.fbdev, "/dev/fb0");
    return "";
}

int RecorderClient::Start()
{
    // The record is a member, not a local, so it lives as long as the client and the same settings
    // serve a start after a stop.
    return QMRBB_Start(handle_, &start_);
}

int RecorderClient::Stop()
{
    // Opens the gate first, or a name callback still waiting there could keep the stop from
    // finishing.
    ReleaseNames();
    return QMRBB_Stop(handle_, 0);
}

// The limit is a total since the client was made, not a count from now: if three names are already
// out, a limit of 2 holds the very next request.
void RecorderClient::HoldNames(size_t letThrough)
{
    std::lock_guard<std::mutex> hold(lock_);
    namesHeld_ = true;
    namesLetThrough_ = letThrough;
}

void RecorderClient::ReleaseNames()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Changed under the lock, so a callback that is just testing the gate cannot miss the wake-up
    // and sleep on.
    namesHeld_ = false;
    changed_.notify_all();
}

bool RecorderClient::WaitForHeldName(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    // Asks for both conditions because a released callback lowers the waiting count only once it
    // runs again; the flag keeps it from passing as still held. False means the time ran out.
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return namesHeld_ && namesWaiting_ > 0; });
}

std::vector<Report> RecorderClient::Reports()
{
    std::lock_guard<std::mutex> hold(lock_);
    return reports_;
}

// Recordings and stills together, in the order they were handed out.
std::vector<std::string> RecorderClient::Names()
{
    std::lock_guard<std::mutex> hold(lock_);
    return names_;
}

// Type 0 matches every report. The count covers all reports since the client was made, so after
// two have come, waiting for the next one takes a count of 3.
bool RecorderClient::WaitForReports(int type, size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        return static_cast<size_t>(std::count_if(reports_.begin(), reports_.end(),
                                                 [&](const Report& r) { return type == 0 || r.type == type; })) >= count;
    });
}

std::vector<int> RecorderClient::StopErrors()
{
    std::lock_guard<std::mutex> hold(lock_);
    return stopErrors_;
}

// Any call of the stop callback satisfies this, whatever its code, and so does one that came
// before the wait began.
bool RecorderClient::WaitForStopError(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return !stopErrors_.empty(); });
}

std::vector<std::string> RecorderClient::Callbacks()
{
    std::lock_guard<std::mutex> hold(lock_);
    return callbacks_;
}

// Counts the lines stored by Note since the client was made; overlay, name and done calls are not
// among them.
bool RecorderClient::WaitForCallbacks(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return callbacks_.size() >= count; });
}

std::string AvimendPath()
{
    return std::string(KD_BIN_DIR) + "/avimend";
}

// Finds out by running the program, so a copy that is present but cannot run counts as absent.
bool HaveFfprobe()
{
    return RunTool({"ffprobe", "-version"}) == 0;
}

// Has ffprobe read through the file and count its frames, then gathers the key lines into one
// entry per stream. A failed run gives an empty list. On a successful run, error receives any
// output lines that did not parse, so an empty text means there were none.
std::vector<ProbeStream> Probe(const std::string& hostPath, std::string* error)
{
    std::string out;
    int status = RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                          "stream=codec_type,codec_name,width,height,sample_rate,channels,nb_read_frames", "-of",
                          "flat", hostPath},
                         &out);
    // Ordered by stream number, so the result lists the streams in the file's order however the
    // lines arrive.
    std::map<int, ProbeStream> streams;
    std::istringstream lines(out);
    std::string line;
    std::string problems;
    while (std::getline(lines, line)) {
        int index;
        char key[64];
        char value[256] = {0};
        // A line looks like streams.stream.1.width=320. The widths 63 and 255 leave room for the
        // terminating zero in each buffer, and any line that does not yield all three parts is
        // kept as a problem.
        if (sscanf(line.c_str(), "streams.stream.%d.%63[^=]=%255[^\n]", &index, key, value) != 3) {
            problems += line + "\n";
            continue;
        }
        std::string v = value;
        // The flat format puts text values in quotes, so "video" loses its first and last
        // character while a bare 320 stays as it is.
        if (!v.empty() && v.front() == '"') v = v.substr(1, v.size() - 2);
        ProbeStream& s = streams[index];
        std::string k = key;
        if (k == "codec_type") s.type = v;
        else if (k == "codec_name") s.codec = v;
        else if (k == "width") s.width = atoi(v.c_str());
        else if (k == "height") s.height = atoi(v.c_str());
        else if (k == "sample_rate") s.sampleRate = atoi(v.c_str());
        else if (k == "channels") s.channels = atoi(v.c_str());
        else if (k == "nb_read_frames") s.frames = atoi(v.c_str());
    }
    if (error) *error = status != 0 ? "ffprobe exit " + std::to_string(status) + ": " + out : problems;
    std::vector<ProbeStream> result;
    if (status != 0) return result;
    for (auto& [i, s] : streams) result.push_back(s);
    return result;
}

// Walks the top-level chunks of the RIFF file until it meets idx1 and unpacks its entries. A file
// that cannot be opened, is cut short before the index ends or has no index gives an empty list.
std::vector<IndexedChunk> ReadIndex(const std::string& hostPath)
{
    std::vector<IndexedChunk> chunks;
    std::ifstream file(hostPath, std::ios::binary);
    uint8_t head[12];
    if (!file.read(reinterpret_cast<char*>(head), 12)) return chunks;
    // The size field does not count the eight bytes of tag and size before it. The first chunk
    // starts at 12, after the form type.
    uint64_t end = 8 + RiffGetLe32(head + 4);
    uint64_t at = 12;
    while (at + 8 <= end) {
        uint8_t chunk[8];
        file.seekg(static_cast<std::streamoff>(at));
        if (!file.read(reinterpret_cast<char*>(chunk), 8)) break;
        uint32_t size = RiffGetLe32(chunk + 4);
        if (RiffFourccEqual(reinterpret_cast<char*>(chunk), "idx1")) {
            std::vector<uint8_t> data(size);
            if (!file.read(reinterpret_cast<char*>(data.data()), size)) break;
            // An incomplete entry at the end of the index is ignored.
            for (size_t i = 0; i + RIFF_INDEX_ENTRY_SIZE <= data.size(); i += RIFF_INDEX_ENTRY_SIZE) {
                RiffIndexEntry e = RiffUnpackIndexEntry(data.data() + i);
                chunks.push_back({std::string(e.fourcc, 4), e.flags, e.offset, e.size});
            }
            break;
        }
        // Chunk data is padded to an even length that the size field leaves out: a size of 5 moves
        // on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// Reads the first bytes of a chunk's data. The offset must point at the chunk's header, counted
// from the start of the file.
std::vector<uint8_t> ChunkHead(const std::string& hostPath, uint32_t offset, size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::ifstream file(hostPath, std::ios::binary);
    file.seekg(offset + 8);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    // Shrinks to what was really read, so a chunk near the end of the file gives fewer bytes and
    // an unreadable file gives none.
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

// Returns bare names, not paths, and includes subfolders. An empty suffix takes everything; a
// folder that cannot be opened looks the same as an empty one.
std::vector<std::string> ListFolder(const std::string& hostDir, const std::string& suffix)
{
    std::vector<std::string> names;
    DIR* dir = opendir(hostDir.c_str());
    if (!dir) return names;
    while (struct dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!suffix.empty() && (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0))
            continue;
        names.push_back(name);
    }
    closedir(dir);
    // readdir gives no fixed order; sorting lets tests compare lists, and puts names with the same
    // prefix that begin with a time stamp in time order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace mediatest

namespace mediatest {

int RecorderClient::OverlayCalls()
{
    std::lock_guard<std::mutex> hold(lock_);
    return overlayCalls_;
}

}  // namespace mediatest

namespace mediatest {

// Holds the threads that called the name, done, stop and event callbacks. The still picture and
// overlay callbacks do not add theirs.
std::set<std::thread::id> RecorderClient::CallbackThreads()
{
    std::lock_guard<std::mutex> hold(lock_);
    return threads_;
}

}  // namespace mediatest
