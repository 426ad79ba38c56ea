// The library's three calls over one process-wide database.
#include "pelora.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "board.h"
#include "camera_db.h"

namespace {

// Guards db in all three calls, so a check cannot meet a database that is being replaced or
// released.
std::mutex dbLock;
// Null until an init succeeds and again after a release.
std::unique_ptr<pelora::CameraDb> db;

bool ReadAll(const std::string& hostPath, std::string* text)
{
    FILE* file = fopen(hostPath.c_str(), "rb");
    if (file == nullptr) return false;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
    // fread returns 0 at the end and on an error alike; the stream's error flag tells them apart
    // and must be read before closing.
    bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

}  // namespace

int pelora_init(const char* path, const char* workDir, PELORA_DB_INFO* info)
{
    (void)workDir;   // the index lives in memory
    if (path == nullptr || info == nullptr) return -1;
    std::string text;
    if (!ReadAll(BoardPath(path), &text)) {
        fprintf(stderr, "[pelora] %s: cannot be read\n", path);
        return 1;
    }
    // Loaded into a new object without the lock: checks go on against the old database meanwhile,
    // and a refused file leaves it in place.
    auto loaded = std::make_unique<pelora::CameraDb>();
    std::string error = loaded->Load(text.data(), text.size());
    if (!error.empty()) {
        fprintf(stderr, "[pelora] %s: not a camera database: %s\n", path, error.c_str());
        return 2;
    }
    memset(info, 0, sizeof *info);
    // Copies at most 3 characters; the zeroed last byte ends the text.
    strncpy(info->code, loaded->Code().c_str(), sizeof info->code - 1);
    info->speedUnit = loaded->SpeedUnit();
    info->version = loaded->Version();
    std::lock_guard<std::mutex> hold(dbLock);
    db = std::move(loaded);
    return 0;
}

int pelora_speedcam_check(PELORA_POSITION* position, PELORA_RESULT* result)
{
    if (position == nullptr || result == nullptr) return -1;
    std::lock_guard<std::mutex> hold(dbLock);
    if (!db) return -1;
    // Without a fix the call succeeds and writes nothing, so the caller's zeroed record reads as
    // no camera.
    if (!position->valid) return 0;
    pelora::Match match = db->Nearest(position->latitude, position->longitude, position->course);
    result->numCams = match.count;
    // With no camera ahead, the other fields keep what the caller put there.
    if (match.count > 0) {
        result->type = static_cast<uint32_t>(match.camera.type);
        result->speedLimit = static_cast<uint8_t>(match.camera.limit);
        result->distance = static_cast<int32_t>(lround(match.metres));
    }
    return 0;
}

int pelora_release()
{
    std::lock_guard<std::mutex> hold(dbLock);
    db.reset();
    return 0;
}
