// The settings store: every value lives in memory (getters never wait), and
// two copies on storage, the unit's own and one on the card, each replaced
// atomically, so a save cut short by a power loss leaves the last good copy.
// Several processes share it: a save writes only what its process changed,
// under a lock, over the latest stored copy; another process sees it at its
// next load.
#include "settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
// Shared by the processes of the store (in RAM): the lock every save holds,
// and the count of changes marked with SetSettingUpdate by any of them.
constexpr const char* kLockFile = "/tmp/.config.lock";

struct SettingRow {
    int id;
    int defaultValue;
    int lowest;
    int highest;
    const char* name;
};

constexpr SettingRow kRows[] = {
#define X(id, name, defaultValue, lowest, highest, what) {id, defaultValue, lowest, highest, #name},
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

constexpr bool DefaultsInRange()
{
    for (const SettingRow& row : kRows)
        if (row.lowest > row.highest || row.defaultValue < row.lowest || row.defaultValue > row.highest) return false;
    return true;
}
static_assert(DefaultsInRange(), "setting_table.def: every default within its row's range");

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

// The lock file of the store, held exclusively while it is open.
class StoreLock {
public:
    StoreLock()
    {
        fd_ = open(BoardPath(kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~StoreLock()
    {
        if (fd_ >= 0) close(fd_);   // closing releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    // The shared change count kept in the lock file (0 when it holds none).
    uint64_t Count() const
    {
        char text[32] = {0};
        if (fd_ < 0 || pread(fd_, text, sizeof(text) - 1, 0) <= 0) return 0;
        return strtoull(text, nullptr, 10);
    }
    void SetCount(uint64_t count) const
    {
        if (fd_ < 0) return;
        char text[32];
        int length = snprintf(text, sizeof(text), "%llu\n", static_cast<unsigned long long>(count));
        if (ftruncate(fd_, 0) == 0 && pwrite(fd_, text, static_cast<size_t>(length), 0) == length) return;
    }

private:
    int fd_ = -1;
};

class SettingsStore {
public:
    SettingsStore() { StartAfresh(); }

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
        {
            std::lock_guard<std::mutex> lock(rowsMutex_);
            values_[row].store(value, std::memory_order_relaxed);
            // Back at what this process last loaded or saved: nothing of its own to write.
            changed_[row] = value != base_[row];
        }
        SettingDebug(3, "SaveSettingValue(%d %s, %d)\n", id, kRows[row].name, value);
        return 1;
    }

    // Every value back to its default; the next save writes every one of them.
    void ResetToDefaults()
    {
        std::lock_guard<std::mutex> lock(rowsMutex_);
        for (size_t i = 0; i < kRowCount; ++i) {
            values_[i].store(kRows[i].defaultValue, std::memory_order_relaxed);
            changed_[i] = true;
        }
    }

    // A process binds once, at its start, before it loads: it starts from
    // the defaults and knows nothing of the stored copies yet. Binding again
    // starts it over, so nothing it knew of copies it read or wrote before
    // (on another board) decides what its next save writes.
    void Bind(int owner, const char* model, const char* tag)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        StartAfresh();
        owner_ = owner;
        model_ = model != nullptr ? model : "";
        if (model_.size() >= kdsettings::kModelNameBytes) model_.resize(kdsettings::kModelNameBytes - 1);
        tag_ = tag != nullptr ? tag : "";
        SettingDebug(0, "SettingSetDebeg(owner:%d, model:%s, tag:%s)\n", owner_, model_.c_str(), tag_.c_str());
        seenCount_.store(SharedCount());
    }

    struct LoadOutcome {
        bool ownCopyLoaded = false;
        bool cardOfOtherModel = false;   // the card was prepared by another model
        std::string model;               // the model the copy taken claims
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
        std::vector<int> values = ReadLatest(caller, &outcome);
        if (outcome.ownCopyLoaded) storedModel_ = outcome.model;
        {
            std::lock_guard<std::mutex> rows(rowsMutex_);
            for (size_t i = 0; i < kRowCount; ++i) {
                values_[i].store(values[i], std::memory_order_relaxed);
                base_[i] = values[i];
                changed_[i] = false;
            }
        }
        seenCount_.store(SharedCount());
        loaded_.store(1);
        return outcome;
    }

    // Writes what this process changed since its last load or save over the
    // latest stored copy, to both copies, under the store's lock. 1 when
    // every copy tried was written.
    int Persist(const char* caller)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        StoreLock shared;
        if (!shared.Held()) SettingDebug(1, "%s: no lock file %s; saving without it\n", caller, kLockFile);
        LoadOutcome ignored;
        std::vector<int> merged = ReadLatest(nullptr, &ignored);
        std::array<int, kRowCount> mine{};
        std::array<bool, kRowCount> ours{};
        int count = 0;
        {
            std::lock_guard<std::mutex> rows(rowsMutex_);
            for (size_t i = 0; i < kRowCount; ++i) {
                ours[i] = changed_[i];
                mine[i] = values_[i].load(std::memory_order_relaxed);
                if (ours[i]) {
                    merged[i] = mine[i];
                    ++count;
                }
            }
        }
        kdsettings::SettingsImage image;
        image.generation = ++generation_;
        image.model = model_.empty() ? storedModel_ : model_;
        image.values.reserve(kRowCount);
        for (size_t i = 0; i < kRowCount; ++i) image.values.emplace_back(kRows[i].id, merged[i]);
        const std::vector<uint8_t> bytes = kdsettings::EncodeSettingsImage(image);

        int result = 1;
        std::string error;
        if (kdsettings::WriteFileAtomically(BoardPath(kMainFile), bytes, &error)) {
            SettingDebug(1, "%s: %s written (generation %u, %d value(s) of this process)\n", caller, kMainFile,
                         image.generation, count);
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
        if (result == 0) return 0;
        // Saved: these values are now what this process and the copies agree on.
        std::lock_guard<std::mutex> rows(rowsMutex_);
        for (size_t i = 0; i < kRowCount; ++i) {
            if (!ours[i]) continue;
            base_[i] = mine[i];
            changed_[i] = values_[i].load(std::memory_order_relaxed) != base_[i];
        }
        return 1;
    }

    int IsLoaded() const { return loaded_.load(); }

    // The change flag: this process's own mark, or a mark of any process
    // made since this one last loaded (or cleared).
    void MarkUpdated()
    {
        updated_.store(1);
        StoreLock shared;
        uint64_t count = shared.Count() + 1;
        shared.SetCount(count);
    }
    int IsUpdated()
    {
        if (updated_.load()) return 1;
        return SharedCount() != seenCount_.load() ? 1 : 0;
    }
    void ClearUpdated()
    {
        updated_.store(0);
        seenCount_.store(SharedCount());
    }

private:
    // The defaults, nothing loaded, saved or marked. Called with mutex_ held (or before any use).
    void StartAfresh()
    {
        {
            std::lock_guard<std::mutex> rows(rowsMutex_);
            for (size_t i = 0; i < kRowCount; ++i) {
                values_[i].store(kRows[i].defaultValue, std::memory_order_relaxed);
                base_[i] = kRows[i].defaultValue;
                changed_[i] = false;
            }
        }
        loaded_.store(0);
        updated_.store(0);
        generation_ = 0;
        storedModel_.clear();
    }

    static uint64_t SharedCount()
    {
        char text[32] = {0};
        int fd = open(BoardPath(kLockFile).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
        close(fd);
        return n > 0 ? strtoull(text, nullptr, 10) : 0;
    }

    // The newest good copy of this model, its values checked against their
    // ranges, or the defaults. Called with mutex_ held; `caller` null: quiet.
    std::vector<int> ReadLatest(const char* caller, LoadOutcome* outcome)
    {
        std::array<StoredCopy, 2> copies;
        copies[0].boardPath = kMainFile;
        copies[1].boardPath = kCardFile;
        const StoredCopy* best = nullptr;
        for (StoredCopy& copy : copies) {
            copy.status = kdsettings::ReadSettingsFile(BoardPath(copy.boardPath), &copy.image);
            if (copy.status == kdsettings::ReadStatus::Damaged && caller != nullptr) {
                SettingDebug(-1, KD_COLOR_RED "%s: %s is damaged, not used" KD_COLOR_END "\n", caller, copy.boardPath);
            }
            if (copy.status != kdsettings::ReadStatus::Valid) continue;
            generation_ = std::max(generation_, copy.image.generation);
            // A process that never named its model takes any model's settings,
            // and a copy saved by such a process claims no model.
            if (!model_.empty() && !copy.image.model.empty() && copy.image.model != model_) {
                if (caller != nullptr)
                    SettingDebug(-1, "%s: %s holds settings of model \"%s\", not \"%s\"\n", caller, copy.boardPath,
                                 copy.image.model.c_str(), model_.c_str());
                if (copy.boardPath == kCardFile) outcome->cardOfOtherModel = true;
                continue;
            }
            if (best == nullptr || copy.image.generation > best->image.generation) best = &copy;
        }

        std::vector<int> values(kRowCount);
        for (size_t i = 0; i < kRowCount; ++i) values[i] = kRows[i].defaultValue;
        if (best == nullptr) {
            if (caller != nullptr) SettingDebug(0, "%s: no stored settings of this model, defaults\n", caller);
            return values;
        }
        for (const auto& [id, value] : best->image.values) {
            int row = RowOf(id);
            if (row < 0) continue;
            const SettingRow& r = kRows[row];
            if (value < r.lowest || value > r.highest) {
                if (caller != nullptr)
                    SettingDebug(-1, "%s: %s %d(%s) holds %d, outside %d..%d: default %d\n", caller, best->boardPath,
                                 id, r.name, value, r.lowest, r.highest, r.defaultValue);
                continue;
            }
            values[row] = value;
        }
        outcome->model = best->image.model;
        outcome->ownCopyLoaded = true;
        if (caller != nullptr)
            SettingDebug(0, "%s: %s loaded (generation %u)\n", caller, best->boardPath, best->image.generation);
        return values;
    }

    // Values are single words: readers never take a lock.
    std::array<std::atomic<int>, kRowCount> values_;
    // What this process last loaded or saved, and which values it changed
    // since; guarded by rowsMutex_ (held only for moments, never over file work).
    std::mutex rowsMutex_;
    std::array<int, kRowCount> base_;
    std::array<bool, kRowCount> changed_;
    std::atomic<int> loaded_{0};
    std::atomic<int> updated_{0};
    std::atomic<uint64_t> seenCount_{0};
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
    return Store().Load("SettingLoad").cardOfOtherModel ? 1 : 0;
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
    Store().MarkUpdated();
    return 1;
}

int IsSettingUpdate()
{
    return Store().IsUpdated();
}

int ClearSettingUpdate()
{
    Store().ClearUpdated();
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
