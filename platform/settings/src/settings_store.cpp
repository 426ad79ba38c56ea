// The settings store: every value lives in memory (getters never wait), and
// two copies on storage, the unit's own and one on the card, each replaced
// atomically, so a save cut short by a power loss leaves the last good copy.
#include "settings_store.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "board.h"
#include "debug_print.h"
#include "settings_file.h"

namespace {

KD_DECLARE_DEBUG(SettingDebug);
KD_DEFINE_DEBUG(SettingDebug, "[SETTING] ", "BB_DEBUG_SETTING")

constexpr const char* kMainFile = "/mnt/userdata/.config.bin";
constexpr const char* kCardFolder = "/mnt/mmc/.CONFIG";
constexpr const char* kCardFile = "/mnt/mmc/.CONFIG/.config.bin";

struct SettingRow {
    int id;
    int defaultValue;
    const char* name;
};

constexpr SettingRow kRows[] = {
#define X(id, name, defaultValue, what) {id, defaultValue, #name},
#include "setting_table.def"
#undef X
};
constexpr size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

constexpr bool IdsAreValid()
{
    for (size_t i = 0; i < kRowCount; ++i) {
        if (kRows[i].id < 0 || kRows[i].id > 65535) return false;
        for (size_t j = i + 1; j < kRowCount; ++j)
            if (kRows[i].id == kRows[j].id) return false;
    }
    return true;
}
static_assert(IdsAreValid(), "setting_table.def: every id once, 0 to 65535");

constexpr int MaxId()
{
    int m = 0;
    for (const SettingRow& row : kRows) m = std::max(m, row.id);
    return m;
}
constexpr int kMaxId = MaxId();

// id -> row, -1 for ids the table does not have.
constexpr std::array<int, kMaxId + 1> MakeRowIndex()
{
    std::array<int, kMaxId + 1> index{};
    for (size_t i = 0; i < index.size(); ++i) index[i] = -1;
    for (size_t i = 0; i < kRowCount; ++i) index[kRows[i].id] = static_cast<int>(i);
    return index;
}
constexpr std::array<int, kMaxId + 1> kRowIndex = MakeRowIndex();

int RowOf(int id)
{
    if (id < 0 || id > kMaxId) return -1;
    return kRowIndex[id];
}

struct StoredCopy {
    const char* boardPath = nullptr;
    kdsettings::ReadStatus status = kdsettings::ReadStatus::Missing;
    kdsettings::SettingsImage image;
};

class SettingsStore {
public:
    SettingsStore() { ResetToDefaults(); }

    int Get(int id, const char* caller) const
    {
        int row = RowOf(id);
        if (row < 0) {
            SettingDebug(1, "%s(%d): unknown id\n", caller, id);
            return 0;
        }
        return values_[row].load(std::memory_order_relaxed);
    }

    int Default(int id) const
    {
        int row = RowOf(id);
        if (row < 0) {
            SettingDebug(1, "GetSettingDefaultValue(%d): unknown id\n", id);
            return 0;
        }
        return kRows[row].defaultValue;
    }

    int Set(int id, int value)
    {
        int row = RowOf(id);
        if (row < 0) {
            SettingDebug(1, "SaveSettingValue(%d, %d): unknown id\n", id, value);
            return 0;
        }
        values_[row].store(value, std::memory_order_relaxed);
        SettingDebug(3, "SaveSettingValue(%d %s, %d)\n", id, kRows[row].name, value);
        return 1;
    }

    void ResetToDefaults()
    {
        for (size_t i = 0; i < kRowCount; ++i) values_[i].store(kRows[i].defaultValue, std::memory_order_relaxed);
    }

    void Bind(int owner, const char* model, const char* tag)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        owner_ = owner;
        model_ = model != nullptr ? model : "";
        if (model_.size() >= kdsettings::kModelNameBytes) model_.resize(kdsettings::kModelNameBytes - 1);
        tag_ = tag != nullptr ? tag : "";
        SettingDebug(0, "SettingSetDebeg(owner:%d, model:%s, tag:%s)\n", owner_, model_.c_str(), tag_.c_str());
    }

    struct LoadOutcome {
        bool ownCopyLoaded = false;
        bool otherModelFound = false;
    };

    // Replaces every value with the newest good copy of this model, or the defaults.
    LoadOutcome Load(const char* caller)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (owner_ > 0) {
            // Only the owner, before the other processes start, clears what a cut save left.
            for (const char* path : {kMainFile, kCardFile}) {
                int removed = kdsettings::RemoveStaleTemporaries(BoardPath(path));
                if (removed > 0) SettingDebug(0, "%s: removed %d unfinished save(s) of %s\n", caller, removed, path);
            }
        }
        LoadOutcome outcome;
        std::array<StoredCopy, 2> copies;
        copies[0].boardPath = kMainFile;
        copies[1].boardPath = kCardFile;
        const StoredCopy* best = nullptr;
        for (StoredCopy& copy : copies) {
            copy.status = kdsettings::ReadSettingsFile(BoardPath(copy.boardPath), &copy.image);
            if (copy.status == kdsettings::ReadStatus::Damaged) {
                SettingDebug(-1, KD_COLOR_RED "%s: %s is damaged, not used" KD_COLOR_END "\n", caller, copy.boardPath);
            }
            if (copy.status != kdsettings::ReadStatus::Valid) continue;
            generation_ = std::max(generation_, copy.image.generation);
            // A process that never named its model takes any model's settings,
            // and a copy saved by such a process claims no model.
            if (!model_.empty() && !copy.image.model.empty() && copy.image.model != model_) {
                SettingDebug(-1, "%s: %s holds settings of model \"%s\", not \"%s\"\n", caller, copy.boardPath,
                             copy.image.model.c_str(), model_.c_str());
                outcome.otherModelFound = true;
                continue;
            }
            if (best == nullptr || copy.image.generation > best->image.generation) best = &copy;
        }

