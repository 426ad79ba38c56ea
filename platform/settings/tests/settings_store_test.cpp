// The store's contract: values in memory at once, lost on reload unless saved,
// kept across processes and power cuts, defaults from the table.
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "settings_file.h"

#include "setting_ids.h"
#include "settings_store.h"
#include "settings_test_support.h"

namespace {

struct TableRow {
    int id;
    int defaultValue;
    const char* name;
};

const TableRow kTable[] = {
#define X(id, name, defaultValue, lowest, highest, what) {id, defaultValue, #name},
#include "setting_table.def"
#undef X
};

using SettingsStoreTest = SettingsBoardTest;

std::string Got(int id, int value)
{
    return "get " + std::to_string(id) + " " + std::to_string(value);
}

TEST_F(SettingsStoreTest, WithNothingStoredEveryIdHoldsItsTableDefault)
{
    for (const TableRow& row : kTable) SaveSettingValue(row.id, row.defaultValue + 17);
    EXPECT_EQ(SettingBackupLoad(), 0) << "no stored copy exists";
    for (const TableRow& row : kTable) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GetSettingDefaultValue(row.id), row.defaultValue);
        EXPECT_EQ(GetSettingValue(row.id), row.defaultValue);
    }
    for (const TableRow& row : kTable) SaveSettingValue(row.id, row.defaultValue + 17);
    EXPECT_EQ(SettingLoad(0), 0);
    for (const TableRow& row : kTable) EXPECT_EQ(GetSettingValue(row.id), row.defaultValue) << row.name;
}

TEST_F(SettingsStoreTest, MakeDefaultSettingResetsMemoryButNotTheStoredCopy)
{
    SaveSettingValue(SETID_SPEAKER_VOLUME, 1);
    ASSERT_EQ(SettingSave(1), 1);
    SaveSettingValue(SETID_SECRET_PASSWORD, 1234);
    EXPECT_EQ(MakeDefaultSetting(), 1);
    EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), GetSettingDefaultValue(SETID_SPEAKER_VOLUME));
    EXPECT_EQ(GetSettingValue(SETID_SECRET_PASSWORD), GetSettingDefaultValue(SETID_SECRET_PASSWORD));
    SettingLoad(0);
    EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), 1);
}

TEST_F(SettingsStoreTest, UnknownIdsAnswerZeroAndKeepNothing)
{
    const int unknown[] = {-1, INT_MIN, 4, 155, 999, 100000, INT_MAX};
    for (int id : unknown) {
        SCOPED_TRACE(id);
        EXPECT_EQ(SaveSettingValue(id, 55), 0);
        EXPECT_EQ(GetSettingValue(id), 0);
        EXPECT_EQ(GetSettingDefaultValue(id), 0);
    }
}

TEST_F(SettingsStoreTest, SavedValueIsSeenAtOnceAndLostAtTheNextLoadUnlessSaved)
{
    // Nothing stored yet: the load falls back to the default.
    EXPECT_EQ(SaveSettingValue(SETID_SPEAKER_VOLUME, 1), 1);
    EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), 1);
    SettingLoad(1);
    EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), GetSettingDefaultValue(SETID_SPEAKER_VOLUME));

    // Stored 1, then 4 in memory only: the load brings back 1.
    SaveSettingValue(SETID_SPEAKER_VOLUME, 1);
    ASSERT_EQ(SettingSave(1), 1);
    SaveSettingValue(SETID_SPEAKER_VOLUME, 4);
    EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), 4);
    EXPECT_EQ(SettingLoad(1), 0);
    EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), 1);
}

TEST_F(SettingsStoreTest, SaveAndCloseMakeValuesSurviveIntoAFreshProcess)
{
    const std::vector<std::pair<const char*, std::function<int()>>> persisters = {
        {"SettingSave(1)", [] { return SettingSave(1); }},
        {"CloseSetting(1)", [] { return CloseSetting(1); }},
        {"CloseSetting(0)", [] { return CloseSetting(0); }},
    };
    int value = 100;
    for (const auto& [name, persist] : persisters) {
        SCOPED_TRACE(name);
        ++value;
        SaveSettingValue(SETID_SECRET_PASSWORD, value);
        SaveSettingValue(SETID_MEMORY_ASSIGN, value % 4);
        SaveSettingValue(SETID_ADAS_BONNET, 300 + value);
        ASSERT_EQ(persist(), 1);
        std::vector<std::string> got = RunProbe({"0", kTestModel, "backup", "get:121", "get:131", "get:63"});
        EXPECT_EQ(got, (std::vector<std::string>{"backup 1", Got(121, value), Got(131, value % 4),
                                                 Got(63, 300 + value)}));
    }
}

