// Folder scans that fill the recording catalogue from the cards, the play
// lists the screens ask for, and deleting a listed recording with its entry.
#pragma once

#include <cstdint>

// Name patterns, matched case-insensitively against whole names.
extern const char* const kFileScanRecordingPattern;
extern const char* const kFileScanMyFolderPattern;
extern const char* const kFileScanImagePattern;
extern const char* const kFileScanMyImagePattern;
extern const char* const kFileScanReservePattern;

// Counts of the folders of scan types 1, 3, 4, 6, 7, 8 on the first card.
typedef struct {
    int32_t count[6];
} RECFILE_CNT;

int PatternMatch(const char* pattern, const char* name);
int FolderScan(int card, int scanType);
// Empties the catalogue, then scans the card with every scan type.
int PlaySDScanInit(int card);
// Scans a card into the catalogue as it stands (the second card after the first).
int PlaySDScan(int card);
void PlayMyFolderScanInit(int card);
int MakePlayList(int playType, int sortType);
int DeleteListFile(int listIndex, int pos);
int DeletePlayListFile(int pos);
int FolderRecFileScan(int card, int scanType);
void RecFileCount(RECFILE_CNT* count);
