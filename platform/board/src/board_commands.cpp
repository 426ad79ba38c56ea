// The commands the simulated board knows, each acted out on the board folder.
// A handler gets the words of its command (board paths as the programs wrote
// them), reads its standard input from io.in, writes io.out and io.err, and
// notes what it did for the journal. Nothing here writes outside the board.
#include "board.h"
#include "board_internal.h"
#include "board_sim.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;
using board::ShellIo;

// dd copies at most this much, so a runaway command cannot fill the disk.
const long long kDdLimit = 64LL << 20;

// Glues the words from index `from` on with single blanks. The quoting of the command line is gone
// by then, so the result suits echo and notes but can't be split back into the same words. A
// `from` past the end gives an empty string.
std::string Join(const Args& args, size_t from)
{
    std::string joined;
    for (size_t i = from; i < args.size(); ++i) joined += (joined.empty() ? "" : " ") + args[i];
    return joined;
}

// Compares resolved paths rather than spellings: a relative path is taken from the working folder,
// and symbolic links and dots are worked out before the comparison with BoardRoot(), which is
// itself canonical. A path that cannot be resolved counts as not the root.
bool IsBoardRoot(const std::string& host)
{
    std::error_code error;
    fs::path path = host;
    if (path.is_relative()) path = fs::absolute(path, error);
    fs::path resolved = fs::weakly_canonical(board::NormalizeAbsolute(path.string()), error);
    return !error && resolved.string() == BoardRoot();
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& host)
{
    struct stat info;
    return lstat(host.c_str(), &info) == 0;
}

// Uses stat, unlike Exists, so a link to a folder counts as a folder. A missing path gives false.
bool IsDir(const std::string& host)
{
    struct stat info;
    return stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Refuses (with a message and a note) a change to a path outside the board.
bool Outside(const std::string& name, const std::string& host, bool followLast, ShellIo& io, const char* tool)
{
    // Returns true when the caller must skip the path. Callers pass followLast false when they act
    // on the link itself (rm, mv) and true when the change would go through the link to its target
    // (mkdir, dd).
    if (BoardHostInside(host, followLast)) return false;
    io.err += std::string(tool) + ": " + name + ": refused, outside the board\n";
    io.notes.push_back("refused " + std::string(tool) + " outside the board: " + name);
    return true;
}

// Splits at line feeds. A last line without one still counts, so "a\nb" and "a\nb\n" both give two
// lines, and an empty text gives none.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The text of the files named from args[from], or the standard input without any.
bool InputOf(const Args& args, size_t from, ShellIo& io, const char* tool, std::string* text)
{
    // Callers pass the index after their options; when nothing is left there, the command reads
    // what the pipe or redirection put in io.in.
    if (from >= args.size()) {
        *text = io.in;
        return true;
    }
    // A file that fails is reported and the loop goes on, so the text holds all that could be read
    // while the false result lets the caller choose its own error status.
    bool ok = true;
    for (size_t i = from; i < args.size(); ++i) {
        std::string host = BoardPath(args[i]);
        std::string part;
        // The last link is followed here because reading goes through it: a link on the board that
        // leads out of the folder is refused.
        if (!BoardHostInside(host, true)) {
            io.err += std::string(tool) + ": " + args[i] + ": refused, outside the board\n";
            ok = false;
        } else if (IsDir(host)) {
            io.err += std::string(tool) + ": " + args[i] + ": Is a directory\n";
            ok = false;
        } else if (!board::ReadFile(host, &part)) {
            io.err += std::string(tool) + ": " + args[i] + ": " + strerror(errno) + "\n";
            ok = false;
        } else {
            *text += part;
        }
    }
    return ok;
}

// "-n 5", "-n5" or "-5"; returns the index after the options.
size_t LineCount(const Args& args, long* count)
{
    // Starts at 1 to step over the command's own name. A lone "-" has size 1 and ends the options.
    size_t i = 1;
    while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') {
        // The two-word form must be tested first. Otherwise "-n" would match the prefix test
        // below, give a count of 0 and leave the "5" to be read as a file name.
        if (args[i] == "-n" && i + 1 < args.size()) {
            *count = atol(args[i + 1].c_str());
            i += 2;
        } else if (args[i].compare(0, 2, "-n") == 0) {
            *count = atol(args[i].c_str() + 2);
            ++i;
        } else {
            *count = atol(args[i].c_str() + 1);
            ++i;
        }
    }
    return i;
}

// Only a "-n" in first place is an option; any later one is printed as text.
int Echo(const Args& args, ShellIo& io)
{
    size_t from = 1;
    bool newline = true;
    if (args.size() > 1 && args[1] == "-n") {
        newline = false;
        from = 2;
    }
    io.out += Join(args, from) + (newline ? "\n" : "");
    return 0;
}

