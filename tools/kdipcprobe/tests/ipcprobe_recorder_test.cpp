// kdipcprobe with the sample file against a recording kdcapture on a fresh
// simulated board: the recorder carries out what the console sends and
// answers the (fake) controller.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "harness.h"
#include "media_sim.h"
#include "test_main.h"

namespace {

// The list the console printed: message name -> index.
std::map<std::string, int> ListedIndexes(const std::string& output)
{
    // The name is the key, and emplace keeps the first entry when a name is listed twice, so the
    // index of its first list line stays.
    std::map<std::string, int> indexes;
    // Anchored at the start of the line, so "[0]IPC_MSG_ID_KDCAPTURE_TIMER(4056), ..." gives index
    // 0 and the name up to the bracket, while headings and the prompt do not match.
    std::regex line("^\\[([0-9]+)\\]([A-Za-z0-9_]+)\\(");
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (std::regex_search(text, m, line)) indexes.emplace(m[2], std::stoi(m[1]));
    }
    return indexes;
}

TEST(IpcProbeWithRecorder, TheSampleFilesMessagesReachARecordingRecorder)
{
    KD_REQUIRE_PRIVATE_IPC();
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    for (const char* program : {"kdcapture", "kdipcprobe"})
        if (!board.HasProgram(program)) GTEST_SKIP() << "SKIPPED LOUDLY: " << program << " is not built";

    std::ifstream sample(KD_SOURCE_DIR "/tools/kdipcprobe/ipc_test.xml");
    std::stringstream text;
    text << sample.rdbuf();
    ASSERT_FALSE(text.str().empty());
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/.CONFIG/ipc_test.xml", text.str()));

    // The controller exists before the recorder starts, so the answer 1090 awaited below has
    // someone to receive it.
    kdtest::FakePeer controller(1000, "fake-kdmain");
    ASSERT_TRUE(controller.Ok());
    // 4ULL << 30 is 4294967296 bytes, and the size is set before the recorder first looks at the
    // card.
    ASSERT_TRUE(SendMediaSimCommand("card-size /mnt/mmc " + std::to_string(4ULL << 30)));
    kdtest::Program recorder(board, "kdcapture", {"-r", "0"}, {"BB_DEBUG_RECORD=2"});
    ASSERT_TRUE(recorder.Start()) << recorder.Error();
    ASSERT_TRUE(controller.WaitFor(1090, 15000)) << "IPC_MSG_ID_KDMAIN_ENCODING_STARTED\n" << recorder.Log();

    kdtest::Program console(board, "kdipcprobe");
    console.PipeInput();
    console.SeparateOutput();
    ASSERT_TRUE(console.Start()) << console.Error();
    std::map<std::string, int> index;
    // The list may arrive in pieces, so the whole output is parsed again on each try. The wait's
    // own result is not looked at, because the check of the size below fails both on a timeout and
    // on more than seven names.
    kdtest::WaitUntil([&] { return (index = ListedIndexes(console.Output())).size() >= 7; });
    ASSERT_EQ(index.size(), 7u) << console.Output() << console.Log();

    // Each message, the recorder's log line for it and its answer to the controller.
    const struct {
        const char* message;
        const char* recorderLine;
        int answer;
        const char* answerName;
    } steps[] = {
        {"IPC_MSG_ID_KDCAPTURE_ENCODING_GSENSOR", "ipc msg : IPC_MSG_ID_KDCAPTURE_ENCODING_GSENSOR$", 1101,
         "IPC_MSG_ID_KDMAIN_ENCODING_GSENSOR_STARTED"},
        {"IPC_MSG_ID_KDCAPTURE_ENCODING_STOP", "record msg : RECORD_MSG_ID_KDCAPTURE_ENCODING_STOP\\(", 1091,
         "IPC_MSG_ID_KDMAIN_ENCODING_STOPPED"},
        {"IPC_MSG_ID_KDCAPTURE_ENCODING_RESTART", "record msg : RECORD_MSG_ID_KDCAPTURE_ENCODING_RESTART\\(", 1094,
         "IPC_MSG_ID_KDMAIN_ENCODING_RESTARTED"},
    };
    // The order matters: the restart follows the stop, and each step waits for the log line and
    // the answer before the next message goes out.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.message);
        ASSERT_EQ(index.count(step.message), 1u);
        // The number typed comes from the printed list, so reordering the sample file does not
        // break the test.
        ASSERT_TRUE(console.Input(std::to_string(index[step.message]) + "\n"));
        EXPECT_TRUE(recorder.WaitForLine(step.recorderLine, 15000)) << recorder.Log();
        EXPECT_TRUE(controller.WaitFor(step.answer, 15000)) << step.answerName << "\n" << recorder.Log();
    }
    console.Input("q\n");
    ASSERT_TRUE(console.Wait());
    EXPECT_EQ(console.ExitStatus(), 0) << console.Log();
    EXPECT_EQ(console.Log().find("skipped"), std::string::npos) << "the sample has a message the console skips\n"
                                                                << console.Log();
    EXPECT_EQ(console.Log().find("ipc msgsnd errno"), std::string::npos) << console.Log();
    // The last step was a restart, so the recorder has to be alive still and then end with status
    // 0 when stopped.
    EXPECT_TRUE(recorder.Running()) << recorder.Log();
    EXPECT_EQ(recorder.Stop(5000), 0);
}

}  // namespace
