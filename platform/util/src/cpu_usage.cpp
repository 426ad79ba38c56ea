// The CPU-usage sampler: each handle remembers the processor's tick counts at
// its last sample and reports the shares of the time since.
#include "cpu_usage.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

// Guards the handle table and the counter. /proc/stat is read before it is taken, so file access
// never holds up other callers.
std::mutex lock;
std::map<int, CpuTicks> handles;
// Starts at 1 because 0 is the failure answer of KLVUTIL_UsageCpuOpen.
int nextHandle = 1;

int ReadTicks(CpuTicks* ticks)
{
    std::ifstream file("/proc/stat");
    std::stringstream text;
    text << file.rdbuf();
    return CpuTicksParse(text.str(), ticks);
}

int Percent(unsigned long long part, unsigned long long whole)
{
    // Adding half the whole rounds to the nearest percent: 2 of 3 gives 201 / 3 = 67, not 66.
    return whole == 0 ? 0 : static_cast<int>((part * 100 + whole / 2) / whole);
}

}  // namespace

int CpuTicksParse(const std::string& statText, CpuTicks* ticks)
{
    std::istringstream lines(statText);
    std::string line;
    while (std::getline(lines, line)) {
        // The trailing space matters: it selects the sum over all processors and passes over
        // "cpu0", "cpu1" and so on.
        if (line.compare(0, 4, "cpu ") != 0) continue;
        std::istringstream words(line.substr(4));
        CpuTicks t;
        if (!(words >> t.user >> t.nice >> t.system >> t.idle)) return 0;
        // These four may be absent; they then stay 0 and the line still counts.
        words >> t.iowait >> t.irq >> t.softirq >> t.steal;
        *ticks = t;
        return 1;
    }
    return 0;
}

void CpuUsageBetween(const CpuTicks& before, const CpuTicks& after, KLVUTIL_CPU_USAGE* sample)
{
    // A counter that went backwards counts as no progress; a plain unsigned subtraction would wrap
    // to a huge number.
    auto delta = [](unsigned long long a, unsigned long long b) { return b > a ? b - a : 0ULL; };
    unsigned long long user = delta(before.user, after.user) + delta(before.nice, after.nice);
    unsigned long long system = delta(before.system, after.system) + delta(before.irq, after.irq) +
                                delta(before.softirq, after.softirq);
    unsigned long long idle = delta(before.idle, after.idle) + delta(before.iowait, after.iowait);
    unsigned long long whole = user + system + idle + delta(before.steal, after.steal);
    memset(sample, 0, sizeof *sample);
    snprintf(sample->name, sizeof sample->name, "CPU");
    sample->user = Percent(user, whole);
    sample->system = Percent(system, whole);
    // Stolen time is in the whole but not idle, so the total can exceed user plus system: deltas
    // of 20 user, 10 system, 60 idle and 10 steal give 20, 10 and 40.
    sample->total = whole == 0 ? 0 : Percent(whole - idle, whole);
}

int KLVUTIL_UsageCpuOpen()
{
    CpuTicks now;
    if (!ReadTicks(&now)) return 0;
    std::lock_guard<std::mutex> hold(lock);
    int handle = nextHandle++;
    handles[handle] = now;
    return handle;
}

int KLVUTIL_UsageCpuGet(int handle, KLVUTIL_CPU_USAGE* sample)
{
    if (!sample) return 0;
    CpuTicks now;
    if (!ReadTicks(&now)) return 0;
    std::lock_guard<std::mutex> hold(lock);
    auto found = handles.find(handle);
    if (found == handles.end()) return 0;
    CpuUsageBetween(found->second, now, sample);
    // Moves the baseline, so the next call measures only from here.
    found->second = now;
    return 1;
}

int KLVUTIL_UsageCpuClose(int handle)
{
    std::lock_guard<std::mutex> hold(lock);
    return handles.erase(handle) ? 1 : 0;
}