// Prints what could be read even when one of the files failed, and shows the failure only through
// the status and io.err.
int Cat(const Args& args, ShellIo& io)
{
    std::string text;
    bool ok = InputOf(args, 1, io, "cat", &text);
    io.out += text;
    return ok ? 0 : 1;
}

// Each name is checked and removed on its own: a failure sets the status to 1 and the remaining
// names are still handled. An unknown option ends the command before anything is removed.
int Rm(const Args& args, ShellIo& io)
{
    bool recursive = false, force = false;
    size_t i = 1;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        // Ends the options, so that names beginning with a dash can be removed after it.
        if (args[i] == "--") {
            ++i;
            break;
        }
        // Option letters may be bundled, so "-rf" sets both flags.
        for (char c : args[i].substr(1)) {
            if (c == 'r' || c == 'R') recursive = true;
            else if (c == 'f') force = true;
            else {
                io.err += "rm: invalid option -- '" + std::string(1, c) + "'\n";
                return 1;
            }
        }
    }
    if (i >= args.size()) {
        // With -f an empty list of names is a success, as for the real rm.
        if (force) return 0;
        io.err += "rm: missing operand\n";
        return 1;
    }
    int status = 0;
    for (; i < args.size(); ++i) {
        const std::string& name = args[i];
        std::string host = BoardPath(name);
        // Comes before any removal because "/" maps to the board folder itself: "rm -rf /" would
        // otherwise wipe the whole simulated board.
        if (IsBoardRoot(host)) {
            io.err += "rm: refusing to remove the board's root " + name + "\n";
            io.notes.push_back("refused to remove the board's root: " + name);
            status = 1;
            continue;
        }
        if (Outside(name, host, false, io, "rm")) {
            status = 1;
            continue;
        }
        // lstat looks at the name itself, so a dangling link can still be removed, and a link to a
        // folder is not taken for a folder and needs no -r.
        struct stat info;
        if (lstat(host.c_str(), &info) != 0) {
            if (!force) {
                io.err += "rm: cannot remove '" + name + "': No such file or directory\n";
                status = 1;
            } else {
                // Status stays 0 under -f, but the note tells the journal's reader that the
                // command had nothing to act on.
                io.notes.push_back("nothing to remove at " + name);
            }
            continue;
        }
        if (S_ISDIR(info.st_mode) && !recursive) {
            io.err += "rm: cannot remove '" + name + "': Is a directory\n";
            status = 1;
            continue;
        }
        std::error_code error;
        fs::remove_all(host, error);   // never follows a symbolic link
        if (error) {
            io.err += "rm: cannot remove '" + name + "': " + error.message() + "\n";
            status = 1;
        } else {
            io.notes.push_back("removed " + name);
        }
    }
    return status;
}

// With a folder as the last name, each source goes into it under its own name; otherwise exactly
// one source is renamed to the destination. Sources are handled one by one, and a failure does not
// stop the others.
int Mv(const Args& args, ShellIo& io)
{
    // Words that begin with a dash are dropped unread, so options such as -f have no effect.
    Args names;
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].empty() || args[i][0] != '-') names.push_back(args[i]);
    if (names.size() < 2) {
        io.err += "mv: missing destination\n";
        return 1;
    }
    const std::string& dest = names.back();
    std::string destHost = BoardPath(dest);
    bool intoDir = IsDir(destHost);
    // Several sources renamed to one plain file name would replace each other, so more than one
    // source needs an existing folder as target.
    if (names.size() > 2 && !intoDir) {
        io.err += "mv: target '" + dest + "' is not a directory\n";
        return 1;
    }
    int status = 0;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        const std::string& source = names[i];
        std::string sourceHost = BoardPath(source);
        // For example, moving /mnt/mmc/a.mp4 to the existing folder /mnt/mmc1 gives the target
        // /mnt/mmc1/a.mp4 below the board folder.
        std::string target = intoDir ? (fs::path(destHost) / fs::path(sourceHost).filename()).string() : destHost;
        if (IsBoardRoot(sourceHost) || Outside(source, sourceHost, false, io, "mv") ||
            Outside(dest, target, false, io, "mv")) {
            status = 1;
            continue;
        }
        if (!Exists(sourceHost)) {
            io.err += "mv: cannot stat '" + source + "': No such file or directory\n";
            status = 1;
            continue;
        }
        std::error_code error;
        fs::rename(sourceHost, target, error);
        // A rename cannot cross file systems, which happens when part of the board folder is a
        // mount of its own. The move then becomes a copy, with links copied as links, and the
        // source is removed only when the copy succeeded.
        if (error && error.value() == EXDEV) {
            error.clear();
            fs::copy(sourceHost, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
            if (!error) fs::remove_all(sourceHost, error);
        }
        if (error) {
            io.err += "mv: cannot move '" + source + "': " + error.message() + "\n";
            status = 1;
        } else {
            io.notes.push_back("moved " + source + " to " + dest);
        }
    }
    return status;
}

