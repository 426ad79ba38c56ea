// Card mounts. On a PC a mount is a line in the board's "/proc/mounts": the
// card folder stays where it is and statfs reports the mounted type for it.
#include "board.h"
#include "board_internal.h"
#include "board_sim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace {

// BoardStatfs puts one of these two values in f_type: this one for "vfat" and "msdos", the next
// one for "exfat" and for types that begin with "fuse".
const long kFatMagic = 0x4D44;
const long kFuseMagic = 0x65735546;

// Brings a path given in board or host spelling to one normalised board path, so that table
// entries can be compared as plain text. A null becomes the empty string, and a name that does not
// start with "/" passes through unchanged.
[[maybe_unused]] std::string BoardForm(const char* path)
{
    std::string board = BoardUnmapPath(path ? path : "");
    return board.empty() || board[0] != '/' ? board : board::NormalizeAbsolute(board);
}

// A line counts when it has at least device, folder and type; shorter lines are dropped.
// "/dev/mmcblk0p1 /mnt/mmc vfat rw 0 0" gives four fields, and the two trailing numbers are
// ignored because EditMounts writes them back as constants. Missing options stay empty here and
// become "rw" on the next write.
std::vector<board::MountEntry> ParseMounts(const std::string& text)
{
    std::vector<board::MountEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        board::MountEntry entry;
        if (words >> entry.device >> entry.dir >> entry.type) {
            words >> entry.options;
            entries.push_back(entry);
        }
    }
    return entries;
}

