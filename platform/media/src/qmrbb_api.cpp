// The recorder interface: handle checks, the call log with the records each
// call received, and the hand-over to the handle's recorder.
#include "qmrbb.h"

#include "klv_log.h"
#include "media_sim.h"
#include "qmr_state.h"
#include "recorder.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace {

const char* const kWho = "QMR";

// Guards the map and nextId. It is not recursive, so nothing that calls Find, such as building a
// Line with a handle, may run while it is held.
std::mutex handlesLock;
// Owns the recorders. The key is the recorder's own address, but a handle from a caller is
// compared with the keys before it is used as a pointer, so an unknown value is answered with an
// error instead of being dereferenced.
std::map<QMRBB_HANDLE, std::unique_ptr<qmr::Recorder>> handles;
// The small number that stands for a handle in the log, in place of its address.
int nextId = 1;

// Returns nullptr for an unknown handle. The lock covers the lookup alone, so the recorder stays
// valid just until QMRBB_Deinit takes it out of the map; callers must not deinit a handle that
// another call is still using.
qmr::Recorder* Find(QMRBB_HANDLE handle)
{
    std::lock_guard<std::mutex> hold(handlesLock);
    auto it = handles.find(handle);
    return it == handles.end() ? nullptr : it->second.get();
}

// One call-log line: "<call> key=value ... ret=<result>".
class Line {
public:
    // Looks the handle up itself, so an unknown one is logged as "invalid" and the caller still
    // makes its own check.
    Line(const char* call, QMRBB_HANDLE handle) : call_(call)
    {
        qmr::Recorder* r = Find(handle);
        text_ << call << " handle=" << (r ? std::to_string(r->Id()) : std::string("invalid"));
    }
    // For QMRBB_Init, which has no handle to look up yet and adds the id or "null" itself.
    explicit Line(const char* call) : call_(call) { text_ << call; }
    // Formats with the stream's own operator, so a byte-sized number would come out as a
    // character; cast such a field to int first.
    template <typename T>
    Line& Add(const std::string& key, const T& value)
    {
        text_ << " " << key << "=" << value;
        return *this;
    }
    // For fixed-size arrays that may be full and lack a terminator: strnlen stops at the array's
    // size, so four characters in a 4-byte field are logged as four.
    Line& Text(const std::string& key, const char* value, size_t size)
    {
        text_ << " " << key << "=" << std::string(value, strnlen(value, size));
        return *this;
    }
    // Tells whether a pointer is set, not its address, which could differ from one run to the
    // next.
    Line& Pointer(const std::string& key, const void* value)
    {
        text_ << " " << key << "=" << (value ? "set" : "none");
        return *this;
    }
    // For terminated strings given by pointer; streaming a null char pointer is undefined, so null
    // is written as "none".
    Line& String(const std::string& key, const char* value)
    {
        text_ << " " << key << "=" << (value ? value : "none");
        return *this;
    }
    // Writes the finished line and hands the result back, so a call can log and return in one
    // statement. A Line that never gets here logs nothing, so each return path of a call that has
    // one must pass through it.
    int Result(int result)
    {
        text_ << " ret=" << result;
        MediaSimLog(text_.str());
        if (result != 0) KlvTrace(1, kWho, "%s answered %d", call_, result);
        return result;
    }

private:
    // The pointer is kept, not the text; callers pass string literals, which outlive the line.
    const char* call_;
    std::ostringstream text_;
};

// Tells whether this call should fail on purpose. Callers test the handle first in the same
// condition, so a call with a bad handle does not use up a planned failure.
bool Injected(const char* function)
{
    mediasim::Poll();
    return mediasim::TakeFailure(function);
}