// Options and folders are read in one pass, so -p acts on the names that come after it.
int Mkdir(const Args& args, ShellIo& io)
{
    bool parents = false;
    int status = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-p") {
            parents = true;
            continue;
        }
        std::string host = BoardPath(args[i]);
        if (Outside(args[i], host, true, io, "mkdir")) {
            status = 1;
            continue;
        }
        std::error_code error;
        // Both calls return false without an error when the folder is already there. With -p that
        // is a success, so only the error counts; without it the false result becomes "File
        // exists" below.
        bool made = parents ? (fs::create_directories(host, error), !error) : fs::create_directory(host, error);
        if (error || (!made && !parents)) {
            io.err += "mkdir: can't create directory '" + args[i] + "': " +
                      (error ? error.message() : std::string("File exists")) + "\n";
            status = 1;
        } else {
            io.notes.push_back("made folder " + args[i]);
        }
    }
    return status;
}

// find START... [-name P] [-iname P] [-type f|d] [-maxdepth N]; prints board paths.
int Find(const Args& args, ShellIo& io)
{
    // The words up to the first one with a dash are starting points; what follows must be
    // predicates, and an unknown one ends the command before anything is searched.
    Args starts;
    size_t i = 1;
    for (; i < args.size() && !args[i].empty() && args[i][0] != '-'; ++i) starts.push_back(args[i]);
    if (starts.empty()) starts.push_back(".");
    // With several patterns a name must match them all. FNM_CASEFOLD makes -iname ignore case.
    std::vector<std::pair<std::string, int>> names;   // pattern, fnmatch flags
    char type = 0;
    long maxDepth = -1;
    for (; i < args.size(); ++i) {
        if ((args[i] == "-name" || args[i] == "-iname") && i + 1 < args.size()) {
            names.push_back({args[i + 1], args[i] == "-iname" ? FNM_CASEFOLD : 0});
            ++i;
        } else if (args[i] == "-type" && i + 1 < args.size()) {
            type = args[++i][0];
        } else if (args[i] == "-maxdepth" && i + 1 < args.size()) {
            maxDepth = atol(args[++i].c_str());
        } else {
            io.err += "find: unknown predicate '" + args[i] + "'\n";
            return 1;
        }
    }
    // Type f accepts whatever is not a folder, symbolic links included, since the callers pass
    // only whether the entry is a folder. Patterns are held against the last path component alone.
    auto matches = [&](const fs::path& path, bool dir) {
        if (type == 'f' && dir) return false;
        if (type == 'd' && !dir) return false;
        for (const auto& name : names)
            if (fnmatch(name.first.c_str(), path.filename().c_str(), name.second) != 0) return false;
        return true;
    };
    int status = 0;
    for (const std::string& start : starts) {
        std::string host = BoardPath(start);
        if (!BoardHostInside(host, true) || !Exists(host)) {
            io.err += "find: '" + start + "': No such file or directory\n";
            status = 1;
            continue;
        }
        std::vector<std::string> found;
        // Dropping the trailing slash keeps "/mnt/mmc/" from printing entries as "/mnt/mmc//a".
        // Results are built on this name so that they come out as board paths, not host paths.
        std::string shown = start.size() > 1 && start.back() == '/' ? start.substr(0, start.size() - 1) : start;
        // The starting point is itself a result at depth 0, so no -maxdepth value excludes it.
        if (matches(host, IsDir(host))) found.push_back(shown);
        std::error_code error;
        // The walk does not descend into links to folders, so it can't be led out of the board or
        // round in a circle by one. Folders it may not read are skipped.
        fs::recursive_directory_iterator walk(host, fs::directory_options::skip_permission_denied, error);
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            // walk.depth() is 0 for entries directly in the starting folder, where find counts 1.
            // This branch therefore matters for "-maxdepth 0", where each entry is skipped; for
            // larger limits the next test stops the descent earlier.
            if (maxDepth >= 0 && walk.depth() + 1 > maxDepth) {
                walk.disable_recursion_pending();
                continue;
            }
            // With "-maxdepth 1" an entry of the starting folder gives 0 + 1 == 1: it may still be
            // listed, but its contents are not visited.
            if (maxDepth >= 0 && walk.depth() + 1 == maxDepth) walk.disable_recursion_pending();
            const fs::path& path = walk->path();
            // is_directory follows links, so the second test is needed to keep a link to a folder
            // from passing as a folder.
            if (matches(path, walk->is_directory(error) && !walk->is_symlink(error)))
                found.push_back(shown + "/" + fs::relative(path, host, error).string());
        }
        // A directory walk has no fixed order, so the results are sorted to make the output
        // repeatable. The starting point, when listed, is left out of the sort and stays first.
        std::sort(found.begin() + (found.empty() || found[0] != shown ? 0 : 1), found.end());
        for (const std::string& f : found) io.out += f + "\n";
    }
    return status;
}

