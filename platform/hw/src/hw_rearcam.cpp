// The rear cameras' decoder nodes of the simulated board.
#include "hw_rearcam.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "board.h"
#include "board_sim.h"
#include "hw_files.h"

namespace hw {

namespace {

std::string StatusNode(int input)
{
    return "/sys/devices/platform/nvp6158c/status" + std::to_string(input);
}

}  // namespace

// Turns a picture width into the decoder's status code. Width 0 gives code 0, and a width not
// listed gives -1.
int RearStatusCode(int input, int width)
{
    (void)input;
    switch (width) {
    case 0: return 0;
    case 1920: return 0x07;
    case 2560: return 0x09;
    case 1280: return 0x04;   // input 0 takes only full HD and wider
    default: return -1;
    }
}

// Writes the code as bare hex digits, so 0x07 becomes "7". The range check keeps it to two digits,
// which fit the buffer.
bool SetRearStatusCode(int input, int code)
{
    if (input < 0 || input > 2 || code < 0 || code > 255 || BoardRoot().empty()) return false;
    char text[8];
    snprintf(text, sizeof text, "%x\n", code);
    std::string path = BoardPath(StatusNode(input));
    return MakeParent(path) && WriteWholeFile(path, text);
}

bool SetRearCamera(int input, int width)
{
    int code = RearStatusCode(input, width);
    // An unlisted width stops here, before the node is touched.
    return code >= 0 && SetRearStatusCode(input, code);
}

// Gives 1 or 0 for the power state, and -1 when there is no board folder or the node is unreadable
// or empty.
int RearPower()
{
    std::string text;
    if (BoardRoot().empty() || !ReadWholeFile(BoardPath("/sys/devices/platform/nvp6158c/sensor_power_en"), &text) ||
        text.empty())
        return -1;
    return atoi(text.c_str()) > 0 ? 1 : 0;
}

}  // namespace hw