// Adds one storage record to the line under an indexed prefix: the second record's name appears as
// "storage[1].name". Callbacks are cast to plain pointers merely to show whether they are set.
void DescribeStorage(Line& line, int i, const QMRBB_STORAGE& s)
{
    std::string p = "storage[" + std::to_string(i) + "].";
    line.Text(p + "name", s.name, sizeof s.name)
        .Add(p + "index", s.index).Add(p + "enable", s.enable).Add(p + "infdur", s.infdur)
        .Add(p + "prvevt", s.prvevt).Add(p + "evtdur", s.evtdur).Add(p + "prvprk", s.prvprk)
        .Add(p + "prkdur", s.prkdur).Add(p + "prvusr", s.prvusr).Add(p + "usrdur", s.usrdur)
        .Add(p + "margin", s.margin).Add(p + "fileformat", s.fileformat);
    for (int k = 0; k < 4; ++k) line.Pointer(p + "getFileName[" + std::to_string(k) + "]", reinterpret_cast<const void*>(s.getFileName[k]));
    for (int k = 0; k < 2; ++k) line.Pointer(p + "getJpgFileName[" + std::to_string(k) + "]", reinterpret_cast<const void*>(s.getJpgFileName[k]));
    line.Pointer(p + "newFileOpened", reinterpret_cast<const void*>(s.newFileOpened));
    for (int k = 0; k < 4; ++k) line.Pointer(p + "recDone[" + std::to_string(k) + "]", reinterpret_cast<const void*>(s.recDone[k]));
    for (int k = 0; k < 2; ++k) line.Pointer(p + "jpgDone[" + std::to_string(k) + "]", reinterpret_cast<const void*>(s.jpgDone[k]));
    line.Add(p + "option108", static_cast<int>(s.option108)).Pointer(p + "fileMan", s.fileMan)
        .Add(p + "rtype", s.rtype).Add(p + "startrtype", s.startrtype).Add(p + "option124", static_cast<int>(s.option124))
        .Add(p + "timelapse", s.timelapse).Add(p + "timelapse_fps", s.timelapse_fps)
        .Add(p + "timelapse_pcnt", s.timelapse_pcnt).Add(p + "timelapse_dur", s.timelapse_dur)
        .Add(p + "inf_timelapse", s.inf_timelapse).Add(p + "inf_timelapse_fps", s.inf_timelapse_fps)
        .Add(p + "inf_timelapse_pcnt", s.inf_timelapse_pcnt).Add(p + "timeinfdur", s.timeinfdur)
        .Add(p + "maxfilesize", s.maxfilesize).Add(p + "nooverfile", static_cast<int>(s.nooverfile))
        .Add(p + "delshortinf", s.delshortinf).Add(p + "repairmode", static_cast<int>(s.repairmode));
}

