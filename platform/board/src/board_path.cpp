// The board folder: where KD_BOARD_ROOT points, and how board paths map into it.
#include "board.h"
#include "board_internal.h"
#include "board_sim.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace {

// Where a board path goes when no board folder is named: every open fails there.
const char* const kNoBoard = "/dev/null";

// The last answer of Roots, kept so that mapping a path need not resolve links each time. The lock
// covers all fields, since threads map paths at the same time.
struct RootCache {
    std::mutex lock;
    bool known = false;
    std::string raw;         // KD_BOARD_ROOT as last read
    std::string lexical;     // absolute, normalised
    std::string canonical;   // symbolic links resolved (= lexical when missing)
};

[[maybe_unused]] RootCache& Cache()
{
    return board::Lasting<RootCache>();
}

struct ProgramName {
    std::mutex lock;
    std::string name;
};

// Links on a card this process was told of, by host path: the same board
// path on another board folder is another link.
struct ReportedLinks {
    std::mutex lock;
    std::set<std::string> hostPaths;
};

// Matches the folder itself or something below it, on whole components: "/mnt/mmc1" is not below
// "/mnt/mmc". An empty dir matches nothing, which is what keeps a missing board folder from
// matching every path.
bool StartsWithDir(const std::string& path, const std::string& dir)
{
    if (dir.empty()) return false;
    if (path == dir) return true;
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

// Both spellings of the root; both empty when there is no board folder.
void Roots(std::string* lexical, std::string* canonical)
{
#ifdef KD_TARGET_BOARD
    lexical->clear();
    canonical->clear();
#else
    // Read again on each call and compared with the cached text, so a changed KD_BOARD_ROOT takes
    // effect at the next mapping.
    const char* env = getenv("KD_BOARD_ROOT");
    std::string raw = env ? env : "";
    RootCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (!cache.known || cache.raw != raw) {
        cache.known = true;
        cache.raw = raw;
        cache.lexical.clear();
        cache.canonical.clear();
        if (!raw.empty()) {
            std::string absolute = raw;
            if (absolute[0] != '/') {
                char cwd[PATH_MAX];
                // A relative root is tied to the working folder of the moment it is first
                // resolved; a later chdir does not move the board while the variable keeps its
                // text.
                if (getcwd(cwd, sizeof cwd)) absolute = std::string(cwd) + "/" + absolute;
            }
            cache.lexical = board::NormalizeAbsolute(absolute);
            char resolved[PATH_MAX];
            // A root that cannot be resolved keeps its lexical form, so BoardInit can still test
            // it and report that it is no folder.
            cache.canonical = realpath(cache.lexical.c_str(), resolved) ? resolved : cache.lexical;
            if (cache.lexical == "/") cache.lexical = cache.canonical = "";   // never the host's root
        }
    }
    *lexical = cache.lexical;
    *canonical = cache.canonical;
#endif
}

}  // namespace

namespace board {

// Works on the text alone and never touches the disk, so links are not considered. "/a//b/../c/"
// gives the parts a and c and returns "/a/c"; "/../x" returns "/x", and an empty path returns "/".
std::string NormalizeAbsolute(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The position may equal the size, which yields one last empty part that is skipped; past it
    // the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

int ReadFile(const std::string& hostPath, std::string* text)
{
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // Cleared after the open has succeeded: a file that cannot be opened leaves the caller's text
    // alone, while a later read error leaves it partly filled.
    text->clear();
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return 0;
        }
        if (n == 0) break;
        text->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return 1;
}

int WriteFile(const std::string& hostPath, const std::string& text, bool append)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    int fd = open(hostPath.c_str(), flags, 0644);
    if (fd < 0) return 0;
    size_t done = 0;
    // write may take less than it was offered, so the loop goes on from the first byte not yet
    // written. An empty text skips it, which still creates or truncates the file.
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    // An error reported by close counts as a failed write.
    return close(fd) == 0 ? 1 : 0;
}

}  // namespace board

