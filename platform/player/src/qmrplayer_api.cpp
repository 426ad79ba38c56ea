// The player interface: handle checks, the call log (the media simulation's
// "calls.log", one line per call with what it was given) and the hand-over
// to the handle's player.
#include "qmrplayer.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board.h"
#include "klv_log.h"
#include "media_sim.h"
#include "player.h"

namespace {

// Turns C-style calls on opaque handles into method calls on player objects. Init makes a player
// and registers it in a map under its handle; the later calls look it up there, refuse an unknown
// handle or a null argument with -1, and otherwise pass on the player's own result. Deinit takes
// the player out of the map, after which its handle is unknown. Results go out through a shared
// logging helper, which also traces failures.
const char* const kWho = "QMRPLAYER";

// A call keeps its player alive to its end, even when another thread ends
// the handle meanwhile.
using PlayerRef = std::shared_ptr<qmrplayer::Player>;

// Guards handles and nextId. It is held to look up, insert or erase, and released before a
// player's methods do their work, so a slow call on one player does not hold up calls on another.
std::mutex handlesLock;
// The key is the player's own address. A handle from the caller is only compared with the keys, so
// null or an ended handle is simply not found.
std::map<QMRPLAYER_HANDLE, PlayerRef> handles;
// Starts at 1 because Deinit uses 0 for a handle it did not find.
int nextId = 1;

// The reference is copied under the lock, so Deinit on another thread cannot drop the last one
// between the lookup and the copy.
PlayerRef Find(QMRPLAYER_HANDLE handle)
{
    std::lock_guard<std::mutex> hold(handlesLock);
    auto it = handles.find(handle);
    return it == handles.end() ? nullptr : it->second;
}

// Logs "<call> handle=<id> <details> ret=<result>" and answers the result.
int Logged(const char* call, const PlayerRef& player, int result, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int Logged(const char* call, const PlayerRef& player, int result, const char* format, ...)
{
    char details[512];
    va_list args;
    va_start(args, format);
    vsnprintf(details, sizeof details, format, args);
    va_end(args);
    char line[640];
    // The temporary string from to_string lives until this whole statement ends, so its c_str()
    // stays valid while snprintf reads it.
    snprintf(line, sizeof line, "%s handle=%s%s%s ret=%d", call,
             player ? std::to_string(player->Id()).c_str() : "invalid", *details ? " " : "", details, result);
    MediaSimLog(line);
    if (result != 0) KlvTrace(1, kWho, "%s answered %d", call, result);
    return result;
}

int Logged(const char* call, const PlayerRef& player, int result)
{
    return Logged(call, player, result, "%s", "");
}

// Reads a fixed-size char array that may be filled to its last byte without a terminator. The
// result is then exactly size characters long, which ExtractFrame uses to detect such a path.
std::string Field(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

}  // namespace

QMRPLAYER_HANDLE QMRPLAYER_Init(QMRPLAYER_CALLBACK callback, void* user)
{
    mediasim::Poll();
    // Taken before a player is made, so a simulated failure uses up no id and leaves the map as it
    // was.
    if (mediasim::TakeFailure("QMRPLAYER_Init")) {
        Logged("QMRPLAYER_Init", nullptr, -1);
        return nullptr;
    }
    QMRPLAYER_HANDLE handle;
    PlayerRef player;
    {
        std::lock_guard<std::mutex> hold(handlesLock);
        player = std::make_shared<qmrplayer::Player>(nextId++, callback, user);
        handle = player->Handle();
        handles[handle] = player;
    }
    Logged("QMRPLAYER_Init", player, 0, "callback=%s", callback ? "set" : "none");
    return handle;
}

int QMRPLAYER_Deinit(QMRPLAYER_HANDLE handle)
{
    PlayerRef player;
    {
        std::lock_guard<std::mutex> hold(handlesLock);
        auto it = handles.find(handle);
        if (it != handles.end()) {
            // Moved out rather than erased in place, so that the player's destructor does not run
            // under handlesLock.
            player = std::move(it->second);
            handles.erase(it);
        }
    }
    // Read now, because the player may be gone after the reset below.
    int id = player ? player->Id() : 0;
    // Destroys the player here unless a call on another thread still holds a reference; then it
    // lives until that call returns.
    player.reset();
    MediaSimLog("QMRPLAYER_Deinit handle=" + (id ? std::to_string(id) : std::string("invalid")) +
                " ret=" + (id ? "0" : "-1"));
    return id ? 0 : -1;
}

int QMRPLAYER_Reset(QMRPLAYER_HANDLE handle)
{
    PlayerRef p = Find(handle);
    // The player is called while the arguments are evaluated, so the line is written after the
    // call and carries its result.
    return Logged("QMRPLAYER_Reset", p, p ? p->Reset() : -1);
}

int QMRPLAYER_SetMedia(QMRPLAYER_HANDLE handle, const QMRPLAYER_MEDIA* media)
{
    PlayerRef p = Find(handle);
    if (!p || !media) return Logged("QMRPLAYER_SetMedia", p, -1);
    std::string list;
    std::vector<std::string> named, paths;
    int count = media->count;
    // Every slot goes into the logged list, but only named ones below count are played. With
    // count=3 and the slots "a", "", "b", the list starts "a,,b" and paths holds two entries. The
    // loop ends at QMRPLAYER_MAX_TRACK even for a larger count, which is refused below.
    for (int i = 0; i < QMRPLAYER_MAX_TRACK; i++) {
        std::string path = Field(media->path[i], sizeof media->path[i]);
        list += (i ? "," : "") + path;
        if (i < count && !path.empty()) {
            // Both vectors grow together, so the index of a failed file found in paths also fits
            // named, which keeps the caller's spelling for the trace.
            named.push_back(path);
            paths.push_back(BoardPath(path));
        }
    }
    char details[400];
    snprintf(details, sizeof details, "path=%s count=%d multidec=%d image=%d reusedec=%d zoom=%d", list.c_str(),
             count, media->multidec, media->image, media->reusedec, media->zoom);
    // Image mode takes exactly one file.
    if (count < 1 || count > QMRPLAYER_MAX_TRACK || paths.empty() || (media->image && paths.size() != 1)) {
        KlvTrace(-1, kWho, "media set refused: %d files, %zu named", count, paths.size());
        return Logged("QMRPLAYER_SetMedia", p, -1, "%s", details);
    }
    size_t failed = 0;
    std::string why = p->SetMedia(paths, media->image != 0, &failed);
    if (!why.empty()) KlvTrace(-1, kWho, "media set refused: %s: %s", named[failed].c_str(), why.c_str());
    return Logged("QMRPLAYER_SetMedia", p, why.empty() ? 0 : -1, "%s", details);
}

int QMRPLAYER_GetMediaInfo(QMRPLAYER_HANDLE handle, int index, QMRPLAYER_MEDIA_INFO* info)
{
    PlayerRef p = Find(handle);
    int result = p && info ? p->GetMediaInfo(index, info) : -1;
    // Returns before info is read, as it may be null here.
    if (result != 0) return Logged("QMRPLAYER_GetMediaInfo", p, result, "index=%d", index);
    std::string streams;
    for (int v = 0; v < info->videoCount && v < QMRPLAYER_MAX_VIDEO; v++)
        streams += " video[" + std::to_string(v) + "]=" + std::to_string(info->video[v].width) + "x" +
                   std::to_string(info->video[v].height);
    return Logged("QMRPLAYER_GetMediaInfo", p, 0, "index=%d duration=%d audio=%d videoCount=%d%s", index,
                  info->duration, info->hasAudio, info->videoCount, streams.c_str());
}

int QMRPLAYER_SetDisplayDev(QMRPLAYER_HANDLE handle, int index, const QMRPLAYER_DISPLAY* d, int flag)
{
    PlayerRef p = Find(handle);
    if (!p || !d) return Logged("QMRPLAYER_SetDisplayDev", p, -1, "index=%d flag=%d", index, flag);
    return Logged("QMRPLAYER_SetDisplayDev", p, p->SetDisplay(index, *d, flag),
                  "index=%d flag=%d x=%d y=%d width=%d height=%d layer=%d shown=%d rotate=%d window=%d", index, flag,
                  d->x, d->y, d->width, d->height, d->layer, d->shown, d->rotate, d->index);
}

int QMRPLAYER_Play(QMRPLAYER_HANDLE handle)
{
    PlayerRef p = Find(handle);
    mediasim::Poll();
    // The simulated failure is asked for only with a known handle, and it leaves the player
    // untouched.
    if (p && mediasim::TakeFailure("QMRPLAYER_Play")) return Logged("QMRPLAYER_Play", p, -1);
    return Logged("QMRPLAYER_Play", p, p ? p->Play() : -1);
}

int QMRPLAYER_Stop(QMRPLAYER_HANDLE handle, int fast)
{
    PlayerRef p = Find(handle);
    return Logged("QMRPLAYER_Stop", p, p ? p->Stop() : -1, "fast=%d", fast);
}

int QMRPLAYER_Pause(QMRPLAYER_HANDLE handle)
{
    PlayerRef p = Find(handle);
    return Logged("QMRPLAYER_Pause", p, p ? p->Pause() : -1);
}

int QMRPLAYER_Resume(QMRPLAYER_HANDLE handle)
{
    PlayerRef p = Find(handle);
    return Logged("QMRPLAYER_Resume", p, p ? p->Resume() : -1);
}

int QMRPLAYER_Seek(QMRPLAYER_HANDLE handle, int type, int64_t position)
{
    PlayerRef p = Find(handle);
    // Only type 1 reaches the player; the position is then in milliseconds.
    int result = p && type == 1 ? p->Seek(position) : -1;
    return Logged("QMRPLAYER_Seek", p, result, "type=%d position=%" PRId64, type, position);
}

int QMRPLAYER_Forward(QMRPLAYER_HANDLE handle, int64_t ms)
{
    PlayerRef p = Find(handle);
    return Logged("QMRPLAYER_Forward", p, p && ms >= 0 ? p->Jump(ms) : -1, "ms=%" PRId64, ms);
}

int QMRPLAYER_Rewind(QMRPLAYER_HANDLE handle, int64_t ms)
{
    PlayerRef p = Find(handle);
    // Jump takes a signed distance, so 5000 becomes Jump(-5000). Refusing negative values first
    // keeps Rewind from moving forward and keeps the negation from overflowing.
    return Logged("QMRPLAYER_Rewind", p, p && ms >= 0 ? p->Jump(-ms) : -1, "ms=%" PRId64, ms);
}

// Asked every second: logged only when refused.
int QMRPLAYER_GetDuration(QMRPLAYER_HANDLE handle, uint64_t* ms)
{
    PlayerRef p = Find(handle);
    int result = p && ms ? p->Duration(ms) : -1;
    return result == 0 ? 0 : Logged("QMRPLAYER_GetDuration", p, result);
}

// As with the duration, a successful call leaves no line in the log.
int QMRPLAYER_GetPlayPos(QMRPLAYER_HANDLE handle, uint64_t* ms)
{
    PlayerRef p = Find(handle);
    int result = p && ms ? p->Position(ms) : -1;
    return result == 0 ? 0 : Logged("QMRPLAYER_GetPlayPos", p, result);
}

int QMRPLAYER_Zoom(QMRPLAYER_HANDLE handle, const QMRPLAYER_RECT* rect)
{
    PlayerRef p = Find(handle);
    if (!p || !rect) return Logged("QMRPLAYER_Zoom", p, -1);
    return Logged("QMRPLAYER_Zoom", p, p->Zoom(*rect), "x=%d y=%d width=%d height=%d", rect->x, rect->y,
                  rect->width, rect->height);
}

int QMRPLAYER_Capture(QMRPLAYER_HANDLE handle, const char* path, int quality)
{
    PlayerRef p = Find(handle);
    if (!p || !path || !*path) return Logged("QMRPLAYER_Capture", p, -1);
    // The player gets the translated host path, while the log shows the path as the caller gave
    // it.
    return Logged("QMRPLAYER_Capture", p, p->Capture(BoardPath(path), quality), "path=%s quality=%d", path, quality);
}

int QMRPLAYER_ExtractFrame(QMRPLAYER_HANDLE handle, const QMRPLAYER_FRAME* frame)
{
    PlayerRef p = Find(handle);
    if (!p || !frame) return Logged("QMRPLAYER_ExtractFrame", p, -1);
    std::string path = Field(frame->path, sizeof frame->path);
    // A path as long as its field had no terminator and may be cut off, so it is refused like an
    // empty one. The longest accepted path is one character shorter than the field.
    int result = path.empty() || path.size() == sizeof frame->path ? -1 : p->ExtractFrame(*frame, BoardPath(path));
    return Logged("QMRPLAYER_ExtractFrame", p, result, "path=%s time=%d stream=%d size=%dx%d quality=%d option172=%d",
                  path.c_str(), frame->time, frame->stream, frame->width, frame->height, frame->quality,
                  frame->option172);
}
