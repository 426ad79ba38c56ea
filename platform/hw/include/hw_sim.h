// The simulated hardware of a board folder, for tests and the kdhw tool: the
// card model, the supply and ignition nodes, the accelerometer chip and its
// knocks, and uevents. Every call acts on the board named by KD_BOARD_ROOT.
#pragma once

#include <string>
#include <vector>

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
// node and card-detect node; then, when asked, the kernel's "add@" uevents of
// the disk and of its partition.
bool InsertCard(int slot, const CardModel& model, bool announce = true);
// Takes the card out: its block devices go, the card-detect node no longer
// says "inserted", then the "remove@" uevent when asked.
bool RemoveCard(int slot, bool announce = true);
// Sends one uevent datagram to the board's uevent socket (fields separated by NULs).
bool SendUevent(const std::string& text);
// The kernel's uevent of a slot's whole disk, and of its partition 1.
std::string CardUevent(int slot, bool add);
std::string CardPartitionUevent(int slot, bool add);

// The supply ADC count for which the battery device reads `volts` (after
// averaging and rounding to 0.1 V), with or without a rear camera connected.
int AdcCountForVolts(double volts, bool rearCamera);
// The lowest and highest voltage (0.1 V steps) a count of the ADC reads as.
void SupplyVoltsRange(bool rearCamera, double* lowest, double* highest);
// False for a voltage outside that range: no count reads as it.
bool SetSupplyVolts(double volts, bool rearCamera = false);
bool SetSupplyAdcCount(int count);
// Ignition (ACC) on or off; the node is active low.
bool SetIgnition(bool on);

// The accelerometer fitted ("DA280", "DA280S", "BMA253", "BMA250E", "MC3416P",
// "MXC6655XA", "ADXL345" or "none"); reset "needed": the chip answers its
// identification only after a soft reset; "never": a soft reset loses it.
// noiseMg: the chip's output noise in mg RMS per axis (below 0: its datasheet figure; 0: none).
// False, writing nothing, for a name or reset that is none of these.
bool SetAccelChip(const std::string& chip, const std::string& reset = "", double noiseMg = -1);
// One of the chip names above ("none" included).
bool AccelChipKnown(const std::string& chip);
// What the car does to the accelerometer, as a change of its resting output:
//   Ring   a knock: a damped ringing (about three cycles) whose half-period is
//          `ms` and whose largest sample is the peak g given per axis;
//   Pulse  one half-sine of `ms` (a push that does not ring);
//   Swing  a door shut: a short jolt, then the body rocking on its springs
//          (half-period `ms`, 330 ms when 0) for about two seconds;
//   Tilt   gravity turning by x degrees toward +x and y degrees toward +y over
//          `ms`; the car stays tilted.
enum class AccelMotionKind { Ring, Pulse, Swing, Tilt };
struct AccelMotion {
    AccelMotionKind kind = AccelMotionKind::Ring;
    double x = 0, y = 0, z = 0;
    int ms = 50;
};
struct AccelG {
    double x, y, z;
};
const char* AccelMotionName(AccelMotionKind kind);
bool ParseAccelMotionKind(const std::string& word, AccelMotionKind* kind);
// The motion's samples (g per axis of the unit, 100 a second) added to the rest.
std::vector<AccelG> AccelMotionProfile(const AccelMotion& motion);
// A chip's per-axis output noise (g RMS) at 100 samples a second; 0 for an unknown name.
double AccelChipNoise(const std::string& chip);
// Hands a motion to the board's chip ("sim/accel.knock"), which plays it on its next samples.
bool WriteAccelMotion(const AccelMotion& motion);
// A knock (ringing) and a tilt.
bool WriteKnock(double x, double y, double z, int ms = 50);
bool WriteTilt(double degreesX, double degreesY, int ms);

// Wakes a sleeping unit: the cause ("acc", "impact", "dc" or "timer") goes to
// "sim/wake", where the board's suspend takes it and acts it out.
bool WriteWake(const std::string& cause);

}  // namespace hw
