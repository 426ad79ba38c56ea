#include "fw_upgrade.h"

#include "debug_print.h"

KD_DEFINE_DEBUG(FWDebug, "[FWUP] ", "BB_DEBUG_FWUP")

// Flashing comes with the firmware module; until then the calls are logged.
void FWInit()
{
    FWDebug(0, "FWInit\n");
}

int FWUpgradeFileCheck()
{
    FWDebug(0, "FWUpgradeFileCheck\n");
    return 0;
}

int FWUpgradeStart(int kind)
{
    FWDebug(0, "FWUpgradeStart(%x)\n", kind);
    return 0;
}
