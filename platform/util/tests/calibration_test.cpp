// The touch-calibration check: environment, then data.
#include "harness.h"
#include "platform_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

// Calls CheckCalibrationData on a newly made board folder and looks only at the sign of the
// answer. It is positive when the calibration file holds usable numbers, zero when the file is
// missing or unusable, and negative when the touch device does not fit. Each row sets or clears
// the two environment variables, then shapes the event node and the file, and only then makes the
// call. The second test leaves the board as it was laid out.
TEST(CalibrationCheck, SignFollowsTheTouchEnvironmentAndTheData)
{
    const struct {
        const char* tsDevice;   // TSLIB_TSDEVICE, null: unset
        bool node;              // the board's "/dev/input/event0" is there
        const char* calibFile;  // TSLIB_CALIBFILE, null: unset (the board's pointercal)
        const char* data;       // content of the calibration file, null: no file
        // Seven numbers are enough and six are too few; a zero in seventh place also gives 0, even
        // with 480 800 after it.
        int sign;
    } cases[] = {
        {nullptr, true, nullptr, "65536 0 0 0 65536 0 65536 480 800", 1},
        {"/dev/input/event0", true, nullptr, "65536 0 0 0 65536 0 65536", 1},
        {nullptr, false, nullptr, "65536 0 0 0 65536 0 65536 480 800", -1},
        {"/dev/input/event7", true, nullptr, "65536 0 0 0 65536 0 65536 480 800", -1},
        {nullptr, true, nullptr, nullptr, 0},
        {nullptr, true, nullptr, "", 0},
        {nullptr, true, nullptr, "65536 0 0 0 65536 0", 0},
        {nullptr, true, nullptr, "65536 0 0 0 65536 0 0 480 800", 0},
        {nullptr, true, nullptr, "not numbers", 0},
        {nullptr, true, "/mnt/blackbox/bin/default_pointercal", "1 0 0 0 1 0 1", 1},
    };
    for (const auto& c : cases) {
        kdtest::BoardFolder board;
        ASSERT_TRUE(board.Ok()) << board.Error();
        if (c.tsDevice) setenv("TSLIB_TSDEVICE", c.tsDevice, 1);
        else unsetenv("TSLIB_TSDEVICE");
        // The environment outlives a row, so a null has to unset the variable or the previous
        // row's value would still apply.
        if (c.calibFile) setenv("TSLIB_CALIBFILE", c.calibFile, 1);
        else unsetenv("TSLIB_CALIBFILE");
        if (!c.node) fs::remove(board.Path("/dev/input/event0"));
        std::string file = c.calibFile ? c.calibFile : "/mnt/userdata/pointercal";
        // A fresh board already has calibration data, so without this the row with no file would
        // find some.
        fs::remove(board.Path(file));
        if (c.data) board.WriteFile(file, c.data);
        int result = CheckCalibrationData();
        std::string what = std::string(c.tsDevice ? c.tsDevice : "-") + (c.node ? " node " : " no node ") +
                           (c.data ? c.data : "(no file)");
        if (c.sign > 0) {
            EXPECT_GT(result, 0) << what;
        } else if (c.sign == 0) {
            EXPECT_EQ(result, 0) << what;
        } else {
            EXPECT_LT(result, 0) << what;
        }
    }
    // The last row leaves TSLIB_CALIBFILE set, and later tests in this process would inherit it.
    unsetenv("TSLIB_TSDEVICE");
    unsetenv("TSLIB_CALIBFILE");
}

// A freshly laid-out board has calibration data.
TEST(CalibrationCheck, FreshBoardIsCalibrated)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    unsetenv("TSLIB_TSDEVICE");
    unsetenv("TSLIB_CALIBFILE");
    EXPECT_GT(CheckCalibrationData(), 0);
}
