// The arithmetic of the CPU-usage sampler, apart from /proc for its tests.
#pragma once

#include "platform_util.h"

#include <string>

struct CpuTicks {
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
};

// Reads the "cpu " line of /proc/stat text. 1 when found.
int CpuTicksParse(const std::string& statText, CpuTicks* ticks);
// Percentages between two readings; a reading without elapsed ticks gives zeros.
void CpuUsageBetween(const CpuTicks& before, const CpuTicks& after, KLVUTIL_CPU_USAGE* sample);