// Several files are joined into one text by InputOf before the count, so "head -n 5 a b" prints
// five lines in total and no file headings.
int Head(const Args& args, ShellIo& io)
{
    long count = 10;
    std::string text;
    bool ok = InputOf(args, LineCount(args, &count), io, "head", &text);
    std::vector<std::string> lines = Lines(text);
    for (long i = 0; i < count && i < static_cast<long>(lines.size()); ++i) io.out += lines[i] + "\n";
    return ok ? 0 : 1;
}

int Tail(const Args& args, ShellIo& io)
{
    long count = 10;
    std::string text;
    bool ok = InputOf(args, LineCount(args, &count), io, "tail", &text);
    std::vector<std::string> lines = Lines(text);
    // Clipped at 0 for short input: 3 lines with a count of 10 would start at -7, and all 3 are
    // printed instead.
    long from = std::max(0L, static_cast<long>(lines.size()) - count);
    for (long i = from; i < static_cast<long>(lines.size()); ++i) io.out += lines[i] + "\n";
    return ok ? 0 : 1;
}

// The status follows grep: 0 when a line was selected, 1 when none was, 2 for a bad option, a bad
// pattern or an unreadable file. Callers that test the status depend on telling 1 from 2.
int Grep(const Args& args, ShellIo& io)
{
    bool invert = false, quiet = false, fixed = false;
    // REG_NOSUB because only hit or miss is needed. Without -E the pattern is a basic regular
    // expression.
    int flags = REG_NOSUB;
    size_t i = 1;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        for (char c : args[i].substr(1)) {
            if (c == 'v') invert = true;
            else if (c == 'q') quiet = true;
            else if (c == 'i') flags |= REG_ICASE;
            else if (c == 'E') flags |= REG_EXTENDED;
            else if (c == 'F') fixed = true;
            else {
                io.err += "grep: invalid option -- '" + std::string(1, c) + "'\n";
                return 2;
            }
        }
    }
    if (i >= args.size()) {
        io.err += "grep: no pattern\n";
        return 2;
    }
    const std::string pattern = args[i++];
    regex_t compiled;
    // With -F nothing is compiled, so `compiled` holds no expression then; the regfree below has
    // the same condition and must keep it.
    if (!fixed && regcomp(&compiled, pattern.c_str(), flags) != 0) {
        io.err += "grep: bad pattern '" + pattern + "'\n";
        return 2;
    }
    std::string text;
    bool ok = InputOf(args, i, io, "grep", &text);
    bool any = false;
    for (const std::string& line : Lines(text)) {
        bool hit = fixed ? line.find(pattern) != std::string::npos : regexec(&compiled, line.c_str(), 0, nullptr, 0) == 0;
        // Skips a line when hit and invert agree: a miss without -v, or a hit with -v.
        if (hit == invert) continue;
        any = true;
        // With -q only `any`, and so the status, tells the result.
        if (!quiet) io.out += line + "\n";
    }
    if (!fixed) regfree(&compiled);
    // An unreadable file outranks the matches found in the others.
    if (!ok) return 2;
    return any ? 0 : 1;
}

// The one awk shape the system uses: [BEGIN{FS="x"}]{print|printf $N}.
int Awk(const Args& args, ShellIo& io)
{
    // The program text is not interpreted: it is matched against one pattern, and whatever does
    // not fit is refused with a note, so an unsupported program shows up in the journal instead of
    // giving wrong output.
    size_t i = 1;
    std::string separator = " ";
    if (i + 1 < args.size() && args[i] == "-F") {
        separator = args[i + 1];
        i += 2;
    }
    if (i >= args.size()) {
        io.err += "awk: no program\n";
        return 2;
    }
    // Group 1 is the optional BEGIN block, 2 its separator, 3 the word print or printf, and 4 the
    // field number. It is static so that the expression is compiled only once.
    static const std::regex shape(
        R"re(^\s*(BEGIN\s*\{\s*FS\s*=\s*"([^"]*)"\s*;?\s*\})?\s*\{\s*(print|printf)\s*\(?\s*\$([0-9]+)\s*\)?\s*;?\s*\}\s*$)re");
    std::smatch parts;
    const std::string program = args[i++];
    if (!std::regex_match(program, parts, shape)) {
        io.err += "awk: program not acted out by the simulated board: " + program + "\n";
        io.notes.push_back("awk program not acted out: " + program);
        return 2;
    }
    // A separator set in BEGIN replaces the one given with -F.
    if (parts[1].matched) separator = parts[2].str();
    bool noNewline = parts[3].str() == "printf";
    size_t field = static_cast<size_t>(std::stoul(parts[4].str()));
    std::string text;
    bool ok = InputOf(args, i, io, "awk", &text);
    for (const std::string& line : Lines(text)) {
        std::vector<std::string> fields;
        // A single blank is awk's default mode: runs of white space separate, and leading ones are
        // ignored. Any other separator is taken literally and keeps empty fields, so "a::b" split
        // at ":" gives "a", "" and "b".
        if (separator == " ") {
            std::istringstream words(line);
            std::string w;
            while (words >> w) fields.push_back(w);
        } else {
            size_t start = 0;
            for (;;) {
                // An empty separator never matches, which makes the whole line one field;
                // searching for it would succeed at the same place each time and the loop would
                // not end.
                size_t end = separator.empty() ? std::string::npos : line.find(separator, start);
                fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
                if (end == std::string::npos) break;
                start = end + separator.size();
            }
        }
        // $0 is the whole line, fields count from 1, and a number past the last field gives an
        // empty value rather than an error.
        std::string value = field == 0 ? line : (field <= fields.size() ? fields[field - 1] : "");
        io.out += value + (noNewline ? "" : "\n");
    }
    return ok ? 0 : 2;
}