TEST_F(SettingsStoreTest, AnotherProcessSeesValuesOnlyAfterItsOwnLoad)
{
    SaveSettingValue(SETID_VOICE_RECORD, 1);
    ASSERT_EQ(SettingSave(1), 1);
    ASSERT_EQ(SettingLoad(0), 0);

    EXPECT_EQ(RunProbe({"0", kTestModel, "load", "set:135=0", "save"}),
              (std::vector<std::string>{"load 0", "set 135 1", "save 1"}));
    EXPECT_EQ(GetSettingValue(SETID_VOICE_RECORD), 1) << "memory changes only on a load";
    EXPECT_EQ(SettingLoad(1), 0);
    EXPECT_EQ(GetSettingValue(SETID_VOICE_RECORD), 0);

    // And back the other way: this process saves, the probe loads.
    SaveSettingValue(SETID_VOICE_RECORD, 1);
    ASSERT_EQ(SettingSave(1), 1);
    EXPECT_EQ(RunProbe({"0", kTestModel, "load", "get:135"}), (std::vector<std::string>{"load 0", Got(135, 1)}));
}

TEST_F(SettingsStoreTest, FreshProcessAnswersDefaultsBeforeAnyLoad)
{
    SaveSettingValue(SETID_SPEAKER_VOLUME, 0);
    ASSERT_EQ(SettingSave(1), 1);
    std::string defaultVolume = Got(137, GetSettingDefaultValue(SETID_SPEAKER_VOLUME));
    EXPECT_EQ(RunProbe({"0", kTestModel, "loaded", "get:137", "load", "loaded", "get:137"}),
              (std::vector<std::string>{"loaded 0", defaultVolume, "load 0", "loaded 1", Got(137, 0)}));
}

// A process that binds again, on another board, starts from the defaults:
// what it loaded and saved on the first board neither answers its getters
// nor keeps a value it sets again from its next save.
TEST_F(SettingsStoreTest, BindingAgainOnAnotherBoardStartsFromTheDefaults)
{
    SaveSettingValue(SETID_SPEAKER_VOLUME, 1);
    SaveSettingValue(SETID_VOICE_RECORD, 0);
    ASSERT_EQ(SettingSave(1), 1);
    ASSERT_EQ(SettingBackupLoad(), 1);
    ASSERT_EQ(IsSystemSettingLoad(), 1);
    SetSettingUpdate();

    std::string first = root_;
    std::string pattern = (std::filesystem::temp_directory_path() / "kd_settings_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* folder : {"/mnt/userdata", "/mnt/mmc/.CONFIG", "/tmp"})
        std::filesystem::create_directories(root_ + folder);
    setenv("KD_BOARD_ROOT", root_.c_str(), 1);
    std::filesystem::remove_all(first);

    SettingSetDebeg(1, kTestModel, "APP-Config");
    EXPECT_EQ(IsSystemSettingLoad(), 0);
    EXPECT_EQ(IsSettingUpdate(), 0);
    EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), GetSettingDefaultValue(SETID_SPEAKER_VOLUME));
    EXPECT_EQ(GetSettingValue(SETID_VOICE_RECORD), GetSettingDefaultValue(SETID_VOICE_RECORD));
    SaveSettingValue(SETID_SPEAKER_VOLUME, 1);
    ASSERT_EQ(SettingSave(1), 1);
    EXPECT_EQ(RunProbe({"0", kTestModel, "backup", "get:137", "get:135"}),
              (std::vector<std::string>{"backup 1", Got(137, 1),
                                        Got(135, GetSettingDefaultValue(SETID_VOICE_RECORD))}));
}

