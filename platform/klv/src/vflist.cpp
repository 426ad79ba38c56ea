// The preallocated-file list: the folders of the recorder's kinds on each
// card, and their fixed sizes for the media framework.
#include "vflist.h"

#include "klv_log.h"
#include "media_sim.h"

#include "board.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps one list for the process of recording folders and the fixed file size that goes with each.
// vflist_open rebuilds it from up to two card roots and the caller's folder kinds,
// vflist_fixed_size finds a file's size by its folder, and vflist_close empties it. A mutex guards
// the list, so lookups can come from other threads. Before an open and after a close, a lookup
// gives 0.
struct Folder {
    std::string path;   // board path
    uint64_t size;
};

std::mutex lock;
std::vector<Folder> folders;

std::string Field(const char* text, size_t size)
{
    // The length is bounded because a fixed-size field that is full may have no terminator.
    return std::string(text, strnlen(text, size));
}

}  // namespace

int vflist_supported(int storage)
{
    const char* mode = getenv("KLV_VFLIST_MODE");
    if (!mode || !*mode) return 0;
    char* end = nullptr;
    long value = strtol(mode, &end, 10);
    // Text without a leading number counts as 0, like an unset variable.
    return end == mode ? 0 : static_cast<int>(value);
}

int vflist_open(const VFLIST_STORAGE* storage, int create, const VFLIST_FOLDER* list, int count, const char* extension)
{
    mediasim::Poll();
    std::string line = "vflist_open create=" + std::to_string(create) + " count=" + std::to_string(count) +
                       " extension=" + (extension ? extension : "");
    if (!storage || !list || count < 0) {
        MediaSimLog(line + " ret=-1");
        return -1;
    }
    for (int r = 0; r < 2; ++r) line += " root[" + std::to_string(r) + "]=" + Field(storage->mountPath[r], sizeof storage->mountPath[r]);
    for (int i = 0; i < count; ++i)
        line += " folder[" + std::to_string(i) + "]={type=" + std::to_string(list[i].recType) + ",name=" +
                Field(list[i].folderName, sizeof list[i].folderName) + ",size=" + std::to_string(list[i].fileSize) + "}";
    // Taken before the list is cleared, so an injected failure leaves the earlier list in use.
    if (mediasim::TakeFailure("vflist_open")) {
        MediaSimLog(line + " ret=-1 (injected)");
        return -1;
    }
    std::lock_guard<std::mutex> hold(lock);
    folders.clear();
    int result = -1;
    for (int r = 0; r < 2; ++r) {
        std::string root = Field(storage->mountPath[r], sizeof storage->mountPath[r]);
        struct stat info;
        if (root.empty() || stat(BoardPath(root).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        // The first root alone decides the result: a missing second card doesn't fail the call.
        if (r == 0) result = 0;
        for (int i = 0; i < count; ++i) {
            std::string path = root + "/" + Field(list[i].folderName, sizeof list[i].folderName);
            // A folder that already exists is fine. Another failure is only traced and doesn't
            // change the result.
            if (create && mkdir(BoardPath(path).c_str(), 0755) != 0 && errno != EEXIST)
                KlvTrace(-1, "VFLIST", "can't make %s: %s", path.c_str(), strerror(errno));
            int first = 0;
            // Checked after the mkdir because EEXIST is also what mkdir reports when a link
            // already has that name.
            if (BoardCardLink(path, &first)) {
                // Not a folder of the card: no recording goes there.
                if (first) KlvTrace(-1, "VFLIST", "%s is a symbolic link: left alone", path.c_str());
                continue;
            }
            folders.push_back({path, list[i].fileSize});
        }
    }
    MediaSimLog(line + " ret=" + std::to_string(result));
    return result;
}

int vflist_close()
{
    std::lock_guard<std::mutex> hold(lock);
    folders.clear();
    MediaSimLog("vflist_close ret=0");
    return 0;
}

uint64_t vflist_fixed_size(const char* path)
{
    if (!path) return 0;
    std::string name = path;
    std::lock_guard<std::mutex> hold(lock);
    // The file must lie directly in the folder. With "/mnt/mmc/A" listed, "/mnt/mmc/A/x.avi"
    // matches, but "/mnt/mmc/AB/x.avi" and "/mnt/mmc/A/b/x.avi" don't.
    for (const Folder& f : folders)
        if (name.compare(0, f.path.size(), f.path) == 0 && name.size() > f.path.size() && name[f.path.size()] == '/' &&
            name.find('/', f.path.size() + 1) == std::string::npos)
            return f.size;
    return 0;
}