// Runs `change` on the table under an exclusive lock and writes it back.
template <typename Change>
int EditMounts(Change change)
{
    // The callback returns 0 to have its edited entries written, or sets errno and returns -1 to
    // leave the file untouched. Without a board folder it is not called at all and the edit fails
    // with ENODEV.
    std::string root = BoardRoot();
    if (root.empty()) {
        errno = ENODEV;
        return -1;
    }
    // The result is ignored because the folder usually exists already; if it could not be made,
    // the open below fails and reports it.
    mkdir((root + "/proc").c_str(), 0755);
    int fd = open((root + "/proc/mounts").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    // Held from the read to the write back, so two processes that mount at the same moment cannot
    // overwrite each other's entry.
    flock(fd, LOCK_EX);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    std::vector<board::MountEntry> entries = ParseMounts(text);
    int result = change(entries);
    if (result == 0) {
        std::string out;
        for (const board::MountEntry& e : entries)
            out += e.device + " " + e.dir + " " + e.type + " " + (e.options.empty() ? "rw" : e.options) + " 0 0\n";
        // The file is cut first, since a table that lost a line would otherwise keep the tail of
        // the old text. The read loop left the file offset at the end, hence the explicit offset
        // 0.
        if (ftruncate(fd, 0) != 0 || pwrite(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size()))
            result = -1;
    }
    // Unlocking and closing may change errno, which the callers still need for their journal line
    // and their own caller.
    int saved = errno;
    flock(fd, LOCK_UN);
    close(fd);
    errno = saved;
    return result;
}

[[maybe_unused]] bool IsDir(const std::string& hostPath)
{
    struct stat info;
    return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

namespace board {

// No board folder and an unreadable table both count as nothing mounted.
std::vector<MountEntry> ReadMounts()
{
    std::string root = BoardRoot();
    std::string text;
    if (root.empty() || !ReadFile(root + "/proc/mounts", &text)) return {};
    return ParseMounts(text);
}

// Looks through the host's "/proc" for each board process: first its working folder, then its open
// descriptors, stopping at the first hit so that a pid is listed once. Links are compared as text
// with the normalised hostPath.
std::vector<int> ProcessesHolding(const std::string& hostPath)
{
    std::vector<int> holders;
    std::string target = NormalizeAbsolute(hostPath);
    // The character after the prefix must be a slash: with target "/b/mnt/mmc", "/b/mnt/mmc/a.txt"
    // is under it but "/b/mnt/mmc1/a.txt" is not.
    auto under = [&](const std::string& link) {
        return link == target || (link.size() > target.size() && link.compare(0, target.size(), target) == 0 &&
                                  link[target.size()] == '/');
    };
    auto readLink = [](const std::string& path) {
        char buffer[4096];
        // readlink adds no terminating zero, so the string is built from the returned length.
        ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    };
    for (const BoardProcess& process : BoardListProcesses()) {
        std::string dir = "/proc/" + std::to_string(process.pid);
        bool holds = under(readLink(dir + "/cwd"));
        // A process that has ended or whose descriptors may not be listed gives no folder here;
        // the answer from its working folder then stands.
        if (DIR* fds = opendir((dir + "/fd").c_str())) {
            while (struct dirent* entry = readdir(fds)) {
                if (holds) break;
                if (entry->d_name[0] == '.') continue;
                holds = under(readLink(dir + "/fd/" + entry->d_name));
            }
            closedir(fds);
        }
        if (holds) holders.push_back(process.pid);
    }
    return holders;
}

}  // namespace board

int BoardMount(const char* source, const char* target, const char* type, unsigned long flags, const char* options)
{
#ifdef KD_TARGET_BOARD
    return mount(source, target, type, flags, options);
#else
    (void)flags;
    if (!source || !target || !type || !*type) {
        errno = EINVAL;
        return -1;
    }
    std::string device = BoardForm(source);
    std::string dir = BoardForm(target);
    // On the PC the device only has to exist in the board folder; its content is not looked at.
    if (access(BoardPath(device).c_str(), F_OK) != 0) {
        errno = ENOENT;
        BoardJournal("mount: %s on %s failed: no such device", device.c_str(), dir.c_str());
        return -1;
    }
    if (!IsDir(BoardPath(dir))) {
        errno = ENOENT;
        BoardJournal("mount: %s on %s failed: no such folder", device.c_str(), dir.c_str());
        return -1;
    }
    std::string opts = options && *options ? options : "rw,relatime";
    // The busy check runs inside the edit, under the table's lock, so no other BoardMount can take
    // the folder between the check and the new line. Only the folder is compared: one device may
    // be mounted on two folders.
    int result = EditMounts([&](std::vector<board::MountEntry>& entries) {
        for (const board::MountEntry& e : entries)
            if (e.dir == dir) {
                errno = EBUSY;
                return -1;
            }
        entries.push_back({device, dir, type, opts});
        return 0;
    });
    if (result == 0) BoardJournal("mount: %s on %s type %s (%s)", device.c_str(), dir.c_str(), type, opts.c_str());
    else BoardJournal("mount: %s on %s failed: %s", device.c_str(), dir.c_str(), strerror(errno));
    return result;
#endif
}

// Takes a mount point or a device name. On the PC the first table line matching either is removed,
// so a device mounted twice needs two calls.
int BoardUmount(const char* target)
{
#ifdef KD_TARGET_BOARD
    return umount(target);
#else
    if (!target) {
        errno = EINVAL;
        return -1;
    }
    std::string name = BoardForm(target);
    std::string dir;
    int result = EditMounts([&](std::vector<board::MountEntry>& entries) {
        for (auto e = entries.begin(); e != entries.end(); ++e) {
            if (e->dir != name && e->device != name) continue;
            dir = e->dir;
            // As with the real call, a file or working folder still in use below the mount point
            // refuses the unmount with EBUSY, and the table stays as it was.
            if (!board::ProcessesHolding(BoardPath(dir)).empty()) {
                errno = EBUSY;
                return -1;
            }
            // Erasing invalidates the iterator, so the callback has to return here and not go on
            // with the loop.
            entries.erase(e);
            return 0;
        }
        errno = EINVAL;
        return -1;
    });
    if (result == 0) BoardJournal("umount: %s", dir.c_str());
    else BoardJournal("umount: %s failed: %s", name.c_str(), strerror(errno));
    return result;
#endif
}

// Sizes and free space come from the host's file system that holds the mapped path; on the PC just
// the type is replaced, according to the mount table.
int BoardStatfs(const char* path, struct statfs* out)
{
    if (!path || !out) {
        errno = EINVAL;
        return -1;
    }
    // As the system call: a success leaves errno as it was.
    int savedErrno = errno;
    if (statfs(BoardPath(path).c_str(), out) != 0) return -1;
#ifndef KD_TARGET_BOARD
    // The card mounted at the longest matching mount point decides the type.
    std::string board = BoardForm(path);
    size_t best = 0;
    for (const board::MountEntry& e : board::ReadMounts()) {
        // A root mount needs its own case, because in "/mnt" the character after the prefix "/" is
        // "m" and not a slash.
        bool under = board == e.dir || (board.size() > e.dir.size() && board.compare(0, e.dir.size(), e.dir) == 0 &&
                                         (e.dir == "/" || board[e.dir.size()] == '/'));
        // With "/" and "/mnt/mmc" mounted, "/mnt/mmc/a" matches lengths 1 and 8, and 8 wins in
        // either order. Of two equal lengths the later line wins.
        if (!under || e.dir.size() < best) continue;
        best = e.dir.size();
        if (e.type == "vfat" || e.type == "msdos") out->f_type = kFatMagic;
        else if (e.type.compare(0, 4, "fuse") == 0 || e.type == "exfat") out->f_type = kFuseMagic;
    }
#endif
    errno = savedErrno;
    return 0;
}
