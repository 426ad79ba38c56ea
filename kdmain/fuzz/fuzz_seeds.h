// Seeds for the fuzz targets: each target writes its own from the cases its
// tests use when KD_FUZZ_SEEDS names a folder, then ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Writes one seed file into the folder named by KD_FUZZ_SEEDS.
inline void FuzzSeed(const std::string& name, const void* data, size_t size)
{
    const char* dir = getenv("KD_FUZZ_SEEDS");
    if (dir == nullptr) return;
    std::string path = std::string(dir) + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    fwrite(data, 1, size, file);
    fclose(file);
}

// A target's start: the seeding run writes the seeds and ends; a fuzzing run
// sends the devices' log lines to /dev/null (the fuzzer reports on stderr).
inline void FuzzStart(void (*writeSeeds)())
{
    if (getenv("KD_FUZZ_SEEDS") != nullptr) {
        writeSeeds();
        exit(0);
    }
    if (!freopen("/dev/null", "w", stdout)) return;
}
