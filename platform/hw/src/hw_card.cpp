// Card operations. On a PC the card model of the board folder decides what a
// mount, an unmount, statfs and mkfs.fat do; the mount table itself is the
// board's (platform/board).
#include "hw_card.h"

#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "board.h"
#include "board_sim.h"
#include "hw_sim.h"

#ifdef KD_TARGET_BOARD

// On the target these calls go straight to the board layer, with no card model in between, so
// results and errno are whatever that layer leaves.
int HwCardMount(const char* device, const char* target, const char* type, unsigned long flags, const char* options)
{
    return BoardMount(device, target, type, flags, options);
}

int HwCardUmount(const char* target)
{
    return BoardUmount(target);
}

int HwCardStatfs(const char* path, struct statfs* out)
{
    return BoardStatfs(path, out);
}

int HwCardRunArgv(const std::vector<std::string>& argv)
{
    return BoardRunArgv(argv);
}

// Asks the kernel to write out the buffers of all file systems; sync() reports no error, so a
// caller learns nothing about failed writes.
void HwCardSync()
{
    sync();
}

#else

namespace {

// File system types as statfs reports them in f_type; HwCardStatfs replaces the figures only for
// these two.
const long kFatMagic = 0x4D44;
const long kFuseMagic = 0x65735546;

// Takes the path through the board's mapping and back, so that it can be compared with the literal
// paths below. A null path becomes an empty string, which matches no slot, and the call then falls
// through to the board layer.
std::string BoardForm(const char* path)
{
    return path == nullptr ? std::string() : BoardUnmapPath(BoardPath(path));
}

// The slot whose card a block device or a folder stands for; -1 for none.
int SlotOfDevice(const std::string& device)
{
    if (device == "/dev/mmcblk0" || device == "/dev/mmcblk0p1") return 0;
    if (device == "/dev/mmcblk1" || device == "/dev/mmcblk1p1") return 1;
    return -1;
}

// The folder itself or anything below it counts. The character after the prefix must be a slash,
// so "/mnt/mmc1/a" is not taken for something under "/mnt/mmc", while "/mnt/mmc/a" gives slot 0.
int SlotOfFolder(const std::string& path)
{
    auto under = [&](const std::string& dir) {
        return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                               path[dir.size()] == '/');
    };
    if (under("/mnt/mmc1")) return 1;
    if (under("/mnt/mmc")) return 0;
    return -1;
}

// One operation on a card at a time: a second one while another is under way
// fails as busy and is journaled, as a fault of its caller.
std::mutex operationLock;
// Name of the running operation for each slot, null when the slot is idle; read and written only
// under operationLock.
const char* operationUnderWay[2] = {nullptr, nullptr};

// Claims a slot for the lifetime of the object. The caller must test Ok() before it touches the
// card, and must keep the object alive until the board call has returned, because the destructor
// frees the slot. The slot must be 0 or 1, as it indexes operationUnderWay.
class CardOperation {
public:
    CardOperation(int slot, const char* what, const hw::CardModel& model) : slot_(slot)
    {
        {
            std::lock_guard<std::mutex> hold(operationLock);
            if (operationUnderWay[slot_] != nullptr) {
                BoardJournal("card: %s of slot %d refused: overlapping operations (%s under way)", what, slot_,
                             operationUnderWay[slot_]);
                // From here -1 marks a refused claim: Ok() turns false and the destructor leaves
                // the other operation's mark alone.
                slot_ = -1;
                return;
            }
            operationUnderWay[slot_] = what;
        }
        // The delay runs after the lock is released but with the slot already claimed, so an
        // overlapping call is refused at once instead of waiting its turn, and the other slot
        // stays usable.
        if (model.operationDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(model.operationDelayMs));
    }
    ~CardOperation()
    {
        if (slot_ < 0) return;
        std::lock_guard<std::mutex> hold(operationLock);
        operationUnderWay[slot_] = nullptr;
    }
    bool Ok() const { return slot_ >= 0; }

private:
    int slot_;
};