TEST_F(SettingsStoreTest, BothCopiesAreOwnerOnlyWhateverTheUmask)
{
    mode_t previous = umask(0);
    int saved = SettingSave(1);
    umask(previous);
    ASSERT_EQ(saved, 1);
    for (const std::string& file : {MainFile(), CardFile()}) {
        SCOPED_TRACE(file);
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // Nothing but the file itself is left behind by a completed save.
    EXPECT_EQ(FolderEntries(Host("/mnt/userdata")), std::vector<std::string>{".config.bin"});
    EXPECT_EQ(FolderEntries(Host("/mnt/mmc/.CONFIG")), std::vector<std::string>{".config.bin"});
}

TEST_F(SettingsStoreTest, CardCopyIsWrittenOnlyWhenTheCardFolderExists)
{
    std::filesystem::remove_all(Host("/mnt/mmc/.CONFIG"));
    SaveSettingValue(SETID_SPEAKER_VOLUME, 2);
    EXPECT_EQ(SettingSave(1), 1);
    EXPECT_FALSE(std::filesystem::exists(Host("/mnt/mmc/.CONFIG")));
    EXPECT_TRUE(std::filesystem::exists(MainFile()));
}

TEST_F(SettingsStoreTest, FailedMainCopyIsReportedAndTheCardCopyStillServes)
{
    std::filesystem::remove_all(Host("/mnt/userdata"));
    SaveSettingValue(SETID_SPEAKER_VOLUME, 2);
    EXPECT_EQ(SettingSave(1), 0) << "a copy that could not be written is a failure";
    SaveSettingValue(SETID_SPEAKER_VOLUME, 4);
    EXPECT_EQ(SettingBackupLoad(), 1);
    EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), 2);
}

// The two copies, and their contents one save earlier.
struct Copies {
    std::string main;
    std::string card;
    std::string oldMain;
    std::string oldCard;
};

// What a power cut or a bad card can leave behind, and which value must win.
struct DamageCase {
    const char* name;
    std::function<void(const Copies&)> damage;
    int expectedVolume;  // 2 = the last save, 1 = the save before, -1 = the default
    int expectedBackupLoad;
};

std::string Truncated(const std::string& bytes)
{
    return bytes.substr(0, bytes.size() / 2);
}

std::string Flipped(std::string bytes, size_t at)
{
    bytes[at % bytes.size()] ^= 0x10;
    return bytes;
}

TEST_F(SettingsStoreTest, ASaveCutShortOrADamagedCopyNeverLosesTheLastGoodValues)
{
    const std::vector<DamageCase> cases = {
        {"temporaries of a cut save left in both folders",
         [](const Copies& f) {
             WriteFileBytes(f.main + ".a1B2c3", Truncated(ReadFileBytes(f.main)));
             WriteFileBytes(f.card + ".Zz9Yy8", "");
         },
         2, 1},
        {"main copy truncated",
         [](const Copies& f) {
             WriteFileBytes(f.main, Truncated(ReadFileBytes(f.main)));
         },
         2, 1},
        {"main copy with one byte changed",
         [](const Copies& f) {
             std::string bytes = ReadFileBytes(f.main);
             WriteFileBytes(f.main, Flipped(bytes, bytes.size() / 2));
         },
         2, 1},
        {"main copy empty",
         [](const Copies& f) { WriteFileBytes(f.main, ""); }, 2,
         1},
        {"main copy missing",
         [](const Copies& f) {
             std::filesystem::remove(f.main);
         },
         2, 1},
        {"card copy damaged",
         [](const Copies& f) {
             WriteFileBytes(f.card, Flipped(ReadFileBytes(f.card), 7));
         },
         2, 1},
        {"cut between the two copies: card copy one save older",
         [](const Copies& f) {
             WriteFileBytes(f.card, f.oldCard);
         },
         2, 1},
        {"main copy one save older (its write failed)",
         [](const Copies& f) {
             WriteFileBytes(f.main, f.oldMain);
         },
         2, 1},
        {"main copy older and card copy damaged",
         [](const Copies& f) {
             WriteFileBytes(f.main, f.oldMain);
             WriteFileBytes(f.card, Truncated(ReadFileBytes(f.card)));
         },
         1, 1},
        {"both copies damaged",
         [](const Copies& f) {
             WriteFileBytes(f.main, Truncated(ReadFileBytes(f.main)));
             WriteFileBytes(f.card, Flipped(ReadFileBytes(f.card), 40));
         },
         -1, 0},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(MainFile());
        std::filesystem::remove(CardFile());
        MakeDefaultSetting();
        SaveSettingValue(SETID_SPEAKER_VOLUME, 1);
        ASSERT_EQ(SettingSave(1), 1);
        const Copies copies = {MainFile(), CardFile(), ReadFileBytes(MainFile()), ReadFileBytes(CardFile())};
        SaveSettingValue(SETID_SPEAKER_VOLUME, 2);
        ASSERT_EQ(SettingSave(1), 1);

        c.damage(copies);
        SaveSettingValue(SETID_SPEAKER_VOLUME, 4);  // unsaved, must not survive
        EXPECT_EQ(SettingBackupLoad(), c.expectedBackupLoad);
        int expected = c.expectedVolume >= 0 ? c.expectedVolume : GetSettingDefaultValue(SETID_SPEAKER_VOLUME);
        EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), expected);

        // The owner's start-up load clears what a cut save left, and the next
        // save puts both copies right again.
        EXPECT_EQ(FolderEntries(Host("/mnt/userdata")).size(), std::filesystem::exists(MainFile()) ? 1u : 0u);
        ASSERT_EQ(SettingSave(1), 1);
        EXPECT_EQ(ReadFileBytes(MainFile()), ReadFileBytes(CardFile()));
    }
}