int Ps(const Args&, ShellIo& io)
{
    io.out += "  PID STAT COMMAND\n";
    for (const BoardProcess& p : BoardListProcesses()) {
        char head[32];
        snprintf(head, sizeof head, "%5d %c    ", p.pid, p.state);
        // Kernel threads and zombies have no command line, so they appear by kernel name in
        // brackets, as ps shows them.
        std::string command = p.argv.empty() ? "[" + p.comm + "]" : Join(p.argv, 0);
        io.out += head + command + "\n";
    }
    return 0;
}

// The board's kernel log is the file "dev/kmsg" in the board folder, when there is one.
int Dmesg(const Args&, ShellIo& io)
{
    std::string text;
    std::string host = BoardPath("/dev/kmsg");
    struct stat info;
    // Only a regular file is read, since reading a device or pipe at this path could wait without
    // end. Without a log the command prints nothing and still succeeds.
    if (stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode) && board::ReadFile(host, &text)) io.out += text;
    return 0;
}

// True when either side matches: the device as a board path, or the card's folder. The folder test
// also catches a card that was mounted there under another device name.
bool Mounted(const std::string& device, const std::string& folder)
{
    std::string dev = board::NormalizeAbsolute(BoardUnmapPath(device));
    for (const board::MountEntry& e : board::ReadMounts())
        if (e.device == dev || e.dir == folder) return true;
    return false;
}

// mkfs.fat [options] DEVICE: empties the card folder the device stands for.
int MkfsFat(const Args& args, ShellIo& io)
{
    // Letters whose option takes a value. Skipping the value keeps a label or number from being
    // taken for the device; both "-n NAME" and "-nNAME" are understood.
    static const std::string withValue = "nsFSfrRibhmDMCl";
    std::string label, device;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() == 2 && a[0] == '-' && withValue.find(a[1]) != std::string::npos && i + 1 < args.size()) {
            if (a[1] == 'n') label = args[i + 1];
            ++i;
        } else if (a.size() > 2 && a[0] == '-' && a[1] != '-' && withValue.find(a[1]) != std::string::npos) {
            if (a[1] == 'n') label = a.substr(2);
        } else if (a[0] != '-' && device.empty()) {
            device = a;
        }
    }
    // Only a device that stands for a card yields a folder, so this lookup limits which folders
    // the command can ever empty.
    std::string folder = BoardCardFolder(device);
    if (device.empty() || folder.empty()) {
        io.err += "mkfs.fat: unable to open " + device + ": not a card of this board\n";
        io.notes.push_back("no card device " + device);
        return 1;
    }
    // The device's node in the board folder stands for an inserted card; without it there is
    // nothing to format.
    if (!Exists(BoardPath(device))) {
        io.err += "mkfs.fat: unable to open " + device + ": No such file or directory\n";
        io.notes.push_back("no card in " + device);
        return 1;
    }
    // Must come before the deletion below, so that a card in use keeps its files.
    if (Mounted(device, folder)) {
        io.err += "mkfs.fat: " + device + " contains a mounted filesystem.\n";
        io.notes.push_back(device + " is mounted, not formatted");
        return 1;
    }
    std::string host = BoardPath(folder);
    std::error_code error;
    fs::create_directories(host, error);
    // Removes the entries and keeps the folder itself, as the mount point must survive. Each entry
    // has its own error code: one failure does not stop the rest, and the last one makes the
    // command fail.
    for (const auto& entry : fs::directory_iterator(host, error)) {
        if (!BoardHostInside(entry.path().string(), false)) continue;
        std::error_code each;
        fs::remove_all(entry.path(), each);
        if (each) error = each;
    }
    if (error) {
        io.err += "mkfs.fat: " + device + ": " + error.message() + "\n";
        return 1;
    }
    io.out += "mkfs.fat 4.2 (simulated board)\n";
    io.notes.push_back("formatted " + device + " (label " + (label.empty() ? "none" : label) + "): emptied " + folder);
    return 0;
}

