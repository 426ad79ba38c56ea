/*
 * Works out how many files of each record type fit on the card and prints it for each bitrate
 * level, memory assignment and card. QuotaMain() takes the card's size, GetFileSize() collects
 * file sizes per level and GetRecTypeInfo() the shares per assignment, and GetFileCount() combines
 * the two. Both collectors work by saving a setting and then asking for values that depend on it,
 * so QuotaMain() notes the two settings first and writes them back last. A record type is known
 * only by its position, which has to agree in the names, the ratios and the file sizes.
 */
#include "kdquota.h"

#include <sys/vfs.h>

#include <cstdio>
#include <iterator>

#include "card_quota.h"
#include "hw_card.h"
#include "settings_getters.h"
#include "settings_store.h"

// Space kept off the first card before any record type (My Folder), and
// what it starts from on the second card: the first card's final reserve.
#define QUOTA_RESERVED_SIZE 996147200ULL
// The store gives shares only for a card that is ready; the plan is for one.
#define QUOTA_SD_READY 1

// The position is the record type: it selects the ratio entry and the file size, and becomes the
// bit 1 << type in QuotaKindOf().
static const char* const recTypeNames[QUOTA_REC_TYPE_NUM] = {"INF",       "EVENT",    "PARK",      "MANUAL",
                                                             "EVENT_JPG", "USER_JPG", "PARK_EVENT"};
// The position is the value saved as the memory assignment setting, so a name moved here would
// label another assignment's figures.
static const char* const memoryAssignNames[] = {"DriveFirst", "EventFirst", "ParkFirst", "DriveOnly"};

// Gives the total size of the file system, not the free space. Both factors are widened before
// they are multiplied: 4096 * 1048576 is 4294967296, which no longer fits 32 bits. On failure it
// returns 1 and leaves *size untouched.
int GetStorageSize(const char* path, unsigned long long* size)
{
    fprintf(stderr, "rootPath(%s)\n", path);
    struct statfs info;
    if (HwCardStatfs(path, &info) != 0) {
        fprintf(stderr, "Failed!\n");
        return 1;
    }
    *size = static_cast<unsigned long long>(info.f_bsize) * static_cast<unsigned long long>(info.f_blocks);
    fprintf(stderr, "retStorageSize(%llu) = f_bsize(%lu) * f_blocks(%llu)\n", *size,
            static_cast<unsigned long>(info.f_bsize), static_cast<unsigned long long>(info.f_blocks));
    return 0;
}

// Copies KDCAPTURE_CHANNEL_MAX sizes, so the array behind `sizes` has to hold that many. Times are
// stored as they come; GetFileCount() divides them by 1000.
void InsertRecChennel(SFileSize* fileSize, unsigned duration, unsigned preTime, unsigned timelapse,
                      const uint32_t sizes[KDCAPTURE_CHANNEL_MAX])
{
    SRecChannel channel{duration, preTime, timelapse, std::vector<unsigned>(sizes, sizes + KDCAPTURE_CHANNEL_MAX)};
    fileSize->recChannel.push_back(channel);
}

// Adds one level with six entries in a fixed order: drive, event, park, user, stills, park event.
// QuotaChannelOf() relies on these positions. Stills get no times, so their total durations come
// out as 0.
void InsertFileSize(std::vector<SFileSize>* fileSizes, const VIDEO_FIXED_SIZE& size, const VIDEO_DURATION& duration)
{
    SFileSize level;
    InsertRecChennel(&level, duration.driveDuration, 0, duration.driveTimelapseDuration, size.fixedDrv);
    InsertRecChennel(&level, duration.eventDuration, duration.eventPreDuration, 0, size.fixedEvt);
    InsertRecChennel(&level, duration.parkDuration, duration.parkPreDuration, duration.parkTimelapseDuration,
                     size.fixedPark);
    InsertRecChennel(&level, duration.userDuration, duration.userPreDuration, 0, size.fixedUser);
    InsertRecChennel(&level, 0, 0, 0, size.fixedJpeg);
    InsertRecChennel(&level, duration.parkEventDuration, duration.parkEventPreDuration, 0, size.fixedParkEvt);
    fileSizes->push_back(level);
}