TEST_F(SettingsStoreTest, AnotherModelsFileMakesSettingLoadReportItAndIsNotTaken)
{
    // Both copies written by another model.
    EXPECT_EQ(RunProbe({"1", "OTHER-9", "set:137=0", "save"}), (std::vector<std::string>{"set 137 1", "save 1"}));
    EXPECT_GT(SettingLoad(0), 0);
    EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), GetSettingDefaultValue(SETID_SPEAKER_VOLUME));
    EXPECT_EQ(SettingBackupLoad(), 0) << "another model's copy is not a valid copy for this one";

    // Saving replaces both copies with this model's.
    SaveSettingValue(SETID_SPEAKER_VOLUME, 1);
    ASSERT_EQ(SettingSave(1), 1);
    EXPECT_EQ(SettingLoad(0), 0);
    // A process that never names its model takes what is stored.
    EXPECT_EQ(RunProbe({"0", "-", "load", "get:137"}), (std::vector<std::string>{"load 0", Got(137, 1)}));

    // Only the unit's own copy is another model's: the defaults, and nothing to report.
    const std::string ownCard = ReadFileBytes(CardFile());
    const std::string ownCopy = ReadFileBytes(MainFile());
    RunProbe({"1", "OTHER-9", "set:137=0", "save"});
    std::filesystem::remove(CardFile());
    EXPECT_EQ(SettingLoad(0), 0) << "the card was not prepared by another model";
    EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), GetSettingDefaultValue(SETID_SPEAKER_VOLUME));
    WriteFileBytes(CardFile(), ownCard);
    WriteFileBytes(MainFile(), ownCopy);

    // Only the card comes from another unit: this unit's values stay, the card is reported.
    const std::string ownMain = ReadFileBytes(MainFile());
    RunProbe({"1", "OTHER-9", "set:137=0", "save"});
    WriteFileBytes(MainFile(), ownMain);
    EXPECT_GT(SettingLoad(0), 0);
    EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), 1);

    // A save by a process without a model claims none and counts as this model's.
    RunProbe({"0", "-", "set:137=4", "save"});
    EXPECT_EQ(SettingLoad(0), 0);
    EXPECT_EQ(GetSettingValue(SETID_SPEAKER_VOLUME), 4);
}