// Counts one failing mount; false when the card mounts this time.
bool MountFails(int slot, hw::CardModel* model)
{
    // Zero means no fault, a positive number is the count of mounts still to fail, and a negative
    // one fails every time without being changed. With 2, the first mount fails and stores 1, the
    // second fails and stores 0, and the third succeeds. The count is written back because each
    // call reads the model afresh.
    if (model->mountFailures == 0) return false;
    if (model->mountFailures > 0) {
        model->mountFailures--;
        hw::WriteCardModel(slot, *model);
    }
    return true;
}

// Fails the way the system calls do. Callers journal first and call this last, so nothing runs
// between setting errno and the return.
int Refused(int error)
{
    errno = error;
    return -1;
}

}  // namespace

// Devices that are not a card slot, and calls without a type, go to the board unchanged. For a
// card the checks run in order: overlap (EBUSY), card fault (EIO), wrong file system (EINVAL);
// only then does the board enter the mount.
int HwCardMount(const char* device, const char* target, const char* type, unsigned long flags, const char* options)
{
    std::string dev = BoardForm(device);
    int slot = SlotOfDevice(dev);
    if (slot < 0 || type == nullptr) return BoardMount(device, target, type, flags, options);
    hw::CardModel model = hw::ReadCardModel(slot);
    CardOperation operation(slot, "mount", model);
    if (!operation.Ok()) return Refused(EBUSY);
    // Without a device node there is no card to fail, so no failure is counted and BoardMount
    // decides the result.
    if (access(BoardPath(dev).c_str(), F_OK) == 0) {
        if (MountFails(slot, &model)) {
            BoardJournal("mount: %s on %s failed: card fault (card model)", dev.c_str(), BoardForm(target).c_str());
            return Refused(EIO);
        }
        // Only a vfat mount is compared with the model's file system; other types pass on to the
        // board.
        if (strcmp(type, "vfat") == 0 && model.fs != "vfat") {
            BoardJournal("mount: %s on %s failed: no FAT file system on the card (%s)", dev.c_str(),
                         BoardForm(target).c_str(), model.fs.c_str());
            return Refused(EINVAL);
        }
    }
    const char* given = options != nullptr && *options ? options : "rw,relatime";
    // A read-only card replaces the whole option string, so options given by the caller are
    // dropped in that case.
    return BoardMount(device, target, type, flags, model.readOnly ? "ro,relatime" : given);
}

// The slot is found from the folder, since an unmount names no device. A busy card is refused
// before the board is asked, so its mount stays in place.
int HwCardUmount(const char* target)
{
    int slot = SlotOfFolder(BoardForm(target));
    if (slot < 0) return BoardUmount(target);
    hw::CardModel model = hw::ReadCardModel(slot);
    CardOperation operation(slot, "unmount", model);
    if (!operation.Ok()) return Refused(EBUSY);
    if (model.busy) {
        BoardJournal("umount: %s failed: target is busy (card model)", BoardForm(target).c_str());
        return Refused(EBUSY);
    }
    return BoardUmount(target);
}

// The board fills the structure first, and for a mounted card the size fields are then overwritten
// from the model. On success errno is put back to its value on entry, since reading the model may
// disturb it; on failure the board's errno stays.
int HwCardStatfs(const char* path, struct statfs* out)
{
    int savedErrno = errno;
    if (BoardStatfs(path, out) != 0) return -1;
    int slot = SlotOfFolder(BoardForm(path));
    // A card folder with some other file system type is not a mounted card, so the board's own
    // figures stand.
    if (slot < 0 || (out->f_type != kFatMagic && out->f_type != kFuseMagic)) {
        errno = savedErrno;
        return 0;
    }
    // A mounted card: its size and clusters are the model's.
    hw::CardModel model = hw::ReadCardModel(slot);
    long cluster = model.clusterKb > 0 ? model.clusterKb : 32;
    long long size = model.sizeMb > 0 ? model.sizeMb : 0;
    // A negative free size, or one above the card's size, counts as an empty card: size 1000 with
    // free -1 gives 1000 free.
    long long free = model.freeMb >= 0 && model.freeMb <= size ? model.freeMb : size;
    out->f_bsize = cluster * 1024;
    out->f_frsize = cluster * 1024;
    // Megabytes become clusters by way of kilobytes: 1000 MB with 32 KB clusters is 1000 * 1024 /
    // 32 = 32000 blocks. The product is a long long, so large cards don't overflow where long has
    // 32 bits.
    out->f_blocks = static_cast<fsblkcnt_t>(size * 1024 / cluster);
    out->f_bfree = static_cast<fsblkcnt_t>(free * 1024 / cluster);
    out->f_bavail = out->f_bfree;
    errno = savedErrno;
    return 0;
}

