// The framework's process-wide set-up, shared by the recorder and the player
// interfaces (a player links this alone).
#include "qmr.h"

#include <atomic>
#include <string>

#include "media_sim.h"
#include "qmr_state.h"

namespace {

std::atomic<bool> started{false};

int Logged(const std::string& line)
{
    MediaSimLog(line + " ret=0");
    return 0;
}

}  // namespace

namespace qmr {

bool FrameworkStarted()
{
    return started;
}

}  // namespace qmr

int qmr_init(const char* pluginCachePath)
{
    started = true;
    return Logged(std::string("qmr_init path=") + (pluginCachePath ? pluginCachePath : "none"));
}

int qmr_deinit()
{
    started = false;
    return Logged("qmr_deinit");
}

int sysenv_unload()
{
    return Logged("sysenv_unload");
}