// Stores the name that BoardProgramName returns and, on the PC, checks the board folder. Returns 0
// with a message on stderr when there is none to run against, and 1 otherwise.
int BoardInit(const char* name)
{
    {
        ProgramName& program = board::Lasting<ProgramName>();
        std::lock_guard<std::mutex> hold(program.lock);
        program.name = name ? name : "";
    }
#ifdef KD_TARGET_BOARD
    return 1;
#else
    const char* env = getenv("KD_BOARD_ROOT");
    const char* shown = (name && *name) ? name : "program";
    if (!env || !*env) {
        fprintf(stderr, "%s: KD_BOARD_ROOT is not set; on a PC this program runs only against a board folder "
                        "(see docs/board.md)\n", shown);
        return 0;
    }
    std::string lexical, canonical;
    Roots(&lexical, &canonical);
    struct stat info;
    // canonical is also empty when KD_BOARD_ROOT names the host's "/", so that setting ends here
    // too.
    if (canonical.empty() || stat(canonical.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        fprintf(stderr, "%s: KD_BOARD_ROOT=%s is not a board folder (lay one out with scripts/board-layout.sh)\n",
                shown, env);
        return 0;
    }
    // Comes after the checks, so a start that is turned down does not register the process.
    BoardRegisterSelf();
    return 1;
#endif
}

int BoardPresent()
{
#ifdef KD_TARGET_BOARD
    return 1;
#else
    std::string lexical, canonical;
    Roots(&lexical, &canonical);
    struct stat info;
    return !canonical.empty() && stat(canonical.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
#endif
}

int BoardIsSimulated()
{
#ifdef KD_TARGET_BOARD
    return 0;
#else
    return 1;
#endif
}

// The resolved spelling, or an empty string without a board folder and on the board itself;
// callers test for empty before they build paths from it.
std::string BoardRoot()
{
    std::string lexical, canonical;
    Roots(&lexical, &canonical);
    return canonical;
}

// With the root at "/srv/board", "/mnt/mmc" becomes "/srv/board/mnt/mmc". Normalising comes first,
// so ".." cannot climb above the root: "/../etc" becomes "/srv/board/etc". Relative paths are
// returned as given.
std::string BoardPath(const std::string& boardPath)
{
#ifdef KD_TARGET_BOARD
    return boardPath;
#else
    if (boardPath.empty() || boardPath[0] != '/') return boardPath;
    std::string lexical, canonical;
    Roots(&lexical, &canonical);
    std::string normal = board::NormalizeAbsolute(boardPath);
    std::string mapped;
    // A path already inside the board folder, in either spelling, is not prefixed again, so
    // mapping twice gives the same result as mapping once.
    if (StartsWithDir(normal, lexical) || StartsWithDir(normal, canonical)) {
        mapped = normal;
    } else {
        // Without a board folder "/mnt/mmc" becomes "/dev/null/mnt/mmc", which cannot be opened
        // because "/dev/null" is not a folder.
        const std::string& base = canonical.empty() ? std::string(kNoBoard) : canonical;
        mapped = normal == "/" ? base : base + normal;
    }
    // Normalising drops a trailing slash; it is put back because system calls treat such a path as
    // a folder.
    if (boardPath.size() > 1 && boardPath.back() == '/' && mapped.back() != '/') mapped += '/';
    return mapped;
#endif
}

// The reverse of BoardPath: "/srv/board/mnt/mmc" gives "/mnt/mmc" and the root itself gives "/". A
// path outside the root comes back exactly as given, so board paths may be passed in as well.
std::string BoardUnmapPath(const std::string& hostPath)
{
    std::string lexical, canonical;
    Roots(&lexical, &canonical);
    if (hostPath.empty() || hostPath[0] != '/') return hostPath;
    std::string normal = board::NormalizeAbsolute(hostPath);
    for (const std::string& root : {canonical, lexical}) {
        if (StartsWithDir(normal, root)) {
            std::string rest = normal.substr(root.size());
            return rest.empty() ? "/" : rest;
        }
    }
    return hostPath;
}

// Tells whether a host path still lies in the board folder once links are resolved; an error while
// resolving counts as outside. followLast says whether a link in the last component is followed
// too.
int BoardHostInside(const std::string& hostPath, bool followLast)
{
    std::string root = BoardRoot();
    if (root.empty() || hostPath.empty()) return 0;
    std::error_code error;
    fs::path path = hostPath;
    if (path.is_relative()) path = fs::absolute(path, error);
    if (error) return 0;
    fs::path normal = board::NormalizeAbsolute(path.string());
    fs::path resolved;
    if (followLast) {
        // weakly_canonical resolves the part that exists and keeps the rest as text, so a file
        // still to be created can be checked.
        resolved = fs::weakly_canonical(normal, error);
    } else {
        // Only the parent is resolved and the name put back after it, which judges where the link
        // itself lies and not what it points to.
        resolved = fs::weakly_canonical(normal.parent_path(), error);
        if (!error && normal.has_filename()) resolved /= normal.filename();
    }
    if (error) return 0;
    return StartsWithDir(resolved.string(), root) ? 1 : 0;
}

// Before BoardInit, or when it was given no name, the kernel's name for the process is used
// without its newline; "program" is the last resort.
std::string BoardProgramName()
{
    {
        ProgramName& program = board::Lasting<ProgramName>();
        std::lock_guard<std::mutex> hold(program.lock);
        if (!program.name.empty()) return program.name;
    }
    std::string comm;
    if (board::ReadFile("/proc/self/comm", &comm) && !comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm.empty() ? "program" : comm;
}

// Accepts the device in board or host spelling. The whole card and its first partition share one
// folder; a device not in the table gives an empty string.
std::string BoardCardFolder(const std::string& device)
{
    static const struct {
        const char* device;
        const char* folder;
    } cards[] = {
        {"/dev/mmcblk0p1", "/mnt/mmc"},
        {"/dev/mmcblk0", "/mnt/mmc"},
        {"/dev/mmcblk1p1", "/mnt/mmc1"},
        {"/dev/mmcblk1", "/mnt/mmc1"},
    };
    std::string board = BoardUnmapPath(device);
    std::string normal = board.empty() || board[0] != '/' ? board : board::NormalizeAbsolute(board);
    for (const auto& card : cards)
        if (normal == card.device) return card.folder;
    return "";
}

// Returns 1 when a component below a card's mount point is a symbolic link. *first becomes 1 only
// the first time this process meets the full path, so a caller can report it once; two files below
// one linked folder count separately.
int BoardCardLink(const std::string& boardPath, int* first)
{
    if (first) *first = 0;
    std::string board = BoardUnmapPath(boardPath);
    if (board.empty() || board[0] != '/') return 0;
    board = board::NormalizeAbsolute(board);
    std::string root;
    for (const char* card : {"/mnt/mmc1", "/mnt/mmc"}) {
        if (StartsWithDir(board, card)) {
            root = card;
            break;
        }
    }
    if (root.empty() || board == root) return 0;
    // Each component below the card's root, without following any.
    bool link = false;
    // Walks from the shortest path to the full one: for "/mnt/mmc/a/b" it tests "/mnt/mmc/a", then
    // "/mnt/mmc/a/b", where find returns npos and ends the loop.
    for (size_t at = root.size(); at != std::string::npos && !link;) {
        size_t next = board.find('/', at + 1);
        struct stat info;
        std::string part = board.substr(0, next);
        // lstat looks at the link and not its target. A component that does not exist ends the
        // walk, and the path counts as having no link.
        if (lstat(BoardPath(part).c_str(), &info) != 0) break;
        link = S_ISLNK(info.st_mode);
        at = next;
    }
    if (!link) return 0;
    ReportedLinks& reported = board::Lasting<ReportedLinks>();
    std::lock_guard<std::mutex> hold(reported.lock);
    bool fresh = reported.hostPaths.insert(BoardPath(board)).second;
    if (first) *first = fresh ? 1 : 0;
    return 1;
}
