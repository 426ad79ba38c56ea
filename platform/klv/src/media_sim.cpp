// The control channel and the call log of the simulated media framework and
// card file manager.
#include "media_sim.h"

#include "board.h"
#include "board_sim.h"
#include "hw_sim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace {

// The simulated hardware of one board folder: a process that moves on to
// another board (a test after the one before) finds it as the layout left it.
struct SimState {
    // Guards all the other fields; Held takes it for as long as it exists.
    std::mutex lock;
    std::string board;   // the board folder the state belongs to
    // Function names still to fail. A multiset lets two "fail" commands for one name fail two
    // calls.
    std::multiset<std::string> failures;
    struct ForcedBad {
        int type;       // 0: any
        int value;
    };
    // Waiting results in order of arrival; each is used once.
    std::deque<ForcedBad> forcedBad;
    std::vector<mediasim::Event> events;
    // Card roots are stored as NormalRoot leaves them, so a lookup has to go through NormalRoot
    // too.
    std::set<std::string> full, removed, needFormat;
    std::map<std::string, uint64_t> sizes;
    std::string audio = "tone";
};

void Forget(SimState& s)
{
    // The lock and the board name are left alone: the caller holds the lock, and Held sets the
    // name itself.
    s.failures.clear();
    s.forcedBad.clear();
    s.events.clear();
    s.full.clear();
    s.removed.clear();
    s.needFormat.clear();
    s.sizes.clear();
    s.audio = "tone";
}

// The state, locked, of the board named now.
class Held {
public:
    // The lock is taken before the board is compared, so two threads can't both reset the state.
    // The mutex is not recursive: a thread that already has a Held must not make another, or call
    // a function that does.
    Held() : hold_(Shared().lock)
    {
        SimState& s = Shared();
        std::string board = BoardRoot();
        if (s.board == board) return;
        Forget(s);
        s.board = board;
    }
    SimState& operator*() { return Shared(); }

private:
    static SimState& Shared()
    {
        static SimState* state = new SimState;   // lives until exit: framework threads may still ask
        return *state;
    }
    std::lock_guard<std::mutex> hold_;
};

// Tells apart commands that one process sends within the same clock reading.
std::atomic<unsigned> sequence{0};