// Adds one video record to the line. Device names and the font path are pointers and go through
// String; inputFormat and codec go through Text with sizeof, which gives the right limit just
// because they are arrays inside the record. A pair such as qpRange is joined with a comma to stay
// one value.
void DescribeVideo(Line& line, int k, const QMRBB_VIDEO_PARAM& v)
{
    std::string p = "vparam[" + std::to_string(k) + "].";
    line.String(p + "captureDevice", v.captureDevice).String(p + "displayDevice", v.displayDevice)
        .Add(p + "captureWidth", v.captureWidth).Add(p + "captureHeight", v.captureHeight)
        .Add(p + "encodeWidth", v.encodeWidth).Add(p + "encodeHeight", v.encodeHeight)
        .Add(p + "previewWidth", v.previewWidth).Add(p + "previewHeight", v.previewHeight)
        .Add(p + "channel", v.channel).Add(p + "bitrate", v.bitrate)
        .Add(p + "qpRange", std::to_string(v.qpRange[0]) + "," + std::to_string(v.qpRange[1]))
        .Add(p + "rcWindow", std::to_string(v.rcWindow[0]) + "," + std::to_string(v.rcWindow[1]))
        .Add(p + "capencbufs", v.capencbufs).Add(p + "capdispbufs", v.capdispbufs)
        .Add(p + "captureFramerate", v.captureFramerate).Add(p + "encodeFramerate", v.encodeFramerate)
        .Add(p + "gop", v.gop).Add(p + "timelapseGop", v.timelapseGop)
        .Text(p + "inputFormat", v.inputFormat, sizeof v.inputFormat).Text(p + "codec", v.codec, sizeof v.codec)
        .Add(p + "streamType", v.streamType).Add(p + "customclk", v.customclk).Add(p + "md", v.md)
        .Pointer(p + "motionCallback", reinterpret_cast<const void*>(v.motionCallback))
        .Add(p + "eventjpeg", static_cast<int>(v.eventjpeg)).Add(p + "userjpeg", static_cast<int>(v.userjpeg))
        .Add(p + "jpeg", static_cast<int>(v.jpeg)).Add(p + "jpegQuality", v.jpegQuality)
        .Add(p + "textoverlay", static_cast<int>(v.textoverlay))
        .Pointer(p + "textCallback", reinterpret_cast<const void*>(v.textCallback))
        .Pointer(p + "fontOverlayCallback", reinterpret_cast<const void*>(v.fontOverlayCallback))
        .Add(p + "raw", static_cast<int>(v.raw)).Pointer(p + "rawCallback", reinterpret_cast<const void*>(v.rawCallback))
        .Add(p + "stopngo", static_cast<int>(v.stopngo))
        .Pointer(p + "stopNGoCallback", reinterpret_cast<const void*>(v.stopNGoCallback))
        .Add(p + "ispDebug", v.ispDebug).String(p + "fontPath", v.fontPath).Add(p + "fontSize", v.fontSize)
        .Add(p + "textX", v.textX).Add(p + "textY", v.textY).Add(p + "textOn", v.textOn)
        .Add(p + "option960", v.option960).Pointer(p + "capErrCallback", reinterpret_cast<const void*>(v.capErrCallback))
        .Add(p + "option1168", v.option1168).Add(p + "option1176", v.option1176).Add(p + "wdr", v.wdr);
}

}  // namespace

QMRBB_HANDLE QMRBB_Init()
{
    // Tested before anything is created, so a planned failure takes no id and leaves no recorder
    // behind.
    if (Injected("QMRBB_Init")) {
        Line("QMRBB_Init").Add("handle", "null").Result(-1);
        return nullptr;
    }
    QMRBB_HANDLE handle;
    int id;
    {
        std::lock_guard<std::mutex> hold(handlesLock);
        id = nextId++;
        auto recorder = std::make_unique<qmr::Recorder>(id);
        // The handle is the address of the recorder object, so it is still right after the owning
        // pointer moves into the map.
        handle = recorder->Handle();
        handles[handle] = std::move(recorder);
    }
    // A missing qmr_init is traced but not refused; the caller still gets a working handle.
    if (!qmr::FrameworkStarted()) KlvTrace(-1, kWho, "QMRBB_Init before qmr_init");
    Line("QMRBB_Init").Add("handle", id).Result(0);
    return handle;
}

int QMRBB_Deinit(QMRBB_HANDLE handle)
{
    // Made before the lock is taken, since it locks too, and before the entry is erased, so the
    // line shows the id and not "invalid".
    Line line("QMRBB_Deinit", handle);
    std::unique_ptr<qmr::Recorder> recorder;
    {
        std::lock_guard<std::mutex> hold(handlesLock);
        auto it = handles.find(handle);
        if (it == handles.end()) return line.Result(-1);
        // The recorder leaves the map under the lock and is stopped after it is released. Calls on
        // other handles need not wait for the stop, and a second deinit of this handle already
        // finds nothing and answers -1.
        recorder = std::move(it->second);
        handles.erase(it);
    }
    recorder->Stop();
    return line.Result(0);
}