// Shared by mount and mount.exfat, which differ in the type used when no -t is given. Without
// names it lists the mount table; otherwise it needs exactly a device and a folder. Other options
// are ignored, and the -o text is handed on whole with flags 0.
int MountCommand(const Args& args, ShellIo& io, const char* defaultType)
{
    std::string type = defaultType, options;
    Args names;
    for (size_t i = 1; i < args.size(); ++i) {
        if ((args[i] == "-t" || args[i] == "-o") && i + 1 < args.size()) {
            (args[i] == "-t" ? type : options) = args[i + 1];
            ++i;
        } else if (args[i][0] != '-') {
            names.push_back(args[i]);
        }
    }
    if (names.empty()) {
        for (const board::MountEntry& e : board::ReadMounts())
            io.out += e.device + " on " + e.dir + " type " + e.type + " (" + e.options + ")\n";
        return 0;
    }
    if (names.size() != 2) {
        io.err += std::string(args[0]) + ": give a device and a folder\n";
        return 1;
    }
    if (BoardMount(names[0].c_str(), names[1].c_str(), type.c_str(), 0, options.c_str()) != 0) {
        io.err += std::string(args[0]) + ": mounting " + names[0] + " on " + names[1] + " failed: " + strerror(errno) + "\n";
        io.notes.push_back("mount of " + names[0] + " failed");
        // 32 is mount's own status for a failed mount, distinct from 1 for wrong usage.
        return 32;
    }
    io.notes.push_back("mounted " + names[0] + " on " + names[1] + " (" + type + ")");
    return 0;
}

int Mount(const Args& args, ShellIo& io)
{
    return MountCommand(args, io, "vfat");
}

// A file system served through FUSE from a block device appears in the mount table as "fuseblk",
// so that is the default type here.
int MountExfat(const Args& args, ShellIo& io)
{
    return MountCommand(args, io, "fuseblk");
}

// Options are skipped, and each folder is tried even after a failure. Only EBUSY is told apart;
// any other error is reported as not mounted.
int Umount(const Args& args, ShellIo& io)
{
    int status = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i][0] == '-') continue;
        if (BoardUmount(args[i].c_str()) != 0) {
            io.err += "umount: " + args[i] + ": " + (errno == EBUSY ? "target is busy" : "not mounted") + "\n";
            status = 32;
        } else {
            io.notes.push_back("unmounted " + args[i]);
        }
    }
    return status;
}

// fuser [-m] PATH...: lists this board's processes using files there; kills nothing.
int Fuser(const Args& args, ShellIo& io)
{
    // Process numbers go to io.out and the path names to io.err, as fuser does, so a caller that
    // collects the output gets numbers only. The status is 0 only when some process was found.
    bool any = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-k" || (args[i][0] == '-' && args[i].find('k') != std::string::npos)) {
            io.err += "fuser: killing is not acted out by the simulated board\n";
            return 1;
        }
        if (args[i][0] == '-') continue;
        io.err += args[i] + ":";
        for (int pid : board::ProcessesHolding(BoardPath(args[i]))) {
            io.out += " " + std::to_string(pid);
            any = true;
        }
        io.err += "\n";
    }
    if (any) io.out += "\n";
    return any ? 0 : 1;
}

// Reads dd's size suffixes: "4k" is 4 * 1024 = 4096, while "4kB" is 4 * 1000 = 4000. An unknown
// suffix gives -1, which Dd refuses for block sizes, skip and seek.
long long SizeValue(const std::string& text)
{
    char* end = nullptr;
    long long value = strtoll(text.c_str(), &end, 10);
    std::string unit = end ? end : "";
    static const struct {
        const char* unit;
        long long factor;
    } units[] = {{"", 1}, {"c", 1}, {"w", 2}, {"b", 512}, {"kB", 1000}, {"K", 1024}, {"k", 1024},
                 {"MB", 1000000}, {"M", 1 << 20}, {"GB", 1000000000}, {"G", 1 << 30}};
    for (const auto& u : units)
        if (unit == u.unit) return value * u.factor;
    return -1;
}