// Makes each missing folder along the path, parent first. "/a//b" makes "/a" and then "/a/b", as
// empty parts are skipped; a name that already exists is no failure.
bool MakeDirs(const std::string& path)
{
    std::string part;
    std::stringstream parts(path);
    std::string item;
    while (std::getline(parts, item, '/')) {
        if (item.empty()) {
            if (part.empty()) part = "/";
            continue;
        }
        part += (part.empty() || part.back() == '/' ? "" : "/") + item;
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool OnOff(const std::vector<std::string>& words, size_t at)
{
    // A missing word means on, so "card-full /mnt/mmc" and "card-full /mnt/mmc on" do the same;
    // only "off" and "0" switch off.
    return words.size() <= at || (words[at] != "off" && words[at] != "0");
}

// Drops trailing slashes so that "/mnt/mmc/" and "/mnt/mmc" are one key; a lone "/" stays.
std::string NormalRoot(std::string root)
{
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// Carries out one control line. A known command with enough words changes the state; anything
// else, including a known command with too few words, is queued as an event for TakeEvents.
void Apply(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    if (words.empty() || words[0][0] == '#') return;
    // Stays locked to the end of the function. MediaSimLog may be called under it because it
    // doesn't use Held.
    Held held;
    SimState& s = *held;
    const std::string& command = words[0];
    if (command == "fail" && words.size() > 1) {
        s.failures.insert(words[1]);
    } else if (command == "bad" && words.size() > 1) {
        // The value comes first and the type second: "bad 7 2" forces 7 for type 2, and "bad 7"
        // forces 7 for any type.
        s.forcedBad.push_back({words.size() > 2 ? atoi(words[2].c_str()) : 0, atoi(words[1].c_str())});
    } else if (command == "card-full" && words.size() > 1) {
        if (OnOff(words, 2)) s.full.insert(NormalRoot(words[1]));
        else s.full.erase(NormalRoot(words[1]));
    } else if (command == "card-removed" && words.size() > 1) {
        if (OnOff(words, 2)) s.removed.insert(NormalRoot(words[1]));
        else s.removed.erase(NormalRoot(words[1]));
    } else if (command == "need-format" && words.size() > 1) {
        if (OnOff(words, 2)) s.needFormat.insert(NormalRoot(words[1]));
        else s.needFormat.erase(NormalRoot(words[1]));
    } else if (command == "card-size" && words.size() > 2) {
        s.sizes[NormalRoot(words[1])] = strtoull(words[2].c_str(), nullptr, 10);
    } else if (command == "audio" && words.size() > 1) {
        s.audio = words[1];
    } else {
        mediasim::Event event;
        event.name = command;
        event.args.assign(words.begin() + 1, words.end());
        s.events.push_back(event);
    }
    MediaSimLog("control " + line);
}

}  // namespace

// Empty when there is no board root; senders and Poll then do nothing.
std::string MediaSimControlDir()
{
    std::string root = BoardRoot();
    return root.empty() ? "" : root + "/mediasim/control";
}

std::string MediaSimCallLogPath()
{
    std::string root = BoardRoot();
    return root.empty() ? "" : root + "/mediasim/calls.log";
}

// Leaves one command file for whichever process polls next. The text is written under a hidden
// name and then renamed, so a reader never finds it half written. Returns 1 once the file is in
// place and 0 on any failure.
int SendMediaSimCommand(const std::string& line)
{
    std::string dir = MediaSimControlDir();
    if (dir.empty() || !MakeDirs(dir)) return 0;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char name[96];
    // The zero padding makes the order of names the order of time, which Poll relies on when it
    // sorts. The process id and the counter keep names apart when the times are equal.
    snprintf(name, sizeof name, "%020lld-%07d-%06u.cmd",
             static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, static_cast<int>(getpid()),
             sequence.fetch_add(1));
    // Poll skips names that start with a dot, and staying in the same folder lets the rename be a
    // single step.
    std::string temp = dir + "/." + name;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    std::string text = line + "\n";
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!ok || rename(temp.c_str(), (dir + "/" + name).c_str()) != 0) {
        unlink(temp.c_str());
        return 0;
    }
    return 1;
}

void MediaSimLog(const std::string& line)
{
    std::string path = MediaSimCallLogPath();
    if (path.empty()) return;
    // O_APPEND places each write at the current end, so several processes can share the log.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // The first line on a board makes the log's folder.
    if (fd < 0 && errno == ENOENT && MakeDirs(path.substr(0, path.rfind('/'))))
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string text = line;
    // Keeps one call to one line, which MediaSimReadLog depends on.
    std::replace(text.begin(), text.end(), '\n', ' ');
    text += "\n";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
}

std::vector<std::string> MediaSimReadLog()
{
    std::vector<std::string> lines;
    FILE* file = fopen(MediaSimCallLogPath().c_str(), "r");
    if (!file) return lines;
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t n;
    // getline allocates and enlarges the one buffer, which is freed once after the loop.
    while ((n = getline(&buffer, &capacity, file)) > 0) {
        if (buffer[n - 1] == '\n') buffer[n - 1] = '\0';
        lines.push_back(buffer);
    }
    free(buffer);
    fclose(file);
    return lines;
}

namespace mediasim {

void Poll()
{
    // One thread at a time handles the folder, so commands take effect in the order of their
    // names. It is separate from the state lock because Apply takes that one for each line.
    static std::mutex polling;
    std::lock_guard<std::mutex> one(polling);
    std::string dir = MediaSimControlDir();
    if (dir.empty()) return;
    DIR* folder = opendir(dir.c_str());
    if (!folder) return;
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name[0] != '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".cmd") == 0) names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = dir + "/" + name;
        FILE* file = fopen(path.c_str(), "r");
        if (!file) continue;
        std::string text;
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        fclose(file);
        // Removing the file is the claim to it: when two processes have read the same command,
        // only the one whose unlink succeeds applies it.
        if (unlink(path.c_str()) != 0) continue;   // another reader took it
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) Apply(line);
    }
}

bool TakeFailure(const char* function)
{
    Held held;
    SimState& s = *held;
    auto it = s.failures.find(function ? function : "");
    if (it == s.failures.end()) return false;
    // Erasing by iterator removes one entry; erasing by name would drop every waiting failure of
    // that function.
    s.failures.erase(it);
    return true;
}