int QMRBB_SetMedia(QMRBB_HANDLE handle, const QMRBB_MEDIA_PARAM* media)
{
    Line line("QMRBB_SetMedia", handle);
    qmr::Recorder* r = Find(handle);
    // Both checks come before the first field of the record is read; a refused call is logged with
    // its handle and result alone.
    if (!r || !media) return line.Result(-1);
    line.Add("totalvideo", media->totalvideo).Add("option4", media->option4).Add("option8", media->option8);
    // Bounded by the array as well as by the caller's count: a totalvideo above QMRBB_MAX_VIDEO
    // describes just the records that exist, and a negative one describes none. The count itself
    // is logged as given.
    for (int k = 0; k < QMRBB_MAX_VIDEO && k < media->totalvideo; ++k) DescribeVideo(line, k, media->vparam[k]);
    line.String("audioDevice", media->audioDevice).Add("audioPeriod", media->audioPeriod)
        .Add("sampleRate", media->sampleRate).Add("bits", media->bits).Add("channels", media->channels)
        .Add("audioBitrate", media->audioBitrate).Add("audioOption", media->audioOption)
        .Pointer("audioDumpCallback", reinterpret_cast<const void*>(media->audioDumpCallback))
        .Add("option6588", std::to_string(media->option6588[0]) + "," + std::to_string(media->option6588[1]));
    // Placed after the description, so the log shows the whole record even for a call made to
    // fail.
    if (Injected("QMRBB_SetMedia")) return line.Result(-1);
    return line.Result(r->SetMedia(*media));
}

int QMRBB_SetDisplay(QMRBB_HANDLE handle, const QMRBB_DISPLAY* windows, int count)
{
    Line line("QMRBB_SetDisplay", handle);
    qmr::Recorder* r = Find(handle);
    line.Add("count", count);
    // Limits the log, not the call: a null list is skipped and at most eight windows are written,
    // while the recorder gets the full count and judges the null itself.
    for (int i = 0; windows && i < count && i < 8; ++i) {
        const QMRBB_DISPLAY& d = windows[i];
        char text[256];
        // snprintf cuts the text at the buffer's size and still terminates it.
        snprintf(text, sizeof text, "{startx=%d,starty=%d,width=%d,height=%d,toporder=%d,enable=%d,rotate=%d,flip=%d,"
                 "channel=%d,crop=%d/%d/%d/%d,framerate=%d}", d.startx, d.starty, d.width, d.height, d.toporder,
                 d.enable, d.rotate, d.flip, d.channel, d.cropX, d.cropY, d.cropWidth, d.cropHeight, d.framerate);
        line.Add("display[" + std::to_string(i) + "]", text);
    }
    if (!r || Injected("QMRBB_SetDisplay")) return line.Result(-1);
    return line.Result(r->SetDisplay(windows, count));
}

int QMRBB_SetVBitRate(QMRBB_HANDLE handle, int channel, int bitrate)
{
    Line line("QMRBB_SetVBitRate", handle);
    line.Add("channel", channel).Add("bitrate", bitrate);
    qmr::Recorder* r = Find(handle);
    if (!r || Injected("QMRBB_SetVBitRate")) return line.Result(-1);
    // The channel and the rate are checked in Recorder::SetBitrate, so refused values appear in
    // the log too.
    return line.Result(r->SetBitrate(channel, bitrate));
}

// The paths go to the log and no further: no recorder setting changes, and the answer is 0 when
// the handle and the record are present and no failure is planned.
int QMRBB_SetISP(QMRBB_HANDLE handle, const QMRBB_ISP_PARAM* isp)
{
    Line line("QMRBB_SetISP", handle);
    qmr::Recorder* r = Find(handle);
    if (isp) line.String("dataPath", isp->dataPath).String("opdPath", isp->opdPath);
    if (!r || !isp || Injected("QMRBB_SetISP")) return line.Result(-1);
    return line.Result(0);
}

