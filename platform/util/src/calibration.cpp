// Whether the touch screen has calibration data. The touch environment is the
// touch node named by TSLIB_TSDEVICE; on a PC, when the variable is unset, the
// board's usual node "/dev/input/event0" in the board folder stands for it.
#include "board.h"
#include "platform_util.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

int CheckCalibrationData()
{
    const char* device = getenv("TSLIB_TSDEVICE");
    if (!device || !*device) {
#ifdef KD_TARGET_BOARD
        return -1;
#else
        device = "/dev/input/event0";
#endif
    }
    if (access(BoardPath(device).c_str(), F_OK) != 0) return -1;
    const char* file = getenv("TSLIB_CALIBFILE");
    if (!file || !*file) file = "/mnt/userdata/pointercal";
    std::ifstream calibration(BoardPath(file));
    std::string line;
    if (!std::getline(calibration, line)) return 0;
    // Seven coefficients, the seventh the scale, which must not be 0.
    std::istringstream words(line);
    long values[7];
    for (long& v : values)
        if (!(words >> v)) return 0;
    return values[6] != 0 ? 1 : 0;
}
