/*
 * Gives one touch-sample interface over two inputs: tslib on the board, and on a simulated board a
 * sample file plus the mouse. TouchSourceOpen picks the input once, and every later call branches
 * on that choice. Calibrated reads either come straight from tslib or take a raw sample and put it
 * through the coefficients that TouchSourceConfig loaded. The two TouchPanelRaw functions go the
 * other way, from a screen point to raw panel units, and match the default calibration.
 */
#include <tslib.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "board.h"
#include "touch_internal.h"

struct TouchSource {
    bool simulated = false;
    tsdev* ts = nullptr;          // the board's tslib
    bool rawThenLinear = false;   // tslib reads another file than the one asked for
    touch::BoardNode node;
    touch::WindowPointer mouse;
    bool mouseOpen = false;
    // Starts as the identity, so raw samples pass through unchanged until a calibration is loaded.
    touch::Linear cal;
};

namespace touch {

bool ReadLinear(const std::string& boardPath, Linear* out)
{
    std::ifstream in(BoardPath(boardPath));
    std::string line;
    if (!std::getline(in, line)) return false;
    std::istringstream words(line);
    Linear cal;
    // Words after the seventh are ignored, so a line that also carries the screen size is
    // accepted.
    for (long& v : cal.a)
        if (!(words >> v)) return false;
    // The seventh coefficient is the divisor in ApplyLinear. `out` is written only after this
    // check, so a bad file leaves the old calibration in place.
    if (cal.a[6] == 0) return false;
    *out = cal;
    return true;
}

void ApplyLinear(const Linear& cal, TOUCH_SAMPLE* s)
{
    // Both inputs are copied first, because y' also needs the raw x that the next line overwrites.
    long x = s->x, y = s->y;
    s->x = static_cast<int>((cal.a[2] + cal.a[0] * x + cal.a[1] * y) / cal.a[6]);
    s->y = static_cast<int>((cal.a[5] + cal.a[3] * x + cal.a[4] * y) / cal.a[6]);
}

}  // namespace touch

std::string TouchSourceDevice()
{
    const char* device = getenv("TSLIB_TSDEVICE");
    // A variable set to nothing counts as unset. The empty name returned on the board is then
    // refused by TouchSourceOpen with ENOENT.
    if (device != nullptr && *device) return device;
    return BoardIsSimulated() ? "/dev/input/event0" : "";
}

TouchSource* TouchSourceOpen(const char* device, int nonblock)
{
    if (device == nullptr || *device == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    TouchSource* source = new TouchSource();
    if (BoardIsSimulated()) {
        source->simulated = true;
        if (!source->node.Open(device)) {
            delete source;
            return nullptr;
        }
        source->mouseOpen = source->mouse.Open();
        return source;
    }
    source->ts = ts_open(device, nonblock);
    if (source->ts == nullptr) {
        delete source;
        return nullptr;
    }
    return source;
}

int TouchSourceConfig(TouchSource* source, const char* calibFile)
{
    if (source == nullptr) return -1;
    if (source->simulated) return touch::ReadLinear(calibFile ? calibFile : "", &source->cal) ? 0 : -1;
    if (ts_config(source->ts) != 0) return -1;
    // tslib's own filter reads the file its environment names; another file
    // is applied here to the raw samples.
    const char* own = getenv("TSLIB_CALIBFILE");
    if (calibFile != nullptr && (own == nullptr || strcmp(own, calibFile) != 0)) {
        if (!touch::ReadLinear(calibFile, &source->cal)) return -1;
        source->rawThenLinear = true;
    }
    return 0;
}

int TouchSourceReadRaw(TouchSource* source, TOUCH_SAMPLE* sample)
{
    if (source == nullptr || sample == nullptr) return -1;
    if (!source->simulated) {
        ts_sample raw;
        int n = ts_read_raw(source->ts, &raw, 1);
        // No sample waiting (EAGAIN) becomes 0, so callers see a negative result only for a real
        // error.
        if (n <= 0) return n < 0 && errno == EAGAIN ? 0 : n;
        *sample = TOUCH_SAMPLE{raw.x, raw.y, raw.pressure, raw.tv};
        return 1;
    }
    int n = source->node.Read(sample);
    // The node goes first; the mouse is asked only when the node has nothing waiting, and a node
    // error is returned at once.
    if (n != 0 || !source->mouseOpen) return n;
    return source->mouse.Read(sample);
}

int TouchSourceRead(TouchSource* source, TOUCH_SAMPLE* sample)
{
    if (source == nullptr || sample == nullptr) return -1;
    if (!source->simulated && !source->rawThenLinear) {
        ts_sample s;
        int n = ts_read(source->ts, &s, 1);
        if (n <= 0) return n < 0 && errno == EAGAIN ? 0 : n;
        *sample = TOUCH_SAMPLE{s.x, s.y, s.pressure, s.tv};
        return 1;
    }
    int n = TouchSourceReadRaw(source, sample);
    if (n == 1) touch::ApplyLinear(source->cal, sample);
    return n;
}

int TouchSourceReady(TouchSource* source)
{
    if (source == nullptr) return 0;
    if (source->simulated) return source->node.Ready() ? 1 : 0;
    struct pollfd p = {ts_fd(source->ts), POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) ? 1 : 0;
}

void TouchSourceClose(TouchSource* source)
{
    if (source == nullptr) return;
    if (source->ts != nullptr) ts_close(source->ts);
    source->node.Close();
    if (source->mouseOpen) source->mouse.Close();
    delete source;
}

int TouchPanelRawX(int screenX, int screenY)
{
    (void)screenX;
    // Screen row 100 gives 3243, and 3243 * 7680 / 65536 is 380, which is 480 - 100: the panel's x
    // axis runs against the screen's y axis.
    return ((480 - screenY) * 4096 + 479) / 480;   // rounded up, so that the calibration gives the point back
}

int TouchPanelRawY(int screenX, int screenY)
{
    (void)screenY;
    // Column 101 gives 518, which calibrates back to 101; rounding down to 517 would give 100.
    return (screenX * 4096 + 799) / 800;
}

const char* TouchPanelDefaultCalibration()
{
    return "7680 0 0 0 12800 0 65536 480 800";
}
