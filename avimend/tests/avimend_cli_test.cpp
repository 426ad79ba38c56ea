// The command line: its forms, the completeness test on every kind of path,
// test mode, backup, the junk switch, files that are no recording, and board paths.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include "avimend_test_util.h"
#include "corpus.h"

namespace {

// Runs avimend as a separate program on recordings made in a temporary folder and judges it from
// outside: by exit status, printed text and the bytes left on disk. A test takes its input from
// Complete for a closed recording, from Cut for an interrupted one, or writes raw bytes itself. It
// keeps a copy of the bytes, runs the tool and compares. Status 0 covers both a good file and a
// finished repair, so the tests tell these apart by the printed line and by whether the bytes
// changed. Tests that check playability also pass the result to ffprobe and ffmpeg.
class CliTest : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps gtest from running the test body, so the bodies can count on an
    // encoder being there.
    void SetUp() override
    {
        std::string why;
        if (!CorpusEncoderAvailable(&why)) GTEST_SKIP() << "SKIPPED LOUDLY: no H.264 encoder for the corpus: " << why;
    }
    void RequireJudge()
    {
        if (FfprobePath().empty() || FfmpegPath().empty())
            GTEST_SKIP() << "SKIPPED LOUDLY: ffprobe/ffmpeg not installed (Debian package ffmpeg); they judge the repairs";
    }
    // A recording closed normally by the generator program; its trailer names trailerPath.
    void Complete(const std::string& hostPath, const std::string& trailerPath, std::vector<std::string> extra = {})
    {
        // The trailer path is passed separately from the place the file is written, because
        // several tests need the two to differ. The helper returns void because ASSERT_EQ leaves
        // it with a plain return.
        std::vector<std::string> argv = {ProgramPath("avi_corpus"), "-o", hostPath, "--trailer-path", trailerPath};
        argv.insert(argv.end(), extra.begin(), extra.end());
        RunResult run = RunProgram(argv);
        ASSERT_EQ(run.status, 0) << run.output;
    }
    // A recording a power cut left open, with stale bytes behind.
    void Cut(const std::string& hostPath, std::vector<std::string> extra = {})
    {
        // Audio is on in every recording made here, so callers may ask the judge to check sound
        // and may expect a second stream header. Extra arguments go last, after the fixed ones.
        std::vector<std::string> argv = {ProgramPath("avi_corpus"), "-o", hostPath, "--audio", "--cut-fraction", "0.6",
                                         "--stale", "3000"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        RunResult run = RunProgram(argv);
        ASSERT_EQ(run.status, 0) << run.output;
    }
    // The directory is what relative file arguments are resolved against; the environment entries
    // are how the board test passes its root.
    RunOptions In(const std::string& directory, std::vector<std::string> environment = {})
    {
        RunOptions options;
        options.directory = directory;
        options.environment = environment;
        return options;
    }
    // gtest builds a new fixture object for every test, so files made by one test are not seen
    // through this member by another.
    TempDir dir;
};

// Returns the offset and not a bool, because callers need more than presence: 0 means the output
// begins with the text, two offsets compared give the order of lines, and npos means it is
// missing.
size_t Find(const std::string& output, const std::string& line)
{
    return output.find(line);
}

TEST_F(CliTest, ACompleteFileIsLeftByteForByte)
{
    ASSERT_EQ(mkdir(dir.File("deep").c_str(), 0755), 0);
    std::string deep = dir.File("deep");
    // mkdir makes one level at a time, so the path grows folder by folder. Each step adds 61
    // characters: a start of 30 goes 91, 152, 213, 274, 335 and stops. Each single name stays at
    // 60, well within what a file system allows for one component.
    while (deep.size() < 300) {
        deep += "/" + std::string(60, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    const struct {
        const char* name;
        std::string file;        // relative to the folder
        std::string trailer;     // the path the trailer names
        std::string argument;    // the path given to the tool ("" = folder + file)
        std::vector<std::string> streams;
    } rows[] = {
        {"one camera", "a.avi", "", "", {}},
        {"two cameras, audio, user data", "b.avi", "", "", {"--cameras", "2", "--audio", "--userdata"}},
        {"closed as tmp, renamed to avi", "c.avi", dir.File("c.tmp"), "", {}},
        {"relative path", "d.avi", "d.avi", "d.avi", {}},
        {"name shorter than four characters", "e", "e", "e", {}},
        {"copied to a backslash path", "copies\\20240101-120000_N.avi", "/mnt/mmc/Normal/20240101-120000_N.avi",
         "copies\\20240101-120000_N.avi", {}},
        {"path longer than the trailer holds", deep.substr(dir.Path().size() + 1) + "/f.avi", "", "", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // host is where the test itself reads and writes; argument is what the tool is told. Both
        // must lead to the same file, which for a relative argument holds because the run starts
        // in the temporary folder.
        std::string host = dir.File(row.file);
        std::string argument = row.argument.empty() ? host : row.argument;
        // An empty trailer column means the trailer names exactly the argument given to the tool.
        // The rows that fill it with something else check differences that must still count as
        // complete: a tmp ending that became avi, and another folder before the same last name. To
        // Linux the backslash is an ordinary character in one file name.
        Complete(host, row.trailer.empty() ? argument : row.trailer, row.streams);
        std::vector<uint8_t> before = ReadBytes(host);
        RunResult run = RunAvimend({argument}, In(dir.Path()));
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(Find(run.output, "This is a good file\n"), std::string::npos) << run.output;
        // A repair also ends with status 0, so the missing repair line and the unchanged bytes are
        // what prove that the file was only looked at.
        EXPECT_EQ(Find(run.output, "recovery done"), std::string::npos) << run.output;
        EXPECT_TRUE(ReadBytes(host) == before) << "a complete file was changed";
    }
    // The judge is asked for after the loop, so the checks of the tool itself have already run
    // whatever is installed.
    RequireJudge();
    EXPECT_EQ(OutsideJudgeErrors(dir.File("b.avi"), true), "");
}

TEST_F(CliTest, AfterARepairEveryKindOfPathIsFoundGood)
{
    std::string deep = dir.Path();
    // Each step adds 51 characters until the folder has at least 300; the file name adds 22 more
    // with its slash. The full path is therefore well past the 255 characters a trailer can name,
    // and the second run has to accept a shortened one.
    while (deep.size() < 300) {
        deep += "/" + std::string(50, 'p');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    // The substr in the last row takes off the temporary folder and its slash, since dir.File puts
    // them in front again.
    const struct {
        const char* name;
        std::string file;
        std::string argument;
    } rows[] = {
        {"absolute", "a.avi", ""},
        {"relative", "b.avi", "b.avi"},
        {"three characters", "c.x", "c.x"},
        {"two characters", "ab", "ab"},
        {"backslash only", "sub\\d.avi", "sub\\d.avi"},
        {"longer than 255 characters", deep.substr(dir.Path().size() + 1) + "/20240101-120000_N.tmp", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string host = dir.File(row.file);
        std::string argument = row.argument.empty() ? host : row.argument;
        Cut(host);
        RunResult run = RunAvimend({argument}, In(dir.Path()));
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_NE(Find(run.output, "recovery done\n"), std::string::npos) << run.output;
        std::vector<uint8_t> repaired = ReadBytes(host);
        // The same argument is used again on purpose: the first run wrote a trailer for this
        // spelling of the path, and the completeness test must recognise what the repair wrote.
        RunResult again = RunAvimend({argument}, In(dir.Path()));
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_NE(Find(again.output, "This is a good file\n"), std::string::npos)
            << "judged broken on every run, losing a frame each time:\n" << again.output;
        EXPECT_TRUE(ReadBytes(host) == repaired);
    }
}

TEST_F(CliTest, AMovedFileIsRebuiltUnderItsNewName)
{
    RequireJudge();
    std::string file = dir.File("moved.avi");
    Complete(file, dir.File("original.avi"));
    RunResult run = RunAvimend({file});
    EXPECT_EQ(run.status, 0) << run.output;
    // The path in the message is not the one passed to the generator: its first three characters
    // give way to the card folder. For example /tmp/t/original.avi loses "/tm" and is shown as
    // /mnt/mmc/p/t/original.avi. The name after f( is the argument unchanged.
    EXPECT_NE(Find(run.output, "file name is not same. is a broken file. in(/mnt/mmc/" + dir.File("original.avi").substr(3) +
                                   ") f(" + file + ")\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(Find(run.output, "recovery done\n"), std::string::npos);
    EXPECT_EQ(OutsideJudgeErrors(file, false), "");
    EXPECT_EQ(RunAvimend({file}).status, 0);
}

TEST_F(CliTest, UsageFormsExitZeroAndTouchNothing)
{
    std::string file = dir.File("cut.avi");
    Cut(file);
    std::vector<uint8_t> before = ReadBytes(file);
    // No arguments, an unknown switch, a capital letter in place of -b, and too many arguments.
    // The file named in them is a broken one, so a run that took a form as valid would change it.
    const std::vector<std::vector<std::string>> forms = {
        {},
        {"-x", "0", file},
        {"-B", "backup.avi", file},
        {file, "1", "2", "3"},
    };
    for (const auto& form : forms) {
        RunResult run = RunAvimend(form);
        EXPECT_EQ(run.status, 0) << run.output;
        // Offset 0 means the usage text is the first thing printed. The text between the
        // parentheses is left out of both searches because it depends on the build.
        EXPECT_EQ(Find(run.output, "avimend (AVI FileFormat Recovery). build ("), 0u) << run.output;
        EXPECT_NE(Find(run.output, ")\n  Support backup and test mode\nUsage: \n  Normal : avimend <filename>\n"
                                   "  Test : avimend <filename> 1\n  Backup : avimend -b <backup> <filename>\n"),
                  std::string::npos)
            << run.output;
        // A real run names its input on such a line; without it the command line was turned down
        // before a file was taken up.
        EXPECT_EQ(Find(run.output, "input :"), std::string::npos);
    }
    EXPECT_TRUE(ReadBytes(file) == before);
}

TEST_F(CliTest, TestModeReportsAndChangesNothing)
{
    std::string bad = dir.File("bad.avi");
    Cut(bad);
    std::vector<uint8_t> before = ReadBytes(bad);
    RunResult run = RunAvimend({bad, "1"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(Find(run.output, "Test mode. This is a bad file\n"), std::string::npos) << run.output;
    EXPECT_TRUE(ReadBytes(bad) == before);

    // A number that reads as 0 is the normal form: the file is repaired.
    run = RunAvimend({bad, "0"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(Find(run.output, "recovery done\n"), std::string::npos) << run.output;
    // The order matters: the run before has repaired the file, so the same name that gave status 1
    // in test mode now gives 0.
    run = RunAvimend({bad, "7"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(Find(run.output, "This is a good file\n"), std::string::npos) << run.output;

    // A good file that may only be read is still good.
    std::string good = dir.File("readonly.avi");
    Complete(good, good);
    ASSERT_EQ(chmod(good.c_str(), 0444), 0);
    // The other user has to pass through the temporary folder to reach the file; without this the
    // probe could not read it and the rest would be skipped.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    RunOptions options;
    if (geteuid() == 0) options.uid = 65534;   // root may write anything; check as nobody
    // The probe runs with the same options as the tool, so it sees the file with the same rights.
    // It prints the word only when the file can be read and cannot be written; anything else means
    // the setup does not hold here and the checks below would prove nothing.
    RunResult probe = RunProgram({"sh", "-c", "test -r '" + good + "' && test ! -w '" + good + "' && echo readonly"}, options);
    if (probe.status != 0 || probe.output != "readonly\n")
        GTEST_SKIP() << "SKIPPED LOUDLY: cannot give the tool a readable, read-only file here (" << probe.output << ")";
    run = RunAvimend({good, "1"}, options);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(Find(run.output, "This is a good file\n"), std::string::npos) << run.output;
    // Test mode accepted this file a moment ago. The normal form opens for reading and writing
    // before it judges the file, so it fails even though there is nothing to repair.
    run = RunAvimend({good}, options);
    EXPECT_EQ(run.status, 1) << "repairing needs write access:\n" << run.output;
    EXPECT_NE(Find(run.output, "Could not open " + good + " for input/output (errno 13: Permission denied)\n"),
              std::string::npos)
        << run.output;
}

TEST_F(CliTest, BackupIsAByteIdenticalCopy)
{
    RequireJudge();
    std::string file = dir.File("cut.avi");
    std::string backup = dir.File("backup.avi");
    Cut(file);
    std::vector<uint8_t> before = ReadBytes(file);
    RunResult run = RunAvimend({"-b", backup, file});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(Find(run.output, "recovery done\n"), std::string::npos) << run.output;
    EXPECT_TRUE(ReadBytes(backup) == before) << "the backup is the file as it was";
    // Without this the comparison above could pass on a run that changed nothing; together they
    // show that the copy was taken before the repair.
    EXPECT_FALSE(ReadBytes(file) == before);
    EXPECT_EQ(OutsideJudgeErrors(file, true), "");

    // Copies that cannot be made end the run before the file changes.
    std::string other = dir.File("other.avi");
    Cut(other);
    std::vector<uint8_t> untouched = ReadBytes(other);
    // Copying a file onto itself could destroy the only recording. The second spelling is there
    // because comparing the two path strings would not notice that they are one file.
    const std::vector<std::string> destinations = {
        other,                                   // the same path
        dir.Path() + "/./other.avi",            // the same file spelt another way
        dir.File("missing/backup.avi"),          // a folder that is not there
    };
    for (const std::string& destination : destinations) {
        run = RunAvimend({"-b", destination, other});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(Find(run.output, "Could not copy from " + other + " to " + destination + "\n"), std::string::npos)
            << run.output;
        EXPECT_TRUE(ReadBytes(other) == untouched) << destination;
    }
}

TEST_F(CliTest, WithoutJunkFillTheFileEndsAtTheRebuiltEnd)
{
    RequireJudge();
    std::string file = dir.File("cut.avi");
    Cut(file);
    uint64_t before = ReadBytes(file).size();
    RunResult run = RunAvimend({"-j", "0", file});
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<uint8_t> after = ReadBytes(file);
    AviFacts facts;
    ASSERT_EQ(ReadAviFacts(after, &facts), "");
    // The RIFF size does not count its own eight-byte header: a size of 1000 means a file of 1008
    // bytes. The ull keeps the sum in 64 bits.
    EXPECT_EQ(after.size(), facts.riffSize + 8ull);
    // The rebuild adds an index of 8 bytes plus 16 for each kept chunk, and a trailer. With 100
    // chunks that index is 1608 bytes, so the 3000 stale bytes and the dropped chunk are meant to
    // outweigh what is added.
    EXPECT_LT(after.size(), before);
    EXPECT_TRUE(facts.hasTrailer);
    // The lines keep their order.
    std::string truncate = "recovery truncate. path:" + file + " size:" + std::to_string(after.size()) + " ret:0\n";
    size_t first = Find(run.output, "Do not fill junk on eos\n");
    size_t done = Find(run.output, "recovery done\n");
    size_t fsync = Find(run.output, "fsync done. recovery finished.\n");
    size_t cut = Find(run.output, truncate);
    EXPECT_EQ(first, 0u) << run.output;
    // npos is the largest size_t, so a missing truncate line would satisfy the last order check
    // below. Once this one is known to be present, the two comparisons also prove that the other
    // lines were printed.
    ASSERT_NE(cut, std::string::npos) << run.output;
    EXPECT_LT(done, fsync);
    EXPECT_LT(fsync, cut);
    EXPECT_EQ(OutsideJudgeErrors(file, true), "");
    EXPECT_EQ(RunAvimend({"-j", "0", file}).status, 0);
    EXPECT_EQ(ReadBytes(file), after);
}

TEST_F(CliTest, FilesThatAreNoRecordingExitOne)
{
    std::vector<uint8_t> garbage(4096);
    // A fixed seed gives the same bytes in every run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits by definition, and the top byte is taken because the low bits of
    // such a generator repeat after short periods.
    uint32_t state = 12345;
    for (uint8_t& byte : garbage) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    std::vector<uint8_t> riffGarbage = garbage;
    const uint8_t riffHeader[12] = {'R', 'I', 'F', 'F', 0xF4, 0x0F, 0, 0, 'A', 'V', 'I', ' '};
    // With a valid start the garbage gets past the RIFF and AVI checks and has to be turned down
    // later, while parsing its contents.
    std::copy(riffHeader, riffHeader + 12, riffGarbage.begin());
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> lines;
    } rows[] = {
        {"empty", {}, {"[parse_riff:", "] read_chars failed pos(0)\n"}},
        {"six bytes", {'R', 'I', 'F', 'F', 1, 0}, {"] read_long failed pos("}},
        {"twelve bytes", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '},
         {"This is a AVI file.\n", "Could not seek to offset(-316)\n", "invalid movi parsing data\n"}},
        {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, {"Not a RIFF file.\n"}},
        {"not AVI", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, {"Not an AVI file.\n"}},
        {"garbage", garbage, {"Not a RIFF file.\n"}},
        {"RIFF AVI and garbage", riffGarbage, {"invalid movi parsing data\n"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string file = dir.File("input.avi");
        ASSERT_TRUE(WriteBytes(file, row.bytes));
        RunResult run = RunAvimend({file});
        // A status alone would not show a crash clearly; bad input must end in an orderly exit and
        // not in a signal.
        EXPECT_EQ(run.signal, 0) << run.output;
        EXPECT_EQ(run.status, 1) << run.output;
        // The pieces are searched one by one, so text that may vary between them, such as what
        // follows "[parse_riff:", need not be known. Their order is not checked.
        for (const std::string& line : row.lines) EXPECT_NE(Find(run.output, line), std::string::npos) << run.output;
        // The fsync line is printed after a failure too, so on its own it is no sign of a repair.
        // The two lines are matched as one string and must follow each other directly, colour
        // codes included.
        EXPECT_NE(Find(run.output, "fsync done. recovery finished.\n\033[33mRECOVERY FAILED\033[0m\n"), std::string::npos)
            << run.output;
        EXPECT_TRUE(ReadBytes(file) == row.bytes);
    }

    RunResult run = RunAvimend({dir.File("missing.avi")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(Find(run.output, "Could not open " + dir.File("missing.avi") +
                                   " for input/output (errno 2: No such file or directory)\n"),
              std::string::npos)
        << run.output;
    run = RunAvimend({dir.Path()});
    EXPECT_EQ(run.status, 1) << "a folder is no recording: " << run.output;
}

// Only a regular file is opened, never through a symbolic link, in every
// form of the command line: the run ends at once with status 1, and neither
// the named thing nor what a link points at is touched.
TEST_F(CliTest, AnythingButARegularFileIsRefusedWithoutWaiting)
{
    std::string outside = dir.File("outside.avi");
    Cut(outside);
    std::vector<uint8_t> original = ReadBytes(outside);
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
    // does here. A tool that opened it plainly would hang.
    ASSERT_EQ(mkfifo(dir.File("fifo.avi").c_str(), 0644), 0);
    ASSERT_EQ(symlink(outside.c_str(), dir.File("link.avi").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("folder").c_str(), dir.File("folder-link.avi").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("gone.avi").c_str(), dir.File("dangling.avi").c_str()), 0);
    // On Linux errno 40 is ELOOP, which an open that refuses links reports. The dangling link
    // expects it as well, not errno 2, which shows that the link itself was refused and its target
    // was not looked up.
    const struct {
        const char* name;
        std::string path;
        const char* why;
    } things[] = {
        {"FIFO", dir.File("fifo.avi"), "(not a regular file)"},
        {"link to a recording", dir.File("link.avi"), "(errno 40: "},
        {"link to a folder", dir.File("folder-link.avi"), "(errno 40: "},
        {"dangling link", dir.File("dangling.avi"), "(errno 40: "},
        {"folder", dir.File("folder"), "Could not open"},
        {"character device", "/dev/null", "(not a regular file)"},
    };
    RunOptions quick;
    quick.timeoutSeconds = 10;
    for (const auto& thing : things) {
        // The refusal must not depend on the form. The trace gives only the number of arguments,
        // so the -j and -b forms both appear as 3.
        for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
                 {thing.path}, {thing.path, "1"}, {"-j", "0", thing.path}, {"-b", dir.File("backup.avi"), thing.path}}) {
            SCOPED_TRACE(std::string(thing.name) + " with " + std::to_string(form.size()) + " arguments");
            RunResult run = RunAvimend(form, quick);
            EXPECT_NE(run.signal, SIGALRM) << "the tool waited on it";
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(Find(run.output, thing.why), std::string::npos) << run.output;
            EXPECT_EQ(Find(run.output, "This is a AVI file."), std::string::npos) << run.output;
            // The name must stay unused in this test, since its absence shows that the recording
            // was refused before a copy was started.
            EXPECT_EQ(access(dir.File("backup.avi").c_str(), F_OK), -1) << "a backup was made";
        }
    }
    EXPECT_TRUE(ReadBytes(outside) == original) << "the file behind the link was changed";
    // readlink does not end its result with a zero. The array starts zeroed and the call may fill
    // all but the last byte, so the text is terminated whatever its length.
    char target[256] = {0};
    ASSERT_GT(readlink(dir.File("link.avi").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), outside) << "the link was replaced";

    // A backup is never written through a link either.
    std::string good = dir.File("good.avi");
    // The source has to be an ordinary recording that the tool would accept, so that the refusal
    // can only come from the destination. The link leads to an existing file whose bytes are
    // known, which would show any write through it.
    Cut(good);
    ASSERT_EQ(symlink(outside.c_str(), dir.File("backup-link.avi").c_str()), 0);
    RunResult run = RunAvimend({"-b", dir.File("backup-link.avi"), good}, quick);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(Find(run.output, "Could not copy from"), std::string::npos) << run.output;
    EXPECT_TRUE(ReadBytes(outside) == original) << "the backup went through the link";
}

// A main or stream header that does not fit its list cannot be made readable
// by new counters: the tool refuses it and leaves the file as it was. Whatever
// it calls repaired, ffprobe and ffmpeg read without an error.
TEST_F(CliTest, HeadersThatDoNotFitTheirListAreRefusedAndEveryRepairIsReadable)
{
    RequireJudge();
    std::string source = dir.File("source.avi");
    Cut(source);
    std::vector<uint8_t> cut = ReadBytes(source);
    AviFacts facts;
    ASSERT_EQ(ReadAviFacts(cut, &facts), "");
    // The rows subtract 4 from this offset, and a sizeField of 0 means no change, so a header that
    // was not found must stop the test here.
    ASSERT_NE(facts.avih, 0u);
    ASSERT_GE(facts.strh.size(), 2u) << "video and audio";
    // The offsets point at a header's data, with its size field in the four bytes before. If the
    // video strh data starts at 200, its size is at 196. Its 56 bytes end at 256, where the next
    // chunk begins with a four-byte name, so the size of the stream format is at 260.
    const struct {
        const char* name;
        uint64_t sizeField;   // 0: the file as cut
        uint32_t size;
        int status;
        const char* line;
    } rows[] = {
        {"as cut", 0, 0, 0, "recovery done"},
        {"main header past its list", facts.avih - 4, 4000, 1, "avih of 4000 bytes does not fit its list"},
        {"main header of no bytes", facts.avih - 4, 0, 1, "avih of 0 bytes does not fit its list"},
        {"video stream header past its list", facts.strh[0] - 4, 200, 1, "strh of 200 bytes does not fit its list"},
        {"audio stream header past its list", facts.strh[1] - 4, 90, 1, "strh of 90 bytes does not fit its list"},
        {"stream header too short", facts.strh[0] - 4, 20, 1, "strh of 20 bytes does not fit its list"},
        // A stream format past its list is read by the outside judge: repaired.
        {"video stream format past its list", facts.strh[0] + 56 + 4, 60, 0, "recovery done"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh copy of the cut recording, so one damaged size field is the
        // only difference from the row that is repaired.
        std::vector<uint8_t> bytes = cut;
        if (row.sizeField) RiffPutLe32(bytes.data() + row.sizeField, row.size);
        std::string file = dir.File("input.avi");
        ASSERT_TRUE(WriteBytes(file, bytes));
        RunResult run = RunAvimend({file});
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_NE(Find(run.output, row.line), std::string::npos) << run.output;
        if (run.status == 0) {
            EXPECT_EQ(OutsideJudgeErrors(file, true), "");
        } else {
            EXPECT_NE(Find(run.output, "RECOVERY FAILED"), std::string::npos) << run.output;
            EXPECT_TRUE(ReadBytes(file) == bytes) << "a refused file was changed";
        }
    }
}

TEST_F(CliTest, OnTheBoardTheCardPathIsMappedOnlyToOpenTheFile)
{
    RequireJudge();
    std::string board = dir.File("board");
    std::string folder = board + "/mnt/mmc/Normal";
    ASSERT_EQ(RunProgram({"mkdir", "-p", folder}).status, 0);
    std::string longFolder = "/mnt/mmc/Normal";
    // longFolder is the path on the card; the folders are made below the board root. It starts at
    // 15 characters and grows by 41 to 302, so the long file name comes to 324 characters and the
    // short one to 37.
    while (longFolder.size() < 280) {
        longFolder += "/" + std::string(40, 'n');
        ASSERT_EQ(mkdir((board + longFolder).c_str(), 0755), 0);
    }
    const std::string names[] = {"/mnt/mmc/Normal/20240101-120000_N.tmp", longFolder + "/20240101-120000_N.tmp"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        Cut(board + name);
        RunOptions onBoard = In("", {"KD_BOARD_ROOT=" + board});
        RunResult run = RunAvimend({"-j", "0", name}, onBoard);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(Find(run.output, "input : " + name + "\n"), std::string::npos) << run.output;
        std::vector<uint8_t> repaired = ReadBytes(board + name);
        AviFacts facts;
        ASSERT_EQ(ReadAviFacts(repaired, &facts), "");
        ASSERT_TRUE(facts.hasTrailer);
        // The short name fits and is kept whole. The long one is cut at 255, inside its folder
        // part of 302 characters, so its trailer does not hold the file name at all and the check
        // after the rename must still find the file good.
        EXPECT_EQ(facts.trailer.path, name.substr(0, 255)) << "the trailer names the card path, not the host's";
        EXPECT_EQ(OutsideJudgeErrors(board + name, true), "");

        // The recorder gives it the final name; it is then complete.
        std::string final = name.substr(0, name.size() - 3) + "avi";
        // The rename is done on the host path, while the tool is then given the new card path. The
        // trailer still holds the tmp name where it fits.
        ASSERT_EQ(rename((board + name).c_str(), (board + final).c_str()), 0);
        run = RunAvimend({final}, onBoard);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(Find(run.output, "This is a good file\n"), std::string::npos) << run.output;
        EXPECT_TRUE(ReadBytes(board + final) == repaired);
        run = RunAvimend({final, "1"}, onBoard);
        EXPECT_EQ(run.status, 0) << run.output;
    }
}

}  // namespace