bool TakeForcedBad(int type, int* bad)
{
    Held held;
    SimState& s = *held;
    // Takes the oldest entry that fits and leaves the others waiting. With {type 2, value 7} and
    // then {type 0, value 9} queued, a call for type 1 gets 9 and the first entry stays.
    for (auto it = s.forcedBad.begin(); it != s.forcedBad.end(); ++it) {
        if (it->type != 0 && it->type != type) continue;
        if (bad) *bad = it->value;
        s.forcedBad.erase(it);
        return true;
    }
    return false;
}

std::vector<Event> TakeEvents()
{
    Held held;
    SimState& s = *held;
    std::vector<Event> events;
    // The swap hands over the events and empties the queue under one lock, so an event is
    // delivered once.
    events.swap(s.events);
    return events;
}

bool CardFull(const std::string& root)
{
    Held held;
    SimState& s = *held;
    return s.full.count(NormalRoot(root)) > 0;
}

bool CardRemoved(const std::string& root)
{
    Held held;
    SimState& s = *held;
    return s.removed.count(NormalRoot(root)) > 0;
}

bool CardNeedsFormat(const std::string& root)
{
    Held held;
    SimState& s = *held;
    return s.needFormat.count(NormalRoot(root)) > 0;
}

uint64_t CardSize(const std::string& root)
{
    Held held;
    SimState& s = *held;
    auto it = s.sizes.find(NormalRoot(root));
    // 0 stands for "no size set", so a "card-size" of 0 makes CardCapacity fall back to the card
    // model.
    return it == s.sizes.end() ? 0 : it->second;
}

std::string AudioMode()
{
    Held held;
    SimState& s = *held;
    return s.audio;
}

void Reset()
{
    Held held;
    Forget(*held);
}

std::string CardRootOf(const std::string& boardPath)
{
    for (const char* root : {"/mnt/mmc1", "/mnt/mmc"}) {
        size_t n = strlen(root);
        // The next character must end the root, so "/mnt/mmc1/a" belongs to "/mnt/mmc1", while
        // "/mnt/mmc10" belongs to neither card.
        if (boardPath.compare(0, n, root) == 0 && (boardPath.size() == n || boardPath[n] == '/')) return root;
    }
    return "";
}

namespace {

// Adds up the byte sizes of the regular files under a folder. Links are neither followed nor
// counted, which also rules out loops through them. A folder that can't be opened, or one more
// than 8 levels below the start, adds 0.
uint64_t WalkUsage(const std::string& hostDir, int depth)
{
    if (depth > 8) return 0;
    DIR* dir = opendir(hostDir.c_str());
    if (!dir) return 0;
    uint64_t total = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        std::string path = hostDir + "/" + entry->d_name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) total += WalkUsage(path, depth + 1);
        else if (S_ISREG(info.st_mode)) total += static_cast<uint64_t>(info.st_size);
    }
    closedir(dir);
    return total;
}

}  // namespace

uint64_t CardUsage(const std::string& root)
{
    // The tree is walked anew on each call, so the cost grows with the number of files on the
    // card.
    return WalkUsage(BoardPath(root), 0);
}

uint64_t CardCapacity(const std::string& root)
{
    // A size set by the control channel goes before the card model.
    uint64_t size = CardSize(root);
    if (size) return size;
    // The card in the slot is its model's size, never the host disk's; a
    // model without a size is the default card.
    int slot = NormalRoot(root) == "/mnt/mmc1" ? 1 : 0;
    int megabytes = hw::ReadCardModel(slot).sizeMb;
    if (megabytes <= 0) megabytes = hw::CardModel().sizeMb;
    // Widened before the shift from megabytes to bytes: 32768 MB is 34359738368 bytes, too much
    // for 32 bits.
    return static_cast<uint64_t>(megabytes) << 20;
}

uint64_t CardFree(const std::string& root)
{
    uint64_t size = CardCapacity(root);
    uint64_t used = CardUsage(root);
    // A card can hold more than a size set for it later; the test gives 0 free then, where the
    // unsigned subtraction would wrap.
    return used < size ? size - used : 0;
}

}  // namespace mediasim