// dd if= of= bs= ibs= obs= count= skip= seek= iflag=skip_bytes oflag=seek_bytes conv=notrunc
int Dd(const Args& args, ShellIo& io)
{
    // Works in three steps: parse the operands, read the whole input into memory, then write it in
    // one go. The output is opened only after the input was read, so a missing input never creates
    // or cuts the output file.
    std::string in, out, iflag, oflag, conv;
    long long ibs = 512, obs = 512, count = -1, skip = 0, seek = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        // Split at the first "=", so a value may contain further ones.
        size_t eq = args[i].find('=');
        if (eq == std::string::npos) {
            io.err += "dd: unrecognized operand '" + args[i] + "'\n";
            return 1;
        }
        std::string key = args[i].substr(0, eq), value = args[i].substr(eq + 1);
        if (key == "if") in = value;
        else if (key == "of") out = value;
        else if (key == "bs") ibs = obs = SizeValue(value);
        else if (key == "ibs") ibs = SizeValue(value);
        else if (key == "obs") obs = SizeValue(value);
        else if (key == "count") count = SizeValue(value);
        else if (key == "skip") skip = SizeValue(value);
        else if (key == "seek") seek = SizeValue(value);
        else if (key == "iflag") iflag = value;
        else if (key == "oflag") oflag = value;
        else if (key == "conv") conv = value;
        else if (key != "status") {
            io.err += "dd: unrecognized operand '" + args[i] + "'\n";
            return 1;
        }
    }
    if (ibs <= 0 || obs <= 0 || skip < 0 || seek < 0) {
        io.err += "dd: invalid number\n";
        return 1;
    }
    // skip counts input blocks and seek output blocks, unless the flags ask for bytes. With
    // ibs=512, skip=2 starts at byte 1024; with iflag=skip_bytes it starts at byte 2.
    long long skipBytes = iflag.find("skip_bytes") != std::string::npos ? skip : skip * ibs;
    long long seekBytes = oflag.find("seek_bytes") != std::string::npos ? seek : seek * obs;
    // count is in input blocks of ibs bytes; a negative count, the default, means up to the limit.
    long long want = count < 0 ? kDdLimit : std::min(kDdLimit, count * ibs);

    std::string data;
    if (in.empty()) {
        // A skip past the end of the input gives no data and no error.
        data = skipBytes < static_cast<long long>(io.in.size()) ? io.in.substr(static_cast<size_t>(skipBytes)) : "";
        if (static_cast<long long>(data.size()) > want) data.resize(static_cast<size_t>(want));
    } else {
        std::string host = BoardPath(in);
        // An input outside the board takes the same way as a missing file.
        int fd = BoardHostInside(host, true) ? open(host.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0) {
            io.err += "dd: failed to open '" + in + "': No such file or directory\n";
            io.notes.push_back("no input " + in);
            return 1;
        }
        char buffer[65536];
        long long offset = skipBytes;
        while (static_cast<long long>(data.size()) < want) {
            size_t chunk = static_cast<size_t>(std::min<long long>(sizeof buffer, want - static_cast<long long>(data.size())));
            // pread takes its offset with each call, so it advances with what was really read; a
            // short read just leads to another round, and 0 marks the end of the file.
            ssize_t n = pread(fd, buffer, chunk, offset);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            data.append(buffer, static_cast<size_t>(n));
            offset += n;
        }
        close(fd);
    }
    if (out.empty()) {
        io.out += data;
    } else {
        std::string host = BoardPath(out);
        if (Outside(out, host, true, io, "dd")) return 1;
        // A device node is a block device: never made or cut, and a write past its end fails.
        bool device = board::NormalizeAbsolute(out).compare(0, 5, "/dev/") == 0;
        int flags = O_WRONLY | O_CLOEXEC;
        // An ordinary file is created when missing and emptied unless conv=notrunc is given.
        // Changing bytes inside an existing file therefore needs notrunc.
        if (!device) flags |= O_CREAT | (conv.find("notrunc") == std::string::npos ? O_TRUNC : 0);
        int fd = open(host.c_str(), flags, 0644);
        struct stat node;
        // The size of the node's file is the size of the device. With 4096 bytes, a write of 200
        // at offset 4000 would end at 4200 and is refused before any byte is written.
        if (fd >= 0 && device && fstat(fd, &node) == 0 &&
            seekBytes + static_cast<long long>(data.size()) > static_cast<long long>(node.st_size)) {
            errno = ENOSPC;
            io.err += "dd: error writing '" + out + "': " + strerror(errno) + "\n";
            io.notes.push_back("no space on " + out + " for " + std::to_string(data.size()) + " bytes");
            close(fd);
            return 1;
        }
        if (fd < 0 || pwrite(fd, data.data(), data.size(), seekBytes) != static_cast<ssize_t>(data.size())) {
            io.err += "dd: failed to write '" + out + "': " + strerror(errno) + "\n";
            if (fd >= 0) close(fd);
            return 1;
        }
        close(fd);
    }
    // 1300 bytes with ibs=512 are 2 full records and 1 partial one, shown as "2+1".
    long long full = static_cast<long long>(data.size()) / ibs, part = static_cast<long long>(data.size()) % ibs ? 1 : 0;
    // The summary goes to io.err because without of= the copied data itself is in io.out.
    io.err += std::to_string(full) + "+" + std::to_string(part) + " records in\n" + std::to_string(full) + "+" +
              std::to_string(part) + " records out\n" + std::to_string(data.size()) + " bytes copied\n";
    io.notes.push_back("copied " + std::to_string(data.size()) + " bytes from " + (in.empty() ? "input" : in) +
                       (skipBytes ? " at " + std::to_string(skipBytes) : "") + " to " + (out.empty() ? "output" : out));
    return 0;
}