int QMRBB_Start(QMRBB_HANDLE handle, const QMRBB_START_PARAM* start)
{
    Line line("QMRBB_Start", handle);
    qmr::Recorder* r = Find(handle);
    if (!r || !start) return line.Result(-1);
    // A slot is described when it is enabled or has a name; one with neither is left out to keep
    // the line short.
    for (int i = 0; i < 3; ++i)
        if (start->storage[i].enable || start->storage[i].name[0]) DescribeStorage(line, i, start->storage[i]);
    // The record carries a handle of its own, which may differ from the one the call was made on.
    // It is looked up as well, and logged as "none" when unknown.
    line.Add("parkcontrol", start->parkcontrol).Add("usemd", start->usemd)
        .Pointer("stopCallback", reinterpret_cast<const void*>(start->stopCallback))
        .Add("handle", Find(start->handle) ? std::to_string(Find(start->handle)->Id()) : std::string("none"))
        .Add("wifi", start->wifi).Add("integrity", start->integrity).Add("initdropms", start->initdropms)
        .Text("fbdev", start->fbdev, sizeof start->fbdev).Add("fbWidth", start->fbWidth)
        .Add("fbHeight", start->fbHeight).Add("fbRotation", start->fbRotation)
        .Add("fbBitsPerPixel", start->fbBitsPerPixel);
    if (Injected("QMRBB_Start")) return line.Result(-1);
    return line.Result(r->Start(*start));
}

// The fast flag is logged but not passed on, so both values stop the same way. A stop with no
// session running also answers 0.
int QMRBB_Stop(QMRBB_HANDLE handle, int fast)
{
    Line line("QMRBB_Stop", handle);
    line.Add("fast", fast);
    qmr::Recorder* r = Find(handle);
    if (!r || Injected("QMRBB_Stop")) return line.Result(-1);
    return line.Result(r->Stop());
}

int QMRBB_SetStatus(QMRBB_HANDLE handle, int status)
{
    Line line("QMRBB_SetStatus", handle);
    line.Add("status", status);
    qmr::Recorder* r = Find(handle);
    if (!r || Injected("QMRBB_SetStatus")) return line.Result(-1);
    // Limits callers to the five public states. QMRBB_Pause and QMRBB_Resume hand their own codes
    // to Recorder::SetStatus and do not pass this check.
    if (status != QMRBB_STATUS_DRIVE && status != QMRBB_STATUS_EVENT && status != QMRBB_STATUS_PARK &&
        status != QMRBB_STATUS_MANUAL && status != QMRBB_STATUS_HOLD)
        return line.Result(-1);
    return line.Result(r->SetStatus(status));
}

int QMRBB_SetSeamless(QMRBB_HANDLE handle, int on)
{
    Line line("QMRBB_SetSeamless", handle);
    line.Add("on", on);
    qmr::Recorder* r = Find(handle);
    if (!r || Injected("QMRBB_SetSeamless")) return line.Result(-1);
    // Stored in the recorder whether or not a session is running, so it can be set before the
    // start.
    r->SetSeamless(on != 0);
    return line.Result(0);
}