// Intercepts the two programs that touch a card directly; others, and devices outside the slots,
// run through the board. Simulated failures return status 1, as a failing program would, and
// journal the same run and done lines.
int HwCardRunArgv(const std::vector<std::string>& argv)
{
    if (argv.empty()) return -1;
    const std::string& program = argv[0];
    if (program != "mkfs.fat" && program != "mount.exfat") return BoardRunArgv(argv);

    // The device is the last word for mkfs.fat, the one before the folder for mount.exfat.
    size_t deviceAt = program == "mkfs.fat" ? argv.size() - 1 : (argv.size() >= 3 ? argv.size() - 2 : 0);
    // A mount.exfat call with fewer than three words picks index 0, the program name, which
    // matches no slot and so goes to the board.
    std::string dev = BoardForm(argv[deviceAt].c_str());
    int slot = SlotOfDevice(dev);
    if (slot < 0) return BoardRunArgv(argv);
    hw::CardModel model = hw::ReadCardModel(slot);
    std::string line;
    for (const std::string& word : argv) line += (line.empty() ? "" : " ") + word;

    if (program == "mount.exfat") {
        CardOperation operation(slot, "mount", model);
        if (!operation.Ok()) return 1;
        // The node is tested first, so a missing card uses up none of the counted failures.
        bool fails = access(BoardPath(dev).c_str(), F_OK) == 0 && MountFails(slot, &model);
        if (fails || model.fs != "exfat") {
            BoardJournal("run: %s", line.c_str());
            BoardJournal("done: %s; status 1", fails ? "card fault (card model)" : "no exFAT file system on the card");
            return 1;
        }
        return BoardRunArgv(argv);
    }

    CardOperation operation(slot, "mkfs", model);
    if (!operation.Ok()) return 1;
    if (model.mkfsFails) {
        BoardJournal("run: %s", line.c_str());
        BoardJournal("done: card fault (card model): %s not formatted; status 1", dev.c_str());
        return 1;
    }
    int status = BoardRunArgv(argv);
    // Only a successful format changes the model; the next vfat mount then finds a file system,
    // and statfs shows the new cluster size.
    if (status == 0) {
        int sectors = 64;
        for (size_t i = 1; i + 1 < argv.size(); i++)
            if (argv[i] == "-s") sectors = atoi(argv[i + 1].c_str());
        // Accepts the joined form as well, such as "-s128". It is scanned second, so it wins over
        // a separate "-s 64", and within each form the last one counts.
        for (const std::string& word : argv)
            if (word.size() > 2 && word.compare(0, 2, "-s") == 0) sectors = atoi(word.c_str() + 2);
        model.fs = "vfat";
        // Sectors of 512 bytes, two to a kilobyte: 64 sectors make 32 KB clusters. Zero or text
        // that is no number falls back to 32.
        model.clusterKb = sectors > 0 ? sectors / 2 : 32;
        // Negative stands for wholly free, see HwCardStatfs.
        model.freeMb = -1;
        model.readOnly = false;
        hw::WriteCardModel(slot, model);
    }
    return status;
}

// Does nothing on a PC, so a simulated sync doesn't flush the host's own disks.
void HwCardSync()
{
}

#endif
