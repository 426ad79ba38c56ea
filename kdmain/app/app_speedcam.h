// Installing a new speed-camera database from the card.
#pragma once

#include <cstdint>

#define SPEEDCAM_DB_FOLDER "/mnt/userdata/"
#define SPEEDCAM_DB_NAME "speedcam_e.bin"

// Installs the card's new database when there is exactly one (or the keep
// file); always 1.
int AppPeloraDBFileCheck();
// The number of candidate databases in the card root; `name` gets the last one.
int AppPeloraFindDB(char* name, int size);
// 0 when the card holds a first-engine database pair (not installed), else 1.
int AppSpeedCamDBFileCheck(int caller);
// Called after each chunk of the copy with the bytes copied so far (tests
// cut the install there). Null removes it.
void AppSpeedCamSetCopyHook(void (*hook)(int64_t copied));