int GetFileSize(int bitrateLevelNum, int maxChennelNum, std::vector<SFileSize>* fileSizes)
{
    fprintf(stderr, "bitrateLevelNum(%d), maxChennelNum(%d)\n", bitrateLevelNum, maxChennelNum);
    for (int level = 0; level < bitrateLevelNum; level++) {
        // Has to come before GetRecordFixedSize(), which takes no level of its own. The setting is
        // left at the last level for the caller to put back.
        SaveSettingValue(QUOTA_SETTING_BITRATE, level);
        VIDEO_FIXED_SIZE size{};
        VIDEO_DURATION duration{};
        GetRecordFixedSize(0, maxChennelNum, &size, &duration);
        InsertFileSize(fileSizes, size, duration);
        fprintf(stderr, "bitrateLevel(%d)\n", level);
        // Taken anew in each round, since a later push_back may move the elements and leave an old
        // reference dangling.
        const SFileSize& added = fileSizes->back();
        for (size_t i = 0; i < added.recChannel.size(); i++) {
            fprintf(stderr, "index(%zu) : ", i);
            // The figures go to stdout and the labels to stderr, so the plain numbers can be
            // redirected alone. The flush after each row keeps the two in step when both reach one
            // terminal.
            for (unsigned bytes : added.recChannel[i].fixedSize) fprintf(stdout, "%u ", bytes);
            fprintf(stdout, "\n");
            fflush(stdout);
        }
    }
    return 0;
}

// A nonzero isManual means the two values are numbers of files; otherwise they are shares of the
// card. They are stored by card, so sdRatio[0] belongs to the first.
void InsertRatioInfo(SRecTypeInfo* info, const char* recName, unsigned char isManual, unsigned card1, unsigned card2)
{
    info->ratio.push_back(SSdRatioInfo{recName, isManual, {card1, card2}});
}

// Adds the seven entries in the order of recTypeNames, because GetFileCount() uses the position in
// the list as the record type.
void CreateRatio(std::vector<SRecTypeInfo>* recTypeInfo, const std::string& modeName, const SD_RATIO ratio[QUOTA_SD_NUM])
{
    SRecTypeInfo info;
    info.modeName = modeName;
    const SD_RATIO& first = ratio[0];
    const SD_RATIO& second = ratio[1];
    InsertRatioInfo(&info, recTypeNames[0], 0, first.ratioDrive, second.ratioDrive);
    InsertRatioInfo(&info, recTypeNames[1], 0, first.ratioEvent, second.ratioEvent);
    InsertRatioInfo(&info, recTypeNames[2], 0, first.ratioPark, second.ratioPark);
    // Manual recordings are a number of files when the first card names one, else a share.
    InsertRatioInfo(&info, recTypeNames[3], first.numManual != 0 ? 1 : 0,
                    first.numManual != 0 ? first.numManual : first.ratioManual, second.numManual);
    // Stills are planned as numbers of files on both cards, hence the fixed 1.
    InsertRatioInfo(&info, recTypeNames[4], 1, first.numEventJpeg, second.numEventJpeg);
    InsertRatioInfo(&info, recTypeNames[5], 1, first.numUserJpeg, second.numUserJpeg);
    InsertRatioInfo(&info, recTypeNames[6], 0, first.ratioParkEvent, second.ratioParkEvent);
    recTypeInfo->push_back(info);
}

