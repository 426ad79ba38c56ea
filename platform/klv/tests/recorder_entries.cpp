/*
 * Builds one file-manager record per recording folder from a fixed table, taking the file sizes
 * and counts from the caller. Naming patterns and reserve-file settings are the same in each
 * record, while the repair callback goes only to some.
 */
#include "recorder_entries.h"

#include <cstdio>

namespace klvtest {

namespace {

// Matches names such as 12345678-01h02m03s_A.AVI; the last extension character may also be a
// digit.
const char* kFilePattern = "^[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
const char* kReservePattern =
    "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}[D]{1}[0-9]{4}\\.[S]{1}[Y]{1}[S]{1}$";
const char* kFolderPattern = "^[0-9]{8}+_[0-9]{6}$";

}  // namespace

std::vector<KLV_FILEMAN_INFO> RecorderFolderEntries(const EntrySizes& s, int (*repair)(char* path))
{
    struct Row {
        const char* folder;
        int recMode;
        int alloc;
        int ratio;
        uint64_t fileSize;
        uint64_t fileNum;
        uint64_t minFree;
        int perFolder;
    };
    // Rows with alloc 1 carry a ratio and no file count, and their ratios add up to 100 (60 + 20 +
    // 10 + 10). Rows with alloc 2 carry a count and ratio 0.
    const Row rows[] = {
        {"Normal", 1, 1, 60, s.fixedDrv, 0, s.fixedDrv, 10},
        {"Event", 2, 1, 20, s.fixedEvt, 0, s.fixedEvt, 10},
        {"Motion", 4, 1, 10, s.fixedPark, 0, s.fixedPark, 10},
        {"Camcorder", 8, 2, 0, s.fixedUser, static_cast<uint64_t>(s.numManual), s.fixedUser, 10},
        {"Ejpg", 16, 2, 0, s.fixedJpeg, static_cast<uint64_t>(s.numJpeg), 5242880, 50},
        {"Jpg", 32, 2, 0, s.fixedJpeg, static_cast<uint64_t>(s.numJpeg), 5242880, 50},
        {"Parking", 64, 1, 10, 0, 0, s.fixedParkEvt, 10},
    };
    std::vector<KLV_FILEMAN_INFO> entries;
    for (const Row& r : rows) {
        // Value-initialised, so members not set below stay zero.
        KLV_FILEMAN_INFO e{};
        snprintf(e.m_mainPath, sizeof e.m_mainPath, "%s", r.folder);
        e.m_ratio = r.ratio;
        e.m_sizeAllocType = r.alloc;
        e.m_fileSize = r.fileSize;
        e.m_fileNum = r.fileNum;
        e.m_minFreeSize = r.minFree;
        e.m_fileNumPerFolder = r.perFolder;
        e.m_useRename = s.fixedEnable ? 1 : 0;
        e.m_recMode = r.recMode;
        snprintf(e.m_folderPattern, sizeof e.m_folderPattern, "%s", kFolderPattern);
        snprintf(e.m_filePattern, sizeof e.m_filePattern, "%s", kFilePattern);
        snprintf(e.m_reservePattern, sizeof e.m_reservePattern, "%s", kReservePattern);
        snprintf(e.m_reserveExt, sizeof e.m_reserveExt, "SYS");
        // Must agree with the prefix and pattern: .TFF_RECRESERVED is 16 characters, then four
        // digits, as in .TFF_RECRESERVED0001.SYS.
        e.m_reservePrefixLen = 16;
        e.m_reserveDigits = 4;
        snprintf(e.m_reservePrefix, sizeof e.m_reservePrefix, ".TFF_RECRESERVED");
        // The mode 64 row has file size 0, so its reserve size comes from fixedParkEvt.
        e.m_reserveFileSize = r.recMode == 64 ? s.fixedParkEvt : r.fileSize;
        // Modes 1, 2, 4, 8 and 64 get the callback; the still-image modes 16 and 32 get null.
        e.m_recovery = r.recMode < 16 || r.recMode == 64 ? repair : nullptr;
        entries.push_back(e);
    }
    return entries;
}

}  // namespace klvtest
