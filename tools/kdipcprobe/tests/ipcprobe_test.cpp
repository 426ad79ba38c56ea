// kdipcprobe on a fresh simulated board, driven through its standard input;
// what it sends is read back from the queue as raw records.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "ipc_message.h"
#include "ipc_service.h"
#include "test_main.h"

namespace {

// The path as the console sees and prints it; board.Path() turns it into the file's place on the
// host.
const char* const kFile = "/mnt/mmc/.CONFIG/ipc_test.xml";
const char* const kPrompt = "input (help,h)(exit: quit,q): ";
const char* const kUsage =
    "\n================ Usage ================\n"
    "print msg list(list, l)\n"
    "ex) input (help,h)(exit: quit,q): list\n"
    "send msg(list index)\n"
    "ex) input (help,h)(exit: quit,q): 2\n\n";

// One record as it lies on the queue.
struct Record {
    // The long in front is the System V message type and is not part of `length`, which counts
    // only the bytes behind it.
    long type = 0;
    ssize_t length = 0;
    int32_t id = 0;
    int32_t size = 0;
    std::vector<unsigned char> payload;   // the `size` bytes
    bool zeroBehind = true;               // the data bytes behind `size` are 0
};

// Takes the waiting records off the queue in the order they arrived, so a second call returns only
// what was sent since. A queue that does not exist gives an empty list.
std::vector<Record> DrainQueue()
{
    std::vector<Record> records;
    // Without IPC_CREAT, so that looking at the queue does not make one; several tests check that
    // none exists.
    int queue = msgget(IPC_QUEUE_KEY, 0);
    if (queue < 0) return records;
    // The 64 extra bytes let a record longer than expected arrive whole and show in `length`,
    // where a tight buffer would make msgrcv fail and look like an empty queue.
    struct {
        long type;
        unsigned char body[IPC_MESSAGE_QUEUE_BODY + 64];
    } raw;
    for (;;) {
        // Type 0 takes the oldest record of whatever type, and IPC_NOWAIT turns an empty queue
        // into an error that ends the loop instead of a wait.
        ssize_t n = msgrcv(queue, &raw, sizeof(raw.body), 0, IPC_NOWAIT);
        if (n < 0) break;
        Record r;
        r.type = raw.type;
        r.length = n;
        memcpy(&r.id, raw.body, 4);
        memcpy(&r.size, raw.body + 4, 4);
        // Only the copy used for slicing is limited to 0..IPC_MESSAGE_DATA_MAX, so a bad size
        // cannot read outside `body`; r.size keeps the value as received for the tests to compare.
        int size = r.size < 0 ? 0 : (r.size > IPC_MESSAGE_DATA_MAX ? IPC_MESSAGE_DATA_MAX : r.size);
        r.payload.assign(raw.body + 8, raw.body + 8 + size);
        // The data starts behind two 4-byte fields. With size 4 the payload is bytes 8 to 11, and
        // bytes 12 up to the received length have to be 0.
        for (ssize_t i = 8 + size; i < n; i++)
            if (raw.body[i] != 0) r.zeroBehind = false;
        records.push_back(r);
    }
    return records;
}

// Makes payloads readable in a failed comparison: {0x01, 0x02} becomes "01 02". The 4-byte buffer
// is just enough for the blank, two digits and the terminator.
std::string Hex(const std::vector<unsigned char>& bytes)
{
    std::string text;
    char byte[4];
    for (unsigned char b : bytes) {
        snprintf(byte, sizeof(byte), "%s%02x", text.empty() ? "" : " ", b);
        text += byte;
    }
    return text;
}

// Counts matches that do not overlap, as the search goes on behind the last one. `what` must not
// be empty, or the position would never advance.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

// A file of messages: each element as written.
std::string File(const std::vector<std::string>& elements)
{
    std::string text = "<?xml version=\"1.0\"?>\n<root>\n";
    for (const std::string& e : elements) text += "  " + e + "\n";
    return text + "</root>\n";
}

// Each test gets a new fixture and with it a new board. Run() does a whole session, from writing
// the file to the exit, and leaves the two output streams in `out` and `err`; tests that must act
// while the console is alive drive `program` themselves.
class IpcProbe : public ::testing::Test {
protected:
    // A failed assertion or a skip here keeps the test body from running at all, so the tests need
    // no check of their own for the board or the program.
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        if (!board.HasProgram("kdipcprobe")) GTEST_SKIP() << "SKIPPED LOUDLY: kdipcprobe is not built";
    }