int GetRecTypeInfo(const std::vector<std::string>& modeNames, std::vector<SRecTypeInfo>* recTypeInfo)
{
    fprintf(stderr, "recTypeNum(%zu)\n", modeNames.size());
    for (size_t mode = 0; mode < modeNames.size(); mode++) {
        // The loop index itself is the setting's value, and it has to be saved before the ratios
        // are asked for.
        SaveSettingValue(QUOTA_SETTING_MEMORY_ASSIGN, static_cast<int>(mode));
        SD_RATIO ratio[QUOTA_SD_NUM] = {};
        GetMemorySpaceAssignRatio(QUOTA_SD_READY, ratio);
        CreateRatio(recTypeInfo, modeNames[mode], ratio);
        const SRecTypeInfo& added = recTypeInfo->back();
        fprintf(stderr, "strRecTypeName(%s), size(%zu)\n", added.modeName.c_str(), added.ratio.size());
        for (size_t type = 0; type < added.ratio.size(); type++) {
            const SSdRatioInfo& r = added.ratio[type];
            fprintf(stderr, "[%zu]isManual(%d), recName[%s] : ", type, r.isManual, r.recName.c_str());
            for (unsigned value : r.sdRatio) fprintf(stdout, "%u ", value);
            fprintf(stdout, "\n");
            fflush(stdout);
        }
    }
    return 0;
}

// Record types 0 to 4 use the entry of their index; the user stills share the
// still-picture entry, so the parking events use the entry before theirs.
static const SRecChannel& QuotaChannelOf(const SFileSize& level, size_t type)
{
    // Type 5 gives entry 4 and type 6 gives entry 5, so the seven types need just the six entries
    // made by InsertFileSize().
    return level.recChannel[type <= 4 ? type : type - 1];
}

// Joins what one card plans for a type with the size of one file. Only the first channel's size is
// used, and an empty list counts as size 0. Type 6, for example, gets recMode 64.
static klv::QuotaKind QuotaKindOf(const SFileSize& level, const SSdRatioInfo& info, size_t type, int sd)
{
    const SRecChannel& channel = QuotaChannelOf(level, type);
    klv::QuotaKind kind;
    kind.recMode = 1 << type;
    kind.countKind = info.isManual != 0;
    kind.value = info.sdRatio[sd];
    kind.fileSize = channel.fixedSize.empty() ? 0 : channel.fixedSize[0];
    return kind;
}