        std::vector<int> values(kRowCount);
        for (size_t i = 0; i < kRowCount; ++i) values[i] = kRows[i].defaultValue;
        if (best != nullptr) {
            for (const auto& [id, value] : best->image.values) {
                int row = RowOf(id);
                if (row >= 0) values[row] = value;
            }
            storedModel_ = best->image.model;
            outcome.ownCopyLoaded = true;
            SettingDebug(0, "%s: %s loaded (generation %u)\n", caller, best->boardPath, best->image.generation);
        } else {
            SettingDebug(0, "%s: no stored settings of this model, defaults\n", caller);
        }
        for (size_t i = 0; i < kRowCount; ++i) values_[i].store(values[i], std::memory_order_relaxed);
        loaded_.store(1);
        return outcome;
    }

    // Writes the values in memory to both copies. 1 when every copy tried was written.
    int Persist(const char* caller)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Another process may have saved since; its generation must be passed.
        for (const char* path : {kMainFile, kCardFile}) {
            kdsettings::SettingsImage onDisk;
            if (kdsettings::ReadSettingsFile(BoardPath(path), &onDisk) == kdsettings::ReadStatus::Valid)
                generation_ = std::max(generation_, onDisk.generation);
        }
        kdsettings::SettingsImage image;
        image.generation = ++generation_;
        image.model = model_.empty() ? storedModel_ : model_;
        image.values.reserve(kRowCount);
        for (size_t i = 0; i < kRowCount; ++i)
            image.values.emplace_back(kRows[i].id, values_[i].load(std::memory_order_relaxed));
        const std::vector<uint8_t> bytes = kdsettings::EncodeSettingsImage(image);

        int result = 1;
        std::string error;
        if (kdsettings::WriteFileAtomically(BoardPath(kMainFile), bytes, &error)) {
            SettingDebug(1, "%s: %s written (generation %u)\n", caller, kMainFile, image.generation);
        } else {
            SettingDebug(-1, KD_COLOR_RED "%s: %s not written: %s" KD_COLOR_END "\n", caller, kMainFile, error.c_str());
            result = 0;
        }
        if (!kdsettings::FolderExists(BoardPath(kCardFolder))) {
            SettingDebug(1, "%s: no %s, card copy not written\n", caller, kCardFolder);
        } else if (kdsettings::WriteFileAtomically(BoardPath(kCardFile), bytes, &error)) {
            SettingDebug(1, "%s: %s written (generation %u)\n", caller, kCardFile, image.generation);
        } else {
            SettingDebug(-1, KD_COLOR_RED "%s: %s not written: %s" KD_COLOR_END "\n", caller, kCardFile, error.c_str());
            result = 0;
        }
        return result;
    }

    int IsLoaded() const { return loaded_.load(); }
    void SetUpdated(int on) { updated_.store(on); }
    int IsUpdated() const { return updated_.load(); }

private:
    // Values are single words: readers never take the lock.
    std::array<std::atomic<int>, kRowCount> values_;
    std::atomic<int> loaded_{0};
    std::atomic<int> updated_{0};
    // Guards the process binding, the save generation and all file work.
    std::mutex mutex_;
    int owner_ = 0;
    std::string model_;
    std::string tag_;
    std::string storedModel_;
    uint32_t generation_ = 0;
};

SettingsStore& Store()
{
    static SettingsStore store;
    return store;
}

}  // namespace

int SettingSetDebeg(int owner, const char* model, const char* tag)
{
    Store().Bind(owner, model, tag);
    return 1;
}

int SettingBackupLoad()
{
    return Store().Load("SettingBackupLoad").ownCopyLoaded ? 1 : 0;
}

int SettingLoad(int mode)
{
    SettingDebug(1, "SettingLoad(%d)\n", mode);
    return Store().Load("SettingLoad").otherModelFound ? 1 : 0;
}

int IsSystemSettingLoad()
{
    return Store().IsLoaded();
}

int SettingSave(int flag)
{
    SettingDebug(1, "SettingSave(%d)\n", flag);
    return Store().Persist("SettingSave");
}

int CloseSetting(int final)
{
    SettingDebug(0, "CloseSetting(%d)\n", final);
    return Store().Persist("CloseSetting");
}

int MakeDefaultSetting()
{
    Store().ResetToDefaults();
    SettingDebug(0, "MakeDefaultSetting\n");
    return 1;
}

int SetSettingUpdate()
{
    Store().SetUpdated(1);
    return 1;
}

int IsSettingUpdate()
{
    return Store().IsUpdated();
}

int ClearSettingUpdate()
{
    Store().SetUpdated(0);
    return 1;
}

int GetSettingValue(int id)
{
    return Store().Get(id, "GetSettingValue");
}

int SaveSettingValue(int id, int value)
{
    return Store().Set(id, value);
}

int GetSettingDefaultValue(int id)
{
    return Store().Default(id);
}