// Two processes change different settings: each save writes only what its
// process changed, over the latest stored copy, so neither puts the other's
// value back. Another process's save is seen here at the next load.
TEST_F(SettingsStoreTest, ASaveWritesOnlyThisProcesssChangesOverTheLatestCopy)
{
    ASSERT_EQ(SettingBackupLoad(), 0);
    EXPECT_EQ(RunProbe({"0", kTestModel, "backup", "set:214=77", "save"}),
              (std::vector<std::string>{"backup 0", "set 214 1", "save 1"}));
    EXPECT_EQ(GetSettingValue(SETID_MIC_VOLUME), GetSettingDefaultValue(SETID_MIC_VOLUME)) << "not loaded here yet";
    SaveSettingValue(SETID_SECRET_PASSWORD, 4321);
    ASSERT_EQ(CloseSetting(1), 1);
    EXPECT_EQ(RunProbe({"0", kTestModel, "load", "get:214", "get:121"}),
              (std::vector<std::string>{"load 0", Got(214, 77), Got(121, 4321)}))
        << "the closing save kept the other process's 77";

    // The other process saves a change of a value this one also holds: it stays
    // until this process changes that value itself.
    EXPECT_EQ(RunProbe({"0", kTestModel, "load", "set:121=1111", "save"}),
              (std::vector<std::string>{"load 0", "set 121 1", "save 1"}));
    SaveSettingValue(SETID_SPEAKER_VOLUME, 1);
    ASSERT_EQ(SettingSave(1), 1);
    EXPECT_EQ(RunProbe({"0", kTestModel, "load", "get:121", "get:137"}),
              (std::vector<std::string>{"load 0", Got(121, 1111), Got(137, 1)}));
    SettingLoad(1);
    EXPECT_EQ(GetSettingValue(SETID_SECRET_PASSWORD), 1111) << "seen at this process's next load";
    EXPECT_EQ(GetSettingValue(SETID_MIC_VOLUME), 77);

    // A value changed and put back is not this process's change.
    SaveSettingValue(SETID_MIC_VOLUME, 5);
    SaveSettingValue(SETID_MIC_VOLUME, 77);
    RunProbe({"0", kTestModel, "load", "set:214=60", "save"});
    ASSERT_EQ(SettingSave(1), 1);
    EXPECT_EQ(RunProbe({"0", kTestModel, "load", "get:214"}), (std::vector<std::string>{"load 0", Got(214, 60)}));
}

// Processes saving at the same moment, each its own setting: the lock makes
// each read-and-write whole, so every change survives.
TEST_F(SettingsStoreTest, SavesOfSeveralProcessesAtOnceLoseNothing)
{
    const int ids[] = {SETID_SECRET_PASSWORD, SETID_ADAS_HORIZON, SETID_MIC_VOLUME, SETID_SPEEDCAM_DISTANCE,
                       SETID_PELORA_DISTANCE, SETID_DRIVE_FILE_LENGTH};
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> probes;
        for (size_t i = 0; i < std::size(ids); ++i) {
            std::string set = "set:" + std::to_string(ids[i]) + "=" + std::to_string(20 + round * 10 + int(i));
            probes.emplace_back([set] { RunProbe({"0", kTestModel, set, "save", "save"}); });
        }
        for (std::thread& t : probes) t.join();
        std::vector<std::string> args = {"0", kTestModel, "load"};
        std::vector<std::string> expected = {"load 0"};
        for (size_t i = 0; i < std::size(ids); ++i) {
            args.push_back("get:" + std::to_string(ids[i]));
            expected.push_back(Got(ids[i], 20 + round * 10 + int(i)));
        }
        EXPECT_EQ(RunProbe(args), expected) << "round " << round;
    }
}

// The change flag answers for a change marked by any process since this one
// last loaded: the controller sees what the screen changed.
TEST_F(SettingsStoreTest, ChangeFlagSeesAnotherProcesssChangeUntilTheNextLoad)
{
    ASSERT_EQ(SettingLoad(0), 0);
    EXPECT_EQ(IsSettingUpdate(), 0);
    EXPECT_EQ(RunProbe({"0", kTestModel, "set:137=1", "update", "updated"}),
              (std::vector<std::string>{"set 137 1", "update 1", "updated 1"}));
    EXPECT_GT(IsSettingUpdate(), 0) << "marked by the other process";
    EXPECT_EQ(RunProbe({"0", kTestModel, "updated"}), std::vector<std::string>{"updated 0"})
        << "a process started since sees no change of its own time";
    SettingLoad(1);
    EXPECT_EQ(IsSettingUpdate(), 0) << "the load took it";

    RunProbe({"0", kTestModel, "update"});
    EXPECT_GT(IsSettingUpdate(), 0);
    EXPECT_EQ(ClearSettingUpdate(), 1);
    EXPECT_EQ(IsSettingUpdate(), 0) << "the change dropped";
}

