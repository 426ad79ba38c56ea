// Stand-in for the maker's preallocated-file list, the other storage back
// end of the recorder. Paths are board paths.
#pragma once

#include <cstdint>

// The card roots of the list.
struct VFLIST_STORAGE {
    char mountPath[2][32];
};

// One recording folder.
struct VFLIST_FOLDER {
    int recType;               // record-type bit
    char folderName[32];
    uint32_t fileSize;         // fixed file size of the kind
};

// The platform's preallocated-file mode: the value of KLV_VFLIST_MODE
// (unset or not a number: 0, the card file manager).
int vflist_supported(int storage);
// Opens the list: makes the folders on every card root that exists.
// 0 when the first card could be used, -1 otherwise.
int vflist_open(const VFLIST_STORAGE* storage, int create, const VFLIST_FOLDER* folders, int count,
                const char* extension);
int vflist_close();
// For the media framework: the fixed size of the folder that holds `path`,
// 0 when none.
uint64_t vflist_fixed_size(const char* path);