// aplay [options] FILE: succeeds when the file exists; nothing is heard.
int Aplay(const Args& args, ShellIo& io)
{
    // These letters take the next word as their value, which must not pass for the file; of the
    // remaining words the last one wins.
    static const std::string withValue = "tDcfrdF";
    std::string file;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() == 2 && a[0] == '-' && withValue.find(a[1]) != std::string::npos) ++i;
        else if (a[0] != '-') file = a;
    }
    if (file.empty()) {
        io.err += "aplay: no file given\n";
        return 1;
    }
    std::string host = BoardPath(file);
    if (!BoardHostInside(host, true) || access(host.c_str(), R_OK) != 0) {
        io.err += "aplay: " + file + ": No such file or directory\n";
        io.notes.push_back("no sound file " + file);
        return 1;
    }
    io.notes.push_back("played " + file);
    return 0;
}

// Changes no mixer: the note with the arguments is the only effect.
int Amixer(const Args& args, ShellIo& io)
{
    io.notes.push_back("mixer: " + Join(args, 1));
    return 0;
}

// Accepts the device as "-F DEV", "-FDEV" or "--file=DEV" and fails when that port is missing on
// the board. The settings are only noted, not applied.
int Stty(const Args& args, ShellIo& io)
{
    std::string device;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-F" && i + 1 < args.size()) device = args[++i];
        else if (args[i].compare(0, 2, "-F") == 0 && args[i].size() > 2) device = args[i].substr(2);
        else if (args[i].compare(0, 7, "--file=") == 0) device = args[i].substr(7);
    }
    if (!device.empty() && !Exists(BoardPath(device))) {
        io.err += "stty: " + device + ": No such file or directory\n";
        io.notes.push_back("no serial port " + device);
        return 1;
    }
    io.notes.push_back("serial settings " + Join(args, 1));
    return 0;
}

// Has no return statement because BoardReboot ends the process; the command line becomes the
// reason, and nothing after this command runs.
int Reboot(const Args& args, ShellIo&)
{
    BoardReboot(Join(args, 0).c_str());
}

int Sync(const Args&, ShellIo&)
{
    return 0;
}

int StartupScript(const Args& args, ShellIo& io)
{
    io.notes.push_back("start-up script " + Join(args, 1) + ": nothing to restart on the simulated board");
    return 0;
}

// Names are compared exactly, without a folder. A new command needs its handler above and a row
// here; two names may share a handler, as mkfs.fat and mkfs.vfat do.
const struct {
    const char* word;
    board::ShellHandler handler;
} kHandlers[] = {
    {"echo", Echo},         {"cat", Cat},       {"rm", Rm},
    {"mv", Mv},             {"mkdir", Mkdir},   {"find", Find},
    {"head", Head},         {"tail", Tail},     {"grep", Grep},
    {"awk", Awk},           {"ps", Ps},         {"dmesg", Dmesg},
    {"mkfs.fat", MkfsFat},  {"mkfs.vfat", MkfsFat}, {"mount", Mount},
    {"mount.exfat", MountExfat}, {"umount", Umount}, {"fuser", Fuser},
    {"dd", Dd},             {"aplay", Aplay},   {"amixer", Amixer},
    {"stty", Stty},         {"reboot", Reboot}, {"sync", Sync},
};

}  // namespace

namespace board {

// Returns the handler for a command word, or null when the board does not know it. A bare name is
// looked up directly; a path must lie in one of the four program folders, so "/usr/bin/aplay"
// becomes "aplay", while "./aplay" or "/tmp/aplay" gives null.
ShellHandler FindShellHandler(const std::string& word)
{
    // Tested first because its folder is not among those accepted below.
    if (word == "/etc/init.d/S01app") return StartupScript;
    std::string name = word;
    size_t slash = word.rfind('/');
    if (slash != std::string::npos) {
        // For a word such as "/rm" the part before the slash is empty, so the root folder is named
        // explicitly; it is then refused like other folders.
        std::string dir = slash == 0 ? "/" : word.substr(0, slash);
        if (dir != "/bin" && dir != "/sbin" && dir != "/usr/bin" && dir != "/usr/sbin") return nullptr;
        name = word.substr(slash + 1);
    }
    for (const auto& h : kHandlers)
        if (name == h.word) return h.handler;
    return nullptr;
}

}  // namespace board
