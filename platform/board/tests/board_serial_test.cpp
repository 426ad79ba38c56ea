// The board's serial ports: a pseudo-terminal linked at the port's path while
// the process that opened it runs, and the laid-out node back when it ends.
#include "board.h"
#include "board_test_util.h"

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

using BoardSerialTest = BoardTest;

TEST_F(BoardSerialTest, ThePortIsPutBackAsLaidOutWhenItsProcessEndsUnlessKilled)
{
    const struct {
        const char* end;
        bool laidOut;        // the placeholder stood there before the open
        bool relinked;       // meanwhile another program linked the port to its own terminal
        int status;
        const char* after;
    } cases[] = {
        {"exit", true, false, 0, "empty file"},
        {"poweroff", true, false, BOARD_EXIT_POWER_OFF, "empty file"},
        {"reboot", true, false, BOARD_EXIT_REBOOT, "empty file"},
        {"watchdog", true, false, BOARD_EXIT_WATCHDOG, "empty file"},
        {"exit", false, false, 0, "missing"},
        {"exit", true, true, 0, "link"},
        // Nothing runs at a SIGKILL: the link stays, and the next layout replaces it.
        {"hold", true, false, 128 + SIGKILL, "link"},
    };
    const std::string port = board.Path("/dev/ttyS4");
    const std::string other = board.Path("/dev/pts-of-another-program");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.end) + (c.laidOut ? "" : ", no node before") + (c.relinked ? ", relinked" : ""));
        fs::remove(port);
        if (c.laidOut) {
            ASSERT_TRUE(board.WriteFile("/dev/ttyS4", ""));
        }
        kdtest::Program probe(board, "kd_board_probe", {"serial", "/dev/ttyS4", c.end});
        probe.PipeInput();
        ASSERT_TRUE(probe.Start()) << probe.Error();
        ASSERT_TRUE(probe.WaitForLine("^ready ", 10000)) << probe.Log();
        EXPECT_EQ(kdtest::NodeKind(port), "link") << "linked while the port is open";
        if (c.relinked) {
            fs::remove(port);
            fs::create_symlink(other, port);
        }
        if (std::string(c.end) == "hold") {
            ASSERT_EQ(kill(probe.Pid(), SIGKILL), 0);
        } else {
            ASSERT_TRUE(probe.Input("\n"));
        }
        ASSERT_TRUE(probe.Wait(10000)) << probe.Log();
        EXPECT_EQ(probe.ExitStatus(), c.status) << probe.Log();
        EXPECT_EQ(kdtest::NodeKind(port), c.after);
        if (c.relinked) {
            EXPECT_EQ(fs::read_symlink(port).string(), other) << "another program's link is left alone";
        }
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(board.Path("/dev"), error))
            EXPECT_EQ(entry.path().filename().string().find("ttyS4."), std::string::npos) << entry.path();
    }
}
