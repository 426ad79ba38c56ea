// Card operations of the SD card device: mounts, statfs, the card programs and
// sync. On the board these are the kernel's calls and the real programs; on a
// PC they act on the card model of the board folder (docs/board.md).
#pragma once

#include <string>
#include <vector>

struct statfs;

// As mount(2), umount(2) and statfs(2): 0 on success, -1 with errno set.
int HwCardMount(const char* device, const char* target, const char* type, unsigned long flags,
                const char* options);
int HwCardUmount(const char* target);
int HwCardStatfs(const char* path, struct statfs* out);
// Runs mkfs.fat, mount.exfat, fuser or ps without a shell; the exit status,
// or -1 when it could not run.
int HwCardRunArgv(const std::vector<std::string>& argv);
void HwCardSync();
