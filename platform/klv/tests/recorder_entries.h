// The recorder's folder entries for the card file manager, as it fills them
// (for the tests of the manager and of the media framework).
#pragma once

#include "klv_fileman.h"

#include <cstdint>
#include <vector>

namespace klvtest {

struct EntrySizes {
    uint64_t fixedDrv = 98795520;
    uint64_t fixedEvt = 32931840;
    uint64_t fixedPark = 32931840;
    uint64_t fixedUser = 32931840;
    uint64_t fixedJpeg = 524288;
    uint64_t fixedParkEvt = 32931840;
    int numManual = 10;
    int numJpeg = 50;
    bool fixedEnable = true;
};

// Drive, event, parking, manual, event images, user images, parking event, in that order.
std::vector<KLV_FILEMAN_INFO> RecorderFolderEntries(const EntrySizes& sizes, int (*repair)(char* path));

}  // namespace klvtest