// Goes over each card twice: first it adds up what the types planned by number of files reserve,
// then it shares out the rest. The order is needed because each share depends on the full reserve.
void GetFileCount(const std::vector<SFileSize>& fileSizes, const std::vector<SRecTypeInfo>& recTypeInfo,
                  unsigned long long storageSize)
{
    fprintf(stderr, "\n");
    for (size_t level = 0; level < fileSizes.size(); level++) {
        fprintf(stderr, "######################################### bitrateLevel(%zu)\n", level);
        for (size_t mode = 0; mode < recTypeInfo.size(); mode++) {
            const SRecTypeInfo& info = recTypeInfo[mode];
            fprintf(stderr, "****************************** [%zu] %s\n", mode, info.modeName.c_str());
            // Set once per assignment and not per card, so the second card starts from the total
            // that the first one reached.
            unsigned long long reservedSize = QUOTA_RESERVED_SIZE;
            for (int sd = 0; sd < QUOTA_SD_NUM; sd++) {
                fprintf(stderr, "------------------- sdNum(%d)\n", sd);
                for (size_t type = 0; type < info.ratio.size(); type++) {
                    klv::QuotaKind kind = QuotaKindOf(fileSizes[level], info.ratio[type], type, sd);
                    // Shares reserve nothing, and a count of 0 means that the type is not planned
                    // on this card.
                    if (!kind.countKind || kind.value == 0) continue;
                    fprintf(stderr, "[%zu] %s : reservedSize(%llu) + (vecSdRatio[%d](%llu) * fixedSize(%llu))\n", type,
                            info.ratio[type].recName.c_str(), reservedSize, sd,
                            static_cast<unsigned long long>(kind.value), static_cast<unsigned long long>(kind.fileSize));
                    reservedSize += klv::ReserveOf(kind);
                    fprintf(stderr, "reservedSize(%llu)\n", reservedSize);
                }
                // The sizes are unsigned, so a plain subtraction would wrap to a huge number on a
                // small card. A card of 900000000 bytes is below the starting reserve of 996147200
                // and gets 0.
                unsigned long long storage = storageSize > reservedSize ? storageSize - reservedSize : 0;
                fprintf(stderr, "storageSize(%llu) = realStorageSize(%llu) - reservedSize(%llu)\n", storage,
                        storageSize, reservedSize);
                for (size_t type = 0; type < info.ratio.size(); type++) {
                    klv::QuotaKind kind = QuotaKindOf(fileSizes[level], info.ratio[type], type, sd);
                    if (kind.value == 0) continue;
                    const SRecChannel& channel = QuotaChannelOf(fileSizes[level], type);
                    // Milliseconds to seconds, pre-recording included: 50000 and 10000 give 60.
                    unsigned duration = (channel.duration + channel.preTime) / 1000;
                    // The division comes first and drops the part below 1000, so 60000 gives 300
                    // and 1500 gives 5.
                    unsigned timelapse = channel.timelapse / 1000 * 5;
                    fprintf(stderr, "isManual(%d), fixedSize(%llu), duration(%u)(dur(%u), pre(%u)), timelapse(%u)\n",
                            info.ratio[type].isManual, static_cast<unsigned long long>(kind.fileSize), duration,
                            channel.duration, channel.preTime, timelapse);
                    uint64_t files = 0;
                    uint64_t maxSize = 0;
                    // Fills in both results from the space left after the reserve; the totals
                    // printed next are the file count times the seconds of one file.
                    klv::ShareOf(kind, storage, &files, &maxSize);
                    fprintf(stderr,
                            "[%zu] %s : filsCount(%llu), maxSize(%llu), totalDuration(%llu (duration(%u))), "
                            "totalTimelapseDuration(%llu (timelapseDuration(%u)))\n",
                            type, info.ratio[type].recName.c_str(), static_cast<unsigned long long>(files),
                            static_cast<unsigned long long>(maxSize), static_cast<unsigned long long>(files * duration),
                            duration, static_cast<unsigned long long>(files * timelapse), timelapse);
                }
            }
        }
    }
}

// Returns 1 when the size of the card cannot be read, otherwise 0.
int QuotaMain()
{
    fprintf(stderr, "start!!\n");
    if (IsSystemSettingLoad() == 0) SettingLoad(0);
    // Both settings have to be read before the collectors run, since those overwrite them.
    int bitrateLevel = GetSettingValue(QUOTA_SETTING_BITRATE);
    int memoryAssign = GetSettingValue(QUOTA_SETTING_MEMORY_ASSIGN);

    unsigned long long storageSize = 0;
    // Comes before any setting is changed, so this early return has nothing to put back.
    if (GetStorageSize(QUOTA_ROOT_PATH, &storageSize) != 0) {
        fprintf(stderr, "GetStorageSize is failed!\n");
        return 1;
    }
    fprintf(stderr, "rootPath(%s), realStorageSize(%llu)\n", QUOTA_ROOT_PATH, storageSize);

    std::vector<SFileSize> fileSizes;
    GetFileSize(QUOTA_BITRATE_LEVEL_NUM, QUOTA_CHANNEL_NUM, &fileSizes);
    std::vector<SRecTypeInfo> recTypeInfo;
    GetRecTypeInfo(std::vector<std::string>(std::begin(memoryAssignNames), std::end(memoryAssignNames)), &recTypeInfo);
    GetFileCount(fileSizes, recTypeInfo, storageSize);

    // Puts the user's settings back after the last step that changes them; a new return between
    // the collectors and here would have to do the same.
    SaveSettingValue(QUOTA_SETTING_BITRATE, bitrateLevel);
    SaveSettingValue(QUOTA_SETTING_MEMORY_ASSIGN, memoryAssign);
    fprintf(stderr, "end!!\n");
    return 0;
}
