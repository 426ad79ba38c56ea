// The driving history file.
#include "harness.h"
#include "platform_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> Read(const kdtest::BoardFolder& board, const char* file = "/mnt/userdata/history.txt")
{
    std::map<std::string, std::string> values;
    std::istringstream in(board.ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

}  // namespace

// The history is a process-wide record, so its whole life is one test.
TEST(DrivingHistory, CountsEventsAndKeepsThemAcrossSuspendFormatAndRestart)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    EXPECT_EQ(history_set_drive(1, 1, 0), 0) << "not open yet";
    EXPECT_EQ(history_set_off(3), 0);

    ASSERT_EQ(history_init(1, 4, 180, 0, 1), 1);
    auto values = Read(board);
    EXPECT_EQ(values["sessions"], "1");
    EXPECT_EQ(values["param2"], "180");

    // An impact event is counted once while it lasts, and again when a new one starts.
    for (int impact : {0, 1, 1, 1, 0, 1}) EXPECT_EQ(history_set_drive(1, impact, 0), 1);
    EXPECT_EQ(history_set_drive(0, 0, 1), 1);
    EXPECT_EQ(history_set_gps(37.5, 127.0, 1, 1, 88, 1, 0), 1);
    EXPECT_EQ(history_set_gps(0, 0, 1, 0, 30, 1, 1), 1) << "no fix: the position stays";
    values = Read(board);
    EXPECT_EQ(values["impact_events"], "2") << "events are written at once";
    EXPECT_EQ(values["manual_events"], "1");

    // Recording stopped: nothing is counted until it starts again.
    ASSERT_EQ(history_suspend(), 1);
    EXPECT_EQ(history_set_drive(1, 1, 0), 0);
    values = Read(board);
    EXPECT_EQ(values["drive_samples"], "6");
    EXPECT_EQ(values["park_samples"], "1");
    EXPECT_EQ(values["max_speed"], "88");
    EXPECT_EQ(values["latitude"], "37.500000");
    EXPECT_EQ(values["longitude"], "-127.000000") << "west of Greenwich";
    ASSERT_EQ(history_restart(), 1);
    EXPECT_EQ(history_set_drive(1, 0, 0), 1);
    EXPECT_EQ(history_set_off(5), 1);
    EXPECT_EQ(Read(board)["off_reason"], "5");

    // A card format: closed, copied aside, and opened again even when the file went away.
    ASSERT_EQ(history_terminate(), 1);
    EXPECT_EQ(history_set_drive(1, 1, 0), 0) << "closed";
    ASSERT_EQ(history_backup(), 1);
    EXPECT_EQ(Read(board, "/mnt/userdata/history.bak")["impact_events"], "2");
    fs::remove(board.Path("/mnt/userdata/history.txt"));
    ASSERT_EQ(history_restore(), 1);
    values = Read(board);
    EXPECT_EQ(values["impact_events"], "2");
    EXPECT_EQ(values["drive_samples"], "7");
    EXPECT_EQ(history_set_drive(1, 1, 0), 1) << "open again";

    // The next start reads what the last one left.
    ASSERT_EQ(history_terminate(), 1);
    ASSERT_EQ(history_init(1, 4, 180, 0, 1), 1);
    values = Read(board);
    EXPECT_EQ(values["sessions"], "2");
    EXPECT_EQ(values["impact_events"], "3");
    EXPECT_EQ(values["latitude"], "37.500000");
}