// Values read from storage are checked against their rows' ranges; one
// outside takes its default, with a line in the log.
TEST_F(SettingsStoreTest, StoredValuesOutsideTheirRangeTakeTheirDefaults)
{
    const struct {
        int id;
        int stored;
        bool kept;
    } cases[] = {
        {SETID_DRIVE_FILE_LENGTH, 0, false},   {SETID_DRIVE_FILE_LENGTH, -5, false},
        {SETID_DRIVE_FILE_LENGTH, 601, false}, {SETID_DRIVE_FILE_LENGTH, 5, true},
        {SETID_DRIVE_FILE_LENGTH, 600, true},  {SETID_EVENT_POST_LENGTH, 4, false},
        {SETID_SPEAKER_VOLUME, 5, false},      {SETID_SPEAKER_VOLUME, 4, true},
        {SETID_ADAS_BONNET, 239, false},       {SETID_MIC_VOLUME, INT_MIN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " = " + std::to_string(c.stored));
        kdsettings::SettingsImage image;
        image.generation = 7;
        image.model = kTestModel;
        image.values = {{c.id, c.stored}, {SETID_SECRET_PASSWORD, 1234}};
        std::vector<uint8_t> bytes = kdsettings::EncodeSettingsImage(image);
        WriteFileBytes(MainFile(), std::string(bytes.begin(), bytes.end()));
        std::filesystem::remove(CardFile());
        testing::internal::CaptureStdout();
        EXPECT_EQ(SettingBackupLoad(), 1);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(GetSettingValue(c.id), c.kept ? c.stored : GetSettingDefaultValue(c.id));
        EXPECT_EQ(GetSettingValue(SETID_SECRET_PASSWORD), 1234) << "the other values stay";
        EXPECT_EQ(log.find("outside") != std::string::npos, !c.kept) << log;
    }
}

TEST_F(SettingsStoreTest, ChangeFlagIsSetUntilCleared)
{
    EXPECT_EQ(IsSettingUpdate(), 0);
    EXPECT_EQ(SetSettingUpdate(), 1);
    EXPECT_GT(IsSettingUpdate(), 0);
    ASSERT_EQ(SettingSave(1), 1);
    SettingLoad(1);
    EXPECT_GT(IsSettingUpdate(), 0) << "only ClearSettingUpdate ends a pending change";
    EXPECT_EQ(ClearSettingUpdate(), 1);
    EXPECT_EQ(IsSettingUpdate(), 0);
}

TEST_F(SettingsStoreTest, ManyThreadsReadWriteSaveAndLoadAtOnce)
{
    // Writers own distinct ids and write values from 1000 up (within every
    // id's range); readers check that every value they see is a default, a
    // written or a reloaded one.
    const int writerIds[] = {SETID_SECRET_PASSWORD, SETID_NET_TIME_ZONE, SETID_SPEEDCAM_DISTANCE, SETID_PELORA_DISTANCE};
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    std::vector<int> lastWritten(std::size(writerIds), 0);
    for (size_t w = 0; w < std::size(writerIds); ++w) {
        threads.emplace_back([&, w] {
            for (int v = 1000; v < 5000; ++v) {
                SaveSettingValue(writerIds[w], v);
                lastWritten[w] = v;
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!stop) {
                for (int id : writerIds) {
                    int v = GetSettingValue(id);
                    if (v != GetSettingDefaultValue(id) && (v < 1000 || v >= 5000)) ++badReads;
                }
                GetSettingValue(SETID_SPEAKER_VOLUME);
            }
        });
    }
    threads.emplace_back([&] {
        while (!stop) SettingSave(1);
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 20 && !stop; ++i) SettingLoad(1);
    });
    threads.emplace_back([&] {
        while (!stop) {
            SetSettingUpdate();
            IsSettingUpdate();
            ClearSettingUpdate();
        }
    });
    for (size_t w = 0; w < std::size(writerIds); ++w) threads[w].join();
    stop = true;
    for (size_t i = std::size(writerIds); i < threads.size(); ++i) threads[i].join();
    EXPECT_EQ(badReads.load(), 0);

    // Once all is quiet, memory, the stored copy and a fresh process agree.
    for (size_t w = 0; w < std::size(writerIds); ++w) SaveSettingValue(writerIds[w], lastWritten[w]);
    ASSERT_EQ(SettingSave(1), 1);
    std::vector<std::string> expected = {"load 0"};
    std::vector<std::string> args = {"0", kTestModel, "load"};
    for (size_t w = 0; w < std::size(writerIds); ++w) {
        args.push_back("get:" + std::to_string(writerIds[w]));
        expected.push_back(Got(writerIds[w], 4999));
    }
    EXPECT_EQ(RunProbe(args), expected);
}

}  // namespace
