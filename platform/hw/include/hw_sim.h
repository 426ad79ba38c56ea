// The simulated hardware of a board folder, for tests and the kdhw tool: the
// card model, the supply and ignition nodes, the accelerometer chip and its
// knocks, and uevents. Every call acts on the board named by KD_BOARD_ROOT.
#pragma once

#include <string>

namespace hw {

// A card in a slot: what the card model answers for mounts, statfs and mkfs.
struct CardModel {
    std::string fs = "vfat";     // "vfat", "exfat" or "none" (never formatted)
    int sizeMb = 30436;          // capacity reported by statfs
    int clusterKb = 32;          // cluster (block) size reported by statfs
    int freeMb = -1;             // free space; -1: the whole card
    bool readOnly = false;       // the kernel mounts it read-only
    bool writeProtect = false;   // the temporary write-protect bit of its CSD register
    int mountFailures = 0;       // the next N mounts fail (-1: every mount)
    bool mkfsFails = false;      // mkfs.fat fails on it
    bool busy = false;           // a process holds a file on it: unmounting fails
    int operationDelayMs = 0;    // each mount, unmount and mkfs takes this long
    bool partitionNode = true;   // the card has partition 1 ("mmcblk0p1")
    int partitionType = 0x0C;    // partition-1 type byte of its master boot record
};

// The card model file of a slot ("sim/card0.conf").
std::string CardModelPath(int slot);
// The model of a slot: the file's values over the defaults (no file: a ready card).
CardModel ReadCardModel(int slot);
bool WriteCardModel(int slot, const CardModel& model);
// Puts a card into the slot: model, block devices (with its boot record), CSD
// node and card-detect node; then the kernel's "add@" uevent when asked.
bool InsertCard(int slot, const CardModel& model, bool announce = true);
// Takes the card out: its block devices go, the card-detect node no longer
// says "inserted", then the "remove@" uevent when asked.
bool RemoveCard(int slot, bool announce = true);
// Sends one uevent datagram to the board's uevent socket (fields separated by NULs).
bool SendUevent(const std::string& text);
std::string CardUevent(int slot, bool add);

// The supply ADC count for which the battery device reads `volts` (after
// averaging and rounding to 0.1 V), with or without a rear camera connected.
int AdcCountForVolts(double volts, bool rearCamera);
bool SetSupplyVolts(double volts, bool rearCamera = false);
bool SetSupplyAdcCount(int count);
// Ignition (ACC) on or off; the node is active low.
bool SetIgnition(bool on);

// The accelerometer fitted ("DA280", "DA280S", "BMA253", "BMA250E", "MC3416P",
// "MXC6655XA", "ADXL345" or "none"); reset "needed": the chip answers its
// identification only after a soft reset; "never": a soft reset loses it.
bool SetAccelChip(const std::string& chip, const std::string& reset = "");
// A knock: peak acceleration in g per axis of the unit, as a half-sine pulse of `ms`.
bool WriteKnock(double x, double y, double z, int ms = 50);

// Wakes a sleeping unit: the cause ("acc", "impact", "dc" or "timer") goes to
// "sim/wake", where the board's suspend takes it and acts it out.
bool WriteWake(const std::string& cause);

}  // namespace hw
