// The board folder's simulated hardware, written by tests and the kdhw tool.
#include "hw_sim.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "board.h"
#include "board_sim.h"
#include "hw_files.h"

namespace hw {

namespace {

const char* const kAdcNode = "/sys/devices/platform/gpadc_iio/gp1data";
const char* const kAccNode = "/sys/devices/platform/soc/gpiokey/acc_raw";

// A card's CSD register as the kernel shows it; the fourth digit from the end
// holds bits 15-12 (copy flag, permanent and temporary write protection).
const char* const kCsd = "400e00325b5900003b377f800a404000";
// Differs from kCsd in that one digit: 4 is binary 0100 and 5 is 0101, which sets bit 12, the
// temporary write protection.
const char* const kCsdWriteProtected = "400e00325b5900003b377f800a405000";

std::string Disk(int slot)
{
    return slot == 0 ? "mmcblk0" : "mmcblk1";
}

bool Write(const std::string& boardPath, const std::string& text)
{
    return BoardRoot().empty() ? false : WriteWholeFile(BoardPath(boardPath), text);
}

// The fallback covers a missing or empty value only; text that is not a number gives 0. Base 0
// accepts the "0x" form that WriteCardModel uses for partition_type, and reads a leading 0 as
// octal.
int ToInt(const std::map<std::string, std::string>& conf, const char* key, int fallback)
{
    auto found = conf.find(key);
    if (found == conf.end() || found->second.empty()) return fallback;
    return static_cast<int>(strtol(found->second.c_str(), nullptr, 0));
}

// The supply conversion of the battery device: ADC count to raw millivolts,
// then the input-path correction.
int AdcToMillivolts(int a)
{
    // Three straight lines that nearly meet at the break points: count 1080 gives 6000 + 100 * 450
    // / 15 = 9000, where the second line starts. Counts below 630 go under 6000.
    if (a <= 1080) return 6000 + static_cast<int>(100.0f * static_cast<float>(a - 630) / 15.0f);
    if (a <= 1915) return 9000 + static_cast<int>(100.0f * static_cast<float>(a - 1080) / 14.0f);
    return 15000 + static_cast<int>(100.0f * static_cast<float>(a - 1915) / 13.5f);
}

// Takes off 300 mV below 18 V and 600 mV from there on, plus 100 mV without a rear camera. So
// 12400 becomes 12000 without one. The result steps down at the limit: 17999 gives 17599, but
// 18000 gives 17300.
int Corrected(int mv, bool rearCamera)
{
    if (mv < 18000) {
        mv -= 300;
        // Very low readings return here and skip the 100 mV step: 350 becomes 50 with or without
        // the camera.
        if (mv <= 99) return mv < 0 ? 0 : mv;
    } else {
        mv -= 600;
    }
    if (!rearCamera) mv -= 100;
    return mv < 0 ? 0 : mv;
}

}  // namespace

std::string CardModelPath(int slot)
{
    return SimPath("card" + std::to_string(slot) + ".conf");
}

CardModel ReadCardModel(int slot)
{
    CardModel model;
    std::string text;
    // Without a file the card has the struct's default values.
    if (!ReadWholeFile(CardModelPath(slot), &text)) return model;
    auto conf = ParseConf(text);
    if (conf.count("fs")) model.fs = conf["fs"];
    model.sizeMb = ToInt(conf, "size_mb", model.sizeMb);
    model.clusterKb = ToInt(conf, "cluster_kb", model.clusterKb);
    model.freeMb = ToInt(conf, "free_mb", model.freeMb);
    model.readOnly = ToInt(conf, "read_only", 0) != 0;
    model.writeProtect = ToInt(conf, "write_protect", 0) != 0;
    model.mountFailures = ToInt(conf, "mount_failures", 0);
    model.mkfsFails = ToInt(conf, "mkfs_fails", 0) != 0;
    model.busy = ToInt(conf, "busy", 0) != 0;
    model.operationDelayMs = ToInt(conf, "delay_ms", 0);
    model.partitionNode = ToInt(conf, "partition_node", 1) != 0;
    model.partitionType = ToInt(conf, "partition_type", model.partitionType);
    return model;
}

// The keys must match those in ReadCardModel, or a value is lost on the way back.
bool WriteCardModel(int slot, const CardModel& model)
{
    char text[512];
    snprintf(text, sizeof text,
             "# The card in slot %d (docs/board.md)\n"
             "fs=%s\nsize_mb=%d\ncluster_kb=%d\nfree_mb=%d\nread_only=%d\nwrite_protect=%d\n"
             "mount_failures=%d\nmkfs_fails=%d\nbusy=%d\ndelay_ms=%d\npartition_node=%d\npartition_type=0x%02X\n",
             slot, model.fs.c_str(), model.sizeMb, model.clusterKb, model.freeMb, model.readOnly ? 1 : 0,
             model.writeProtect ? 1 : 0, model.mountFailures, model.mkfsFails ? 1 : 0, model.busy ? 1 : 0,
             model.operationDelayMs, model.partitionNode ? 1 : 0, model.partitionType & 0xFF);
    std::string path = CardModelPath(slot);
    return !path.empty() && WriteWholeFile(path, text);
}

// Sets up a card as a program would find it: model file, disk node, partition node, CSD and insert
// flag. The uevents go last, so that a listener they wake finds the files in place.
bool InsertCard(int slot, const CardModel& model, bool announce)
{
    if (BoardRoot().empty() || slot < 0 || slot > 1) return false;
    if (!WriteCardModel(slot, model)) return false;
    // The whole disk holds the master boot record with partition 1 from sector 8192.
    std::string mbr(512, '\0');
    // Partition entry 1 starts at byte 446 with its status byte. The type is at 450, the first
    // sector at 454 and the sector count at 458.
    mbr[446] = 0x00;
    mbr[450] = static_cast<char>(model.partitionType & 0xFF);
    unsigned start = 8192;
    // One MB is 2048 sectors of 512 bytes.
    unsigned sectors = static_cast<unsigned>(model.sizeMb) * 2048u;
    // Both numbers are stored low byte first: 8192 is 0x2000, so bytes 454 to 457 become 00 20 00
    // 00.
    for (int i = 0; i < 4; i++) {
        mbr[454 + i] = static_cast<char>((start >> (8 * i)) & 0xFF);
        mbr[458 + i] = static_cast<char>((sectors >> (8 * i)) & 0xFF);
    }
    // The two signature bytes 55 AA end a valid boot record.
    mbr[510] = 0x55;
    mbr[511] = static_cast<char>(0xAA);
    bool ok = Write("/dev/" + Disk(slot), mbr);
    std::string partition = BoardPath("/dev/" + Disk(slot) + "p1");
    if (model.partitionNode) {
        ok = ok && Write("/dev/" + Disk(slot) + "p1", "");
    } else {
        // Removes a node left by an earlier card. The result is not tested, because there may be
        // none.
        unlink(partition.c_str());
    }
    ok = ok && Write("/sys/block/" + Disk(slot) + "/device/csd",
                     std::string(model.writeProtect ? kCsdWriteProtected : kCsd) + "\n");
    ok = ok && Write("/sys/devices/platform/soc/sdc" + std::to_string(slot) + "/sunxi_insert", "inserted\n");
    if (ok) BoardJournal("card: inserted in slot %d (%s, %d MB, %d KB clusters)", slot, model.fs.c_str(),
                         model.sizeMb, model.clusterKb);
    if (ok && announce) {
        // As the kernel: the disk first, then each of its partitions.
        SendUevent(CardUevent(slot, true));
        if (model.partitionNode) SendUevent(CardPartitionUevent(slot, true));
    }
    return ok;
}

// Takes away the nodes and marks the slot as empty, but leaves the card's model file. The return
// value tells only whether the insert flag was written.
bool RemoveCard(int slot, bool announce)
{
    if (BoardRoot().empty() || slot < 0 || slot > 1) return false;
    unlink(BoardPath("/dev/" + Disk(slot) + "p1").c_str());
    unlink(BoardPath("/dev/" + Disk(slot)).c_str());
    bool ok = Write("/sys/devices/platform/soc/sdc" + std::to_string(slot) + "/sunxi_insert", "removed\n");
    BoardJournal("card: removed from slot %d", slot);
    if (announce) SendUevent(CardUevent(slot, false));
    return ok;
}

// Builds the kernel's message form: "add@" and the device path, then KEY=value fields, each ended
// by a zero byte.
std::string CardUevent(int slot, bool add)
{
    std::string devpath = "/devices/platform/soc/sdc" + std::to_string(slot) + "/mmc_host/mmc" +
                          std::to_string(slot) + "/mmc" + std::to_string(slot) + ":0001/block/" + Disk(slot);
    std::string action = add ? "add" : "remove";
    std::string text = action + "@" + devpath;
    // The zero byte is added as a one-character string, because a literal starting with one would
    // be taken as empty.
    text += std::string(1, '\0') + "ACTION=" + action;
    text += std::string(1, '\0') + "DEVPATH=" + devpath;
    text += std::string(1, '\0') + "SUBSYSTEM=block";
    text += std::string(1, '\0') + "DEVNAME=" + Disk(slot);
    text += std::string(1, '\0') + "DEVTYPE=disk";
    text += std::string(1, '\0');
    return text;
}

// As CardUevent, but the path goes one level deeper, to the partition below its disk. PARTN is 1,
// the only partition that InsertCard makes.
std::string CardPartitionUevent(int slot, bool add)
{
    std::string disk = Disk(slot);
    std::string devpath = "/devices/platform/soc/sdc" + std::to_string(slot) + "/mmc_host/mmc" +
                          std::to_string(slot) + "/mmc" + std::to_string(slot) + ":0001/block/" + disk + "/" + disk +
                          "p1";
    std::string action = add ? "add" : "remove";
    std::string text = action + "@" + devpath;
    text += std::string(1, '\0') + "ACTION=" + action;
    text += std::string(1, '\0') + "DEVPATH=" + devpath;
    text += std::string(1, '\0') + "SUBSYSTEM=block";
    text += std::string(1, '\0') + "DEVNAME=" + disk + "p1";
    text += std::string(1, '\0') + "DEVTYPE=partition";
    text += std::string(1, '\0') + "PARTN=1";
    text += std::string(1, '\0');
    return text;
}

// Sends the message as one datagram. False can also mean that no program is listening, so
// InsertCard and RemoveCard do not let it change their result.
bool SendUevent(const std::string& text)
{
    struct sockaddr_un address;
    socklen_t length = 0;
    if (!UeventAddress(&address, &length, nullptr)) return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ssize_t sent = sendto(fd, text.data(), text.size(), 0, reinterpret_cast<struct sockaddr*>(&address), length);
    close(fd);
    return sent == static_cast<ssize_t>(text.size());
}

int AdcCountForVolts(double volts, bool rearCamera)
{
    // The target is rounded to 0.1 V first: 12.34 V becomes 12300 mV.
    int target = static_cast<int>(std::lround(volts * 10.0)) * 100;
    int best = 0;
    int bestError = -1;
    // Every count is tried, because the step in Corrected at 18 V rules out a simple inverse. On a
    // tie the lowest count stays. For 12.0 V without a rear camera, count 1556 gives 12400 raw and
    // exactly 12000 corrected.
    for (int a = 1; a <= 4095; a++) {
        int mv = Corrected(AdcToMillivolts(a), rearCamera);
        int error = std::abs(mv - target);
        if (bestError < 0 || error < bestError) {
            best = a;
            bestError = error;
        }
    }
    return best;
}

// Finds the limits by trying all counts, as the highest reading need not come from a formula's end
// point. Without a rear camera the readings run from 1407 to 30448 mV, which gives 1.4 to 30.4 V.
void SupplyVoltsRange(bool rearCamera, double* lowest, double* highest)
{
    int low = -1, high = -1;
    for (int a = 1; a <= 4095; a++) {
        int mv = Corrected(AdcToMillivolts(a), rearCamera);
        if (low < 0 || mv < low) low = mv;
        if (high < 0 || mv > high) high = mv;
    }
    // The battery device rounds to 0.1 V: the steps whose count reads within 50 mV.
    *lowest = std::ceil((low - 50) / 100.0) / 10.0;
    *highest = std::floor((high + 50) / 100.0) / 10.0;
}

// Writes the raw count without a range check, so a test can also set counts that no voltage in
// SetSupplyVolts leads to.
bool SetSupplyAdcCount(int count)
{
    if (!Write(kAdcNode, std::to_string(count) + "\n")) return false;
    BoardJournal("supply: ADC count %d", count);
    return true;
}

bool SetSupplyVolts(double volts, bool rearCamera)
{
    double lowest = 0, highest = 0;
    SupplyVoltsRange(rearCamera, &lowest, &highest);
    // Allows half a step beyond each end, since the voltage is rounded to 0.1 V later. Written as
    // a negated test, it also refuses NaN, which fails every comparison.
    if (!(volts >= lowest - 0.05 && volts < highest + 0.05)) return false;
    int count = AdcCountForVolts(volts, rearCamera);
    if (!Write(kAdcNode, std::to_string(count) + "\n")) return false;
    BoardJournal("supply: %.1f V (ADC count %d%s)", volts, count, rearCamera ? ", rear camera" : "");
    return true;
}

bool SetIgnition(bool on)
{
    // The node is active low: 0 means ignition on.
    if (!Write(kAccNode, on ? "0\n" : "1\n")) return false;
    BoardJournal("ignition: %s", on ? "on" : "off");
    return true;
}

// Replaces the whole file, so an empty `reset` or a negative `noiseMg` drops that setting instead
// of keeping the earlier one.
bool SetAccelChip(const std::string& chip, const std::string& reset, double noiseMg)
{
    if (!AccelChipKnown(chip) || (reset != "" && reset != "needed" && reset != "never")) return false;
    std::string path = SimPath("accel.conf");
    if (path.empty()) return false;
    std::string text = "# The accelerometer fitted (docs/board.md)\nchip=" + chip + "\n";
    if (!reset.empty()) text += "reset=" + reset + "\n";
    if (noiseMg >= 0) text += "noise_mg=" + std::to_string(noiseMg) + "\n";
    return WriteWholeFile(path, text);
}

bool WriteWake(const std::string& cause)
{
    std::string path = SimPath("wake");
    return !path.empty() && WriteWholeFile(path, cause + "\n");
}

}  // namespace hw