    // Runs the console over `file` (none: no file on the card) with all of `input`.
    void Run(const std::string* file, const std::string& input, std::vector<std::string> args = {})
    {
        // Null leaves the card as it is, so a file written by an earlier Run() of the same test is
        // still there.
        if (file != nullptr) {
            ASSERT_TRUE(board.WriteFile(kFile, *file));
        }
        // Replaces the program of an earlier Run(), so the status, output and log belong to the
        // latest run only.
        program = std::make_unique<kdtest::Program>(board, "kdipcprobe", args);
        program->PipeInput();
        program->SeparateOutput();
        ASSERT_TRUE(program->Start()) << program->Error();
        // The result is not checked, because a console that cannot read its file is expected to
        // end without taking input.
        program->Input(input);
        // Closing gives the console an end of input, which ends it even when `input` has no quit.
        program->CloseInput();
        // A fatal assertion in here leaves only Run(), not the calling test, and `out` and `err`
        // then still hold what they held before.
        ASSERT_TRUE(program->Wait(10000)) << program->Log();
        out = program->Output();
        err = program->Log();
    }
    void Run(const std::string& file, const std::string& input) { Run(&file, input); }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::Program> program;
    std::string out;
    std::string err;
};

// An exit status keeps only its low eight bits, so -1 is seen as 255.
TEST_F(IpcProbe, AFileThatCannotBeReadEndsWithStatusMinusOne)
{
    const std::string notFound =
        "can't find file(/mnt/mmc/.CONFIG/ipc_test.xml) or grammatical errors. please check the "
        "file(/mnt/mmc/.CONFIG/ipc_test.xml)";
    const struct {
        const char* name;
        const char* file;   // nullptr: no file
        std::string line;
    } cases[] = {
        {"wrong root", "<messages><MSG_4026/></messages>", "Root is not same!(read(messages) != root)"},
        {"malformed", "<root><MSG_4026></root>", notFound},
        {"empty", "", notFound},
        {"missing", nullptr, notFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = c.file != nullptr ? c.file : "";
        // The case before left an empty file on the card; it has to go, or this case would repeat
        // that one.
        if (c.file == nullptr) std::remove(board.Path(kFile).c_str());
        Run(c.file != nullptr ? &file : nullptr, "0\nq\n");
        EXPECT_EQ(program->ExitStatus(), 255);
        EXPECT_NE(err.find("[ERROR]:[kdipcprobe][ReadXml]["), std::string::npos) << err;
        // The "] " in front and the newline behind pin the message to the whole rest of its log
        // line, so extra text on either side would fail the check.
        EXPECT_NE(err.find("] " + c.line + "\n"), std::string::npos) << err;
        EXPECT_NE(err.find("] ReadXml is failed!\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("end!!"), std::string::npos) << err;
        EXPECT_EQ(out, "") << "no console without a file";
        // A file that cannot be read has to stop the console before it opens or makes the queue.
        EXPECT_TRUE(msgget(IPC_QUEUE_KEY, 0) < 0 && errno == ENOENT) << "the queue was opened";
    }
}

TEST_F(IpcProbe, ListsTheMessagesItCouldReadAndSkipsTheOthers)
{
    // The elements mix names from the catalogue, MSG_ with a number, and names or data that cannot
    // be converted. The number is read by its prefix: 0xFBA is 4026 and 010 is 8. MSG_4026 and
    // MSG_0xFBA therefore share an id, and both are listed.
    Run(File({
            "<IPC_MSG_ID_KDCAPTURE_TIMER><int>1</int></IPC_MSG_ID_KDCAPTURE_TIMER>",
            "<MSG_4026/>",
            "<MSG_0xFBA/>",
            "<MSG_123/>",
            "<IPC_MSG_ID_KDLINK_START/>",
            "<IPC_MSG_ID_KDLINK_EXIT/>",
            "<IPC_MSG_ID_MAX/>",
            "<IPC_MSG_ID_KDSCREEN_APP_CHANGE><int>1</int></IPC_MSG_ID_KDSCREEN_APP_CHANGE>",
            "<MSG_abc/>",
            "<MSG/>",
            "<MSG_4001><int>x</int></MSG_4001>",
            "<MSG_4001><char>1</char><int>one</int></MSG_4001>",
            "<MSG_4001><char>1</char><string/></MSG_4001>",
            "<MSG_8004><string>ab</string><note>x</note><short>1</short></MSG_8004>",
            "<MSG_010><bool>true</bool></MSG_010>",
        }),
        "q\n");
    EXPECT_EQ(program->ExitStatus(), 0) << err;
    // The whole output is compared, so order and numbering count too: a skipped element takes no
    // index, which puts MSG_8004 at 7. Its size 5 is "ab" with its terminator, 3 bytes, plus 2 for
    // the short; the unknown <note> adds nothing.
    EXPECT_EQ(out,
              "\n================ Message List ================\n"
              "[0]IPC_MSG_ID_KDCAPTURE_TIMER(4056), IPC_MSG_TYPE_KDCAPTURE(4000), param size(4)\n"
              "[1]MSG_4026(4026), IPC_MSG_TYPE_KDCAPTURE(4000), param size(0)\n"
              "[2]MSG_0xFBA(4026), IPC_MSG_TYPE_KDCAPTURE(4000), param size(0)\n"
              "[3]MSG_123(123), (-1), param size(0)\n"
              "[4]IPC_MSG_ID_KDLINK_START(9000), IPC_MSG_TYPE_CONNECT(9000), param size(0)\n"
              "[5]IPC_MSG_ID_KDLINK_EXIT(9004), (-1), param size(0)\n"
              "[6]IPC_MSG_ID_MAX(9008), (-1), param size(0)\n"
              "[7]MSG_8004(8004), IPC_MSG_TYPE_STREAMER(8000), param size(5)\n"
              "[8]MSG_010(8), (-1), param size(1)\n"
              "==============================================\n\n" +
                  std::string(kPrompt));
    // The skipped ones, each with its reason, in file order, as error lines.
    const struct {
        // An element that fails gives two lines: the reason, then the notice that it is skipped.
        // The dataCount in a reason is the place of the bad item, 0 for a bad first item and 1
        // when one good item came before it.
        const char* function;
        const char* text;
    } skipped[] = {
        {"ReadXml", "Can't find commandName(IPC_MSG_ID_KDSCREEN_APP_CHANGE)"},   // not offered by name
        {"ReadXml", "Can't convert to command! so it's skipped."},
        {"ReadXml", "Can't find commandName(MSG_abc)"},
        {"ReadXml", "Can't convert to command! so it's skipped."},
        {"ReadXml", "Can't find commandName(MSG)"},
        {"ReadXml", "Can't convert to command! so it's skipped."},
        {"GetIpcData", "Wrond data input!!(dataCount(0)"},
        {"ReadXml", "GetIpcData is failed!! so it's skipped."},
        {"GetIpcData", "Wrond data input!!(dataCount(1)"},
        {"ReadXml", "GetIpcData is failed!! so it's skipped."},
        {"GetIpcData", "Wrond data input!!(dataCount(1)"},
        {"ReadXml", "GetIpcData is failed!! so it's skipped."},
    };
    size_t at = 0;
    for (const auto& line : skipped) {
        // Searching on from the last hit proves the order as well as the presence of the lines.
        at = err.find(std::string("] ") + line.text + "\n", at);
        ASSERT_NE(at, std::string::npos) << line.text << "\n" << err;
        // Goes back to the start of the same line to check its level, program and function. On the
        // very first line rfind gives npos, and adding 1 wraps that to 0.
        size_t start = err.rfind('\n', at) + 1;
        std::string prefix = std::string("[ERROR]:[kdipcprobe][") + line.function + "][";
        EXPECT_EQ(err.compare(start, prefix.size(), prefix), 0) << err.substr(start, at - start);
        // Steps past this hit, so the same text expected again needs a further line of the log.
        at++;
    }
    EXPECT_NE(err.find("[INFO]:[kdipcprobe][main]["), std::string::npos) << err;
    EXPECT_NE(err.find("] start!!\n"), std::string::npos);
    EXPECT_NE(err.find("] end!!\n"), std::string::npos);
}

// The sample a developer copies to the card: every message in it is one the
// console offers by name, so it loads without an error line, all listed.
TEST_F(IpcProbe, TheSampleFileLoadsWithoutAnErrorAndListsEveryMessage)
{
    std::ifstream in(KD_SOURCE_DIR "/tools/kdipcprobe/ipc_test.xml");
    std::stringstream sample;
    sample << in.rdbuf();
    ASSERT_FALSE(sample.str().empty());
    Run(sample.str(), "q\n");
    EXPECT_EQ(program->ExitStatus(), 0) << err;
    EXPECT_EQ(err.find("[ERROR]"), std::string::npos) << err;
    // A message is counted by a newline, exactly two blanks and "<". Deeper items and </root> do
    // not match, and comments are left out. The sample has to keep that layout: a closing tag on
    // its own line at this indent would count as one more message.
    size_t messages = 0;
    for (size_t at = sample.str().find("\n  <"); at != std::string::npos; at = sample.str().find("\n  <", at + 1))
        if (sample.str().compare(at + 3, 4, "<!--") != 0) messages++;
    EXPECT_GT(messages, 0u);
    EXPECT_EQ(Count(out, "param size("), messages) << "one line per message of the file\n" << out;
    // The bracket that closes the index is part of the text, so only list lines count, and an
    // entry named by number would make the totals differ.
    EXPECT_EQ(Count(out, "]IPC_MSG_ID_"), messages) << "each by its catalogue name\n" << out;
}

// Sends one message per case and compares the payload byte for byte, together with the id, the
// size, the fixed record length and the log line.
TEST_F(IpcProbe, EachDataTypeAppendsItsLittleEndianBytes)
{
    // An item of an unknown type, such as <word>, is left out without spoiling the message, and
    // the items around it are packed with no padding. A string keeps its blanks, has its entities
    // decoded and ends with a zero byte.
    const struct {
        const char* items;
        // Integers too wide for their type keep the low bytes: 300 is 0x12c and leaves 2c, 70000
        // is 0x11170 and leaves 70 11. A long takes 4 bytes. A float keeps its IEEE form, but a
        // double goes out as an 8-byte whole number: 2.75 gives 2, -3.5 gives 0, 5000000000.9
        // gives 0x12a05f200, and 1e300 stops at all ff.
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"", {}},
        {"<char>-1</char>", {0xff}},
        {"<char>300</char>", {0x2c}},
        {"<unsigned_char>255</unsigned_char>", {0xff}},
        {"<short>-2</short>", {0xfe, 0xff}},
        {"<short>70000</short>", {0x70, 0x11}},
        {"<unsigned_short>65535</unsigned_short>", {0xff, 0xff}},
        {"<int>1</int>", {0x01, 0x00, 0x00, 0x00}},
        {"<int>-2</int>", {0xfe, 0xff, 0xff, 0xff}},
        {"<unsigned_int>4294967295</unsigned_int>", {0xff, 0xff, 0xff, 0xff}},
        {"<long>-1</long>", {0xff, 0xff, 0xff, 0xff}},
        {"<long_long>-2</long_long>", {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"<long_long>4294967296</long_long>", {0, 0, 0, 0, 1, 0, 0, 0}},
        {"<unsigned_long_long>18446744073709551615</unsigned_long_long>", std::vector<unsigned char>(8, 0xff)},
        {"<bool>true</bool><bool>false</bool><bool>1</bool>", {1, 0, 1}},
        {"<float>1.5</float>", {0x00, 0x00, 0xc0, 0x3f}},
        {"<double>2.75</double>", {2, 0, 0, 0, 0, 0, 0, 0}},
        {"<double>-3.5</double>", std::vector<unsigned char>(8, 0)},
        {"<double>5000000000.9</double>", {0x00, 0xf2, 0x05, 0x2a, 0x01, 0, 0, 0}},
        {"<double>1e300</double>", std::vector<unsigned char>(8, 0xff)},
        {"<string>ab</string>", {0x61, 0x62, 0x00}},
        {"<string> a </string>", {0x20, 0x61, 0x20, 0x00}},
        {"<string>&lt;&amp;&#65;</string>", {0x3c, 0x26, 0x41, 0x00}},
        {"<char>1</char><word>9</word><short>2</short><int>3</int><string>x</string>",
         {0x01, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x78, 0x00}},
    };
    // A new queue holds 20 records: the cases go in batches, the queue read after each.
    const size_t total = sizeof(cases) / sizeof(cases[0]);
    // The 24 cases make a batch of 20 and one of 4. Each round writes a new file and starts a new
    // console, and DrainQueue() leaves the queue empty for the next.
    for (size_t first = 0; first < total; first += 20) {
        size_t count = std::min<size_t>(20, total - first);
        std::vector<std::string> elements;
        std::string input;
        for (size_t i = 0; i < count; i++) {
            // The ids run on across the batches, from 4001 to 4024, and stay in the range that
            // gives type 4000.
            std::string id = std::to_string(4001 + first + i);
            elements.push_back("<MSG_" + id + ">" + cases[first + i].items + "</MSG_" + id + ">");
            // The index is the place within this batch's file. It holds only while every element
            // loads, since a skipped one would move those behind it up.
            input += std::to_string(i) + "\n";
        }
        Run(File(elements), input + "q\n");
        ASSERT_EQ(program->ExitStatus(), 0) << err;
        std::vector<Record> records = DrainQueue();
        ASSERT_EQ(records.size(), count) << err;
        for (size_t i = 0; i < count; i++) {
            const auto& c = cases[first + i];
            SCOPED_TRACE(c.items);
            const Record& r = records[i];
            EXPECT_EQ(r.type, 4000);
            // The record goes out at full length however few data bytes are used; `size` alone
            // tells how many of them count.
            EXPECT_EQ(r.length, IPC_MESSAGE_QUEUE_BODY);
            EXPECT_EQ(r.id, static_cast<int32_t>(4001 + first + i));
            EXPECT_EQ(r.size, static_cast<int32_t>(c.bytes.size()));
            EXPECT_EQ(Hex(r.payload), Hex(c.bytes));
            EXPECT_TRUE(r.zeroBehind);
            std::string send = "] SEND : type(IPC_MSG_TYPE_KDCAPTURE), command(MSG_" + std::to_string(4001 + first + i) +
                               "), param size(" + std::to_string(c.bytes.size()) + ")\n";
            EXPECT_NE(err.find(send), std::string::npos) << send;
        }
    }
}

TEST_F(IpcProbe, TheTimerElementSendsTheRecordersTimerTick)
{
    // Only the name is given, so both the id 4056 and the queue type 4000 have to come from the
    // console's catalogue.
    Run(File({"<IPC_MSG_ID_KDCAPTURE_TIMER><int>1</int></IPC_MSG_ID_KDCAPTURE_TIMER>"}), "0\nq\n");
    std::vector<Record> records = DrainQueue();
    ASSERT_EQ(records.size(), 1u) << err;
    EXPECT_EQ(records[0].type, 4000);
    EXPECT_EQ(records[0].id, 4056);
    EXPECT_EQ(records[0].size, 4);
    EXPECT_EQ(Hex(records[0].payload), "01 00 00 00");
    EXPECT_NE(err.find("[INFO]:[kdipcprobe][ProbeSend]["), std::string::npos) << err;
    EXPECT_NE(err.find("] SEND : type(IPC_MSG_TYPE_KDCAPTURE), command(IPC_MSG_ID_KDCAPTURE_TIMER), param size(4)\n"),
              std::string::npos)
        << err;
}

TEST_F(IpcProbe, AnIndexIsReadInBaseZeroIgnoringWhatFollows)
{
    std::vector<std::string> elements;
    // Ten entries, so that 010 read as octal 8 finds one, while read as decimal 10 it would be
    // outside the list.
    for (int i = 0; i < 10; i++) elements.push_back("<MSG_" + std::to_string(4000 + i) + "/>");
    Run(File(elements), "2abc\n0x3\n010\n  5\n+1\nq\n");
    std::vector<int32_t> ids;
    for (const Record& r : DrainQueue()) ids.push_back(r.id);
    // Each id is 4000 plus the index understood: "2abc" is 2, "0x3" is 3, "010" is 8, "  5" is 5
    // and "+1" is 1.
    EXPECT_EQ(ids, (std::vector<int32_t>{4002, 4003, 4008, 4005, 4001})) << err;
    EXPECT_EQ(Count(out, kUsage), 0u) << out;
}

TEST_F(IpcProbe, InputThatNamesNoEntryPrintsAnErrorAndTheUsageAndSendsNothing)
{
    // Two kinds of error: a number outside 0..2 is reported by its value, and text that gives no
    // int is reported as typed. 0x7fffffff is the largest int and still converts, while
    // 99999999999 does not. " q" shows that a command has to match exactly, although blanks before
    // a number are allowed.
    const struct {
        const char* input;
        const char* error;
    } cases[] = {
        {"-1", "No message at index -1 (the list holds 3)!!"},
        {"3", "No message at index 3 (the list holds 3)!!"},
        {"0x7fffffff", "No message at index 2147483647 (the list holds 3)!!"},
        {"99999999999", "Can't convert to command(your input : 99999999999)!!"},
        {"abc", "Can't convert to command(your input : abc)!!"},
        {" q", "Can't convert to command(your input :  q)!!"},
    };
    std::string input;
    for (const auto& c : cases) input += std::string(c.input) + "\n";
    Run(File({"<MSG_4001/>", "<MSG_4002/>", "<MSG_4003/>"}), input + "q\n");
    // The bad lines all come before the quit, so a normal status also shows that none of them
    // ended the console.
    EXPECT_EQ(program->ExitStatus(), 0);
    for (const auto& c : cases)
        EXPECT_NE(err.find(std::string("] ") + c.error + "\n"), std::string::npos) << c.input << "\n" << err;
    EXPECT_EQ(Count(out, kUsage), sizeof(cases) / sizeof(cases[0])) << out;
    EXPECT_EQ(Count(err, "SEND"), 0u) << err;
    EXPECT_TRUE(DrainQueue().empty());
}

TEST_F(IpcProbe, HelpListEmptyLinesAndTheEndOfInput)
{
    // An empty line has to bring just another prompt, with neither an error nor the usage.
    Run(File({"<MSG_4026/>"}), "h\nl\n\nhelp\nlist\n");   // no quit: the input ends
    EXPECT_EQ(program->ExitStatus(), 0) << err;
    const std::string list =
        "\n================ Message List ================\n"
        "[0]MSG_4026(4026), IPC_MSG_TYPE_KDCAPTURE(4000), param size(0)\n"
        "==============================================\n\n";
    const std::string prompt = kPrompt;
    // In order: the list and prompt at the start, then the answers to h, l, the empty line, help
    // and list, each followed by a prompt. The last newline is printed at the end of input, to
    // close the line of the open prompt.
    EXPECT_EQ(out, list + prompt + kUsage + prompt + list + prompt + prompt + kUsage + prompt + list + prompt + "\n");
    EXPECT_NE(err.find("] end!!\n"), std::string::npos) << err;
    EXPECT_TRUE(DrainQueue().empty());
}

// Ids that give no process type: the queue refuses the record, the console
// says so and goes on.
TEST_F(IpcProbe, AMessageWithoutAProcessTypeIsReportedAndTheConsoleGoesOn)
{
    // Ids outside the known ranges, below zero, or past the last id of a range. Each gives type
    // -1, and msgsnd refuses a type below 1 with EINVAL.
    const char* const names[] = {"MSG_-5", "MSG_123", "MSG_9004", "MSG_10000"};
    std::vector<std::string> elements = {"<MSG_4026/>"};
    std::string input;
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
        elements.push_back(std::string("<") + names[i] + "/>");
        // Entry 0 is the good message, so the odd ones start at 1. Sending entry 0 after each
        // refused one shows that the console and its queue still work, which makes the four
        // records expected below.
        input += std::to_string(i + 1) + "\n0\n";
    }
    Run(File(elements), input + "q\n");
    EXPECT_EQ(program->ExitStatus(), 0);
    std::vector<Record> records = DrainQueue();
    EXPECT_EQ(records.size(), 4u) << "the console ended at a refused send\n" << err;
    for (const Record& r : records) EXPECT_EQ(r.id, 4026);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        size_t at = err.find(std::string("] SEND : type(), command(") + name + "), param size(0)\n");
        ASSERT_NE(at, std::string::npos) << err;
        for (const std::string& line :
             {std::string("] ipc msgsnd errno(Invalid argument)\n"),
              "] ipc msg refused. EINVAL errno(Invalid argument): type(-1), command(" + std::string(name) +
                  ") not sent\n"}) {
            // `at` moves on from the SEND line, so the three lines have to come in this order for
            // each name.
            at = err.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << err;
        }
    }
    // A removed queue gives EINVAL too, so the console has to tell the two apart: a bad type must
    // not be reported as a removed queue, nor end the loop as one does.
    EXPECT_EQ(Count(err, "ipc msg removed"), 0u) << err;
    EXPECT_EQ(Count(err, "ipc msg send error!"), 0u) << err;
    EXPECT_EQ(Count(out, kPrompt), 9u) << "a prompt for each of the eight sends and the quit\n" << out;
}

// A queue removed under the console ends it at the next send.
TEST_F(IpcProbe, AQueueRemovedUnderTheConsoleEndsItAtTheNextSend)
{
    ASSERT_TRUE(board.WriteFile(kFile, File({"<MSG_4026/>"})));
    // Started by hand and not through Run(), because the input has to stay open while the queue is
    // removed between two sends.
    program = std::make_unique<kdtest::Program>(board, "kdipcprobe");
    program->PipeInput();
    program->SeparateOutput();
    ASSERT_TRUE(program->Start()) << program->Error();
    program->Input("0\n");
    // The log line tells that the console has taken the first command before the test touches the
    // queue.
    ASSERT_TRUE(program->WaitForLine("SEND : type\\(IPC_MSG_TYPE_KDCAPTURE\\)", 10000)) << program->Log();
    int queue = msgget(IPC_QUEUE_KEY, 0);
    ASSERT_GE(queue, 0);
    ASSERT_EQ(DrainQueue().size(), 1u);
    ASSERT_EQ(msgctl(queue, IPC_RMID, nullptr), 0);
    // Two more sends are typed, but only the first may be tried: with the one before the removal
    // that makes two SEND lines, and three would mean the loop went on.
    program->Input("0\n0\n");
    program->CloseInput();
    ASSERT_TRUE(program->Wait(10000)) << program->Log();
    err = program->Log();
    EXPECT_EQ(program->ExitStatus(), 0);
    EXPECT_EQ(Count(err, "] SEND : "), 2u) << "the console went on without its queue\n" << err;
    EXPECT_EQ(Count(err, "] ipc msg removed. EINVAL errno(Invalid argument)\n"), 1u) << err;
    EXPECT_EQ(Count(err, "] ipc msg send error!\n"), 1u) << err;
    EXPECT_NE(err.find("] end!!\n"), std::string::npos) << err;
}

// A FIFO, a folder or a device named as the file is refused at once, not
// waited on.
TEST_F(IpcProbe, AFileThatIsNotARegularFileIsRefused)
{
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // console that simply opened the file would hang.
    std::string fifo = board.Parent() + "/messages.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string cardFifo = board.Path(kFile);
    ASSERT_TRUE(board.WriteFile(kFile, ""));   // makes its folder
    // mkfifo fails on a path that exists, so the empty file written to get the folder has to go
    // first.
    std::remove(cardFifo.c_str());
    ASSERT_EQ(mkfifo(cardFifo.c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{"-f", fifo}, fifo},
        {{}, kFile},
        {{"-f", board.Parent()}, board.Parent()},
        {{"-f", "/dev/null"}, "/dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // A separate program for each case, as Run() would write a regular file or pass no
        // arguments.
        kdtest::Program probe(board, "kdipcprobe", c.args);
        probe.PipeInput();
        ASSERT_TRUE(probe.Start()) << probe.Error();
        probe.Input("0\nq\n");
        probe.CloseInput();
        // The limit turns a console that hangs on the file into a failed test instead of a stuck
        // one.
        ASSERT_TRUE(probe.Wait(10000)) << "the console waits on the file\n" << probe.Log();
        EXPECT_EQ(probe.ExitStatus(), 255) << probe.Log();
        EXPECT_NE(probe.Log().find("] " + c.shown + " is not a regular file\n"), std::string::npos) << probe.Log();
        EXPECT_NE(probe.Log().find("] ReadXml is failed!\n"), std::string::npos) << probe.Log();
    }
    EXPECT_TRUE(msgget(IPC_QUEUE_KEY, 0) < 0 && errno == ENOENT) << "the queue was opened";
}

TEST_F(IpcProbe, AFullQueueRefusesOneRecordAndTheConsoleGoesOn)
{
    // A new queue holds 20 records of 808 bytes; the 21st is refused.
    std::string input;
    // Linux gives a queue 16384 bytes by default: 20 records take 16160, and a 21st would need
    // 16968.
    for (int i = 0; i < 21; i++) input += "0\n";
    // The list command behind the sends shows that the console still answers after the refusal;
    // with the list printed at the start that makes two.
    Run(File({"<MSG_4026/>"}), input + "l\nq\n");
    EXPECT_EQ(program->ExitStatus(), 0);
    EXPECT_EQ(Count(err, "] ipc msgsnd errno(Resource temporarily unavailable)\n"), 1u) << err;
    EXPECT_EQ(Count(err, "] ipc msg removed. EAGAIN errno(Resource temporarily unavailable)\n"), 1u) << err;
    EXPECT_EQ(Count(err, "ipc msg send error!"), 0u) << err;
    EXPECT_EQ(Count(out, "================ Message List"), 2u) << "the console ended at the full queue";
    EXPECT_EQ(DrainQueue().size(), 20u);
}

TEST_F(IpcProbe, AMessageLargerThanTheRecordIsSkipped)
{
    // The limit is 800 data bytes. A string of 799 characters fits with its terminator and one of
    // 800 needs 801. Of the 101 eight-byte numbers the first 100 fill the record, and the one at
    // place 100 would make it 808.
    Run(File({
            "<MSG_4001><string>" + std::string(799, 'a') + "</string></MSG_4001>",
            "<MSG_4002><string>" + std::string(800, 'b') + "</string></MSG_4002>",
            "<MSG_4003>" + [] {
                std::string items;
                for (int i = 0; i < 101; i++) items += "<long_long>7</long_long>";
                return items;
            }() + "</MSG_4003>",
            "<MSG_4004><char>1</char></MSG_4004>",
        }),
        "0\n1\n2\nq\n");
    // The skipped messages leave no gap, so MSG_4004 becomes index 1 and typing 2 finds nothing.
    // The "==" at the end shows that the list stops there.
    EXPECT_NE(out.find("[0]MSG_4001(4001), IPC_MSG_TYPE_KDCAPTURE(4000), param size(800)\n"
                       "[1]MSG_4004(4004), IPC_MSG_TYPE_KDCAPTURE(4000), param size(1)\n"
                       "=="),
              std::string::npos)
        << out;
    EXPECT_NE(err.find("] Data too long!!(dataCount(0), 801 bytes > 800)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("] Data too long!!(dataCount(100), 808 bytes > 800)\n"), std::string::npos) << err;
    EXPECT_EQ(Count(err, "GetIpcData is failed!! so it's skipped."), 2u) << err;
    EXPECT_NE(err.find("No message at index 2 (the list holds 2)!!"), std::string::npos) << err;
    std::vector<Record> records = DrainQueue();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].size, 800);
    // The last character and the terminator take the final two bytes of the record, so nothing was
    // cut off.
    EXPECT_EQ(records[0].payload[798], 'a');
    EXPECT_EQ(records[0].payload[799], 0);
    EXPECT_EQ(records[1].id, 4004);
}

TEST_F(IpcProbe, MakesTheQueueWithTheSystemsMode)
{
    // Makes sure the queue looked at later is the console's own, since an existing one would keep
    // the mode it was made with.
    ASSERT_LT(msgget(IPC_QUEUE_KEY, 0), 0);
    // Quits without sending, so the queue has to be made at the start and not by the first send.
    Run(File({"<MSG_4026/>"}), "q\n");
    int queue = msgget(IPC_QUEUE_KEY, 0);
    ASSERT_GE(queue, 0) << err;
    struct msqid_ds info;
    ASSERT_EQ(msgctl(queue, IPC_STAT, &info), 0);
    // The umask does not apply to System V queues, so the bits are exactly those the console asked
    // for.
    EXPECT_EQ(info.msg_perm.mode & 0777, 0660);
}

TEST_F(IpcProbe, ReadsAnotherFileAndNeedsNoBoardForIt)
{
    // A file outside the board, named as it is; -h and -f work without a board folder.
    std::string path = board.Parent() + "/mine.xml";
    {
        // The inner block closes the stream, so the contents are on disk before a console reads
        // them.
        std::ofstream mine(path);
        mine << File({"<MSG_3005><int>2</int></MSG_3005>"});
        ASSERT_TRUE(mine.good());
    }
    ASSERT_TRUE(board.WriteFile(kFile, File({"<MSG_4026/>"})));
    const struct {
        std::vector<std::string> args;
        // Without a board the default file cannot be found and the status is 1, whereas -f and -h
        // do not need the board. An unknown option gives 2.
        bool hide;
        int status;
        const char* expect;   // in the output or the log
    } cases[] = {
        {{"-f", path}, true, 0, "[0]MSG_3005(3005), IPC_MSG_TYPE_KDREPLAY(3000), param size(4)\n"},
        {{"-f", path}, false, 0, "[0]MSG_3005(3005), IPC_MSG_TYPE_KDREPLAY(3000), param size(4)\n"},
        {{}, false, 0, "[0]MSG_4026(4026)"},
        {{}, true, 1, "KD_BOARD_ROOT is not set"},
        {{"-h"}, true, 0, "Usage: kdipcprobe [-f FILE]\n"},
        {{"-x"}, true, 2, "Usage: kdipcprobe [-f FILE]\n"},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        SCOPED_TRACE(name + (c.hide ? "(no board)" : ""));
        kdtest::Program probe(board, "kdipcprobe", c.args);
        // The two streams are not separated here, so Log() holds both and one search covers the
        // list, the usage and the errors.
        probe.PipeInput();
        if (c.hide) probe.HideBoard();
        ASSERT_TRUE(probe.Start()) << probe.Error();
        // Sent in every case, but only the three that load a file reach a send: two with MSG_3005,
        // then one with MSG_4026.
        probe.Input("0\nq\n");
        probe.CloseInput();
        ASSERT_TRUE(probe.Wait(10000));
        EXPECT_EQ(probe.ExitStatus(), c.status) << probe.Log();
        EXPECT_NE(probe.Log().find(c.expect), std::string::npos) << probe.Log();
    }
    std::vector<Record> records = DrainQueue();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].type, 3000);
    EXPECT_EQ(Hex(records[0].payload), "02 00 00 00");
    // The records come in the order of the cases, so the third is from the run on the board's own
    // file.
    EXPECT_EQ(records[2].id, 4026);
}

}  // namespace