int QMRBB_AdasControl(QMRBB_HANDLE handle, const QMRBB_ANALYSIS* a)
{
    Line line("QMRBB_AdasControl", handle);
    qmr::Recorder* r = Find(handle);
    if (!r || !a) return line.Result(-1);
    const QMRBB_LANE_PARAM& l = a->lane;
    line.Add("lane.enable", l.enable).Add("lane.debug", l.debug).Add("lane.fps", l.fps).Add("lane.width", l.width)
        .Add("lane.height", l.height).Add("lane.leftAngle", l.leftAngle).Add("lane.rightAngle", l.rightAngle)
        .Add("lane.centerX", l.centerX).Add("lane.horizon", l.horizon).Add("lane.heightOffset", l.heightOffset)
        .Add("lane.vgap", l.vgap).Add("lane.hgap", l.hgap).Add("lane.option48", l.option48);
    const QMRBB_STOPNGO_PARAM& s = a->stopngo;
    line.Add("stopngo.enable", s.enable).String("stopngo.weightPath", s.weightPath).Add("stopngo.debug", s.debug)
        .Add("stopngo.option276", s.option276).Add("stopngo.width", s.width).Add("stopngo.height", s.height)
        .Add("stopngo.bonnetY", s.bonnetY).Add("stopngo.centerX", s.centerX).Add("stopngo.option296", s.option296);
    for (int i = 0; i < 4; ++i) {
        std::string p = "md[" + std::to_string(i) + "].";
        line.Add(p + "enable", static_cast<int>(a->md[i].enable)).Add(p + "threshold", a->md[i].threshold)
            .Add(p + "option", a->md[i].option);
    }
    if (Injected("QMRBB_AdasControl")) return line.Result(-1);
    // The whole record replaces the former one; there is no merging, so a caller must fill in the
    // parts it wants to keep.
    r->SetAnalysis(*a);
    return line.Result(0);
}

int QMRBB_CaptureJpeg(QMRBB_HANDLE handle, int type, int option)
{
    Line line("QMRBB_CaptureJpeg", handle);
    line.Add("type", type).Add("option", option);
    qmr::Recorder* r = Find(handle);
    if (!r || Injected("QMRBB_CaptureJpeg")) return line.Result(-1);
    // The option is just logged; Recorder::CaptureJpeg checks the type and needs a running
    // session.
    return line.Result(r->CaptureJpeg(type));
}

int QMRBB_PutData(QMRBB_HANDLE handle, int stream, const void* data, int size)
{
    qmr::Recorder* r = Find(handle);
    // Twenty a second: logged at the trace's detail level only.
    if (!r || !data || size <= 0 || stream != 0) {
        Line line("QMRBB_PutData", handle);
        return line.Add("stream", stream).Add("size", size).Result(-1);
    }
    // The level is asked first so that the call is skipped when nobody reads it.
    if (KlvTraceLevel() >= 3) KlvTrace(3, kWho, "QMRBB_PutData handle=%d size=%d", r->Id(), size);
    r->SetUserData(data, static_cast<size_t>(size));
    return 0;
}

// Keeps the wish in the recorder, so it needs a valid handle but no running session.
int QMRBB_PeekAudio(QMRBB_HANDLE handle, int on)
{
    Line line("QMRBB_PeekAudio", handle);
    line.Add("on", on);
    qmr::Recorder* r = Find(handle);
    if (!r) return line.Result(-1);
    r->SetPeekAudio(on != 0);
    return line.Result(0);
}

int QMRBB_Pause(QMRBB_HANDLE handle, int on)
{
    Line line("QMRBB_Pause", handle);
    line.Add("on", on);
    qmr::Recorder* r = Find(handle);
    if (!r) return line.Result(-1);
    // Pausing is a status change: nonzero sends 0x1000 and zero sends 0x1001, the same code as
    // QMRBB_Resume. Without a running session the recorder answers -1.
    return line.Result(r->SetStatus(on ? 0x1000 : 0x1001));
}

int QMRBB_Resume(QMRBB_HANDLE handle)
{
    Line line("QMRBB_Resume", handle);
    qmr::Recorder* r = Find(handle);
    if (!r) return line.Result(-1);
    return line.Result(r->SetStatus(0x1001));
}

int QMRBB_StreamingControl(QMRBB_HANDLE handle, int channel, int on)
{
    // Answers -1 for a valid handle as well; the arguments are logged and nothing is switched.
    return Line("QMRBB_StreamingControl", handle).Add("channel", channel).Add("on", on).Result(-1);
}

int QMRBB_StreamingGetInfo(QMRBB_HANDLE handle, void* info)
{
    // Neither reads nor writes info, so the caller's buffer stays as it was and may be null.
    return Line("QMRBB_StreamingGetInfo", handle).Result(-1);
}
