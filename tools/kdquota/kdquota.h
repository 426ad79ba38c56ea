// kdquota: how the card's space would be shared among the recording types,
// for every bit-rate level and memory-assign mode, on both card slots.
#pragma once

#include <string>
#include <vector>

#include "kdcapture_info.h"

#define QUOTA_ROOT_PATH "/mnt/mmc"
#define QUOTA_BITRATE_LEVEL_NUM 3
#define QUOTA_CHANNEL_NUM 2
#define QUOTA_REC_TYPE_NUM 7
#define QUOTA_SD_NUM 2
#define QUOTA_SETTING_BITRATE 0
#define QUOTA_SETTING_MEMORY_ASSIGN 131

// One recording kind of one bit-rate level.
struct SRecChannel {
    unsigned duration;                // ms
    unsigned preTime;                 // ms
    unsigned timelapse;               // ms
    std::vector<unsigned> fixedSize;  // bytes, channels 0 to 3
};

// Continuous, event, parking, manual, still picture, parking event.
struct SFileSize {
    std::vector<SRecChannel> recChannel;
};

// One record type's value per card: a percentage of the card, or (isManual) a number of files.
struct SSdRatioInfo {
    std::string recName;
    unsigned char isManual;
    std::vector<unsigned> sdRatio;
};

// The seven record types of one memory-assign mode.
struct SRecTypeInfo {
    std::string modeName;
    std::vector<SSdRatioInfo> ratio;
};

// The size in bytes of the file system at `path`: 0 on success, 1 on failure.
int GetStorageSize(const char* path, unsigned long long* size);
// Sizes and durations of every level, asked of the settings store level by level.
int GetFileSize(int bitrateLevelNum, int maxChennelNum, std::vector<SFileSize>* fileSizes);
// Shares of every mode, asked of the settings store mode by mode.
int GetRecTypeInfo(const std::vector<std::string>& modeNames, std::vector<SRecTypeInfo>* recTypeInfo);
// Prints files, space and length of each record type per level, mode and card.
void GetFileCount(const std::vector<SFileSize>& fileSizes, const std::vector<SRecTypeInfo>& recTypeInfo,
                  unsigned long long storageSize);

void InsertRecChennel(SFileSize* fileSize, unsigned duration, unsigned preTime, unsigned timelapse,
                      const uint32_t sizes[KDCAPTURE_CHANNEL_MAX]);
void InsertFileSize(std::vector<SFileSize>* fileSizes, const VIDEO_FIXED_SIZE& size, const VIDEO_DURATION& duration);
void InsertRatioInfo(SRecTypeInfo* info, const char* recName, unsigned char isManual, unsigned card1, unsigned card2);
void CreateRatio(std::vector<SRecTypeInfo>* recTypeInfo, const std::string& modeName, const SD_RATIO ratio[QUOTA_SD_NUM]);

// The whole run, from a loaded board: its exit status.
int QuotaMain();
