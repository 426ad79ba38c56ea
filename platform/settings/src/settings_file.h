// The settings file: a small header (magic, format version, save generation,
// model name), the (id, value) pairs and a CRC-32 over all of it; written
// through a temporary file so that a power cut leaves either copy whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kdsettings {

constexpr uint32_t kFileFormatVersion = 1;
constexpr size_t kModelNameBytes = 32;  // NUL padded, so at most 31 characters

struct SettingsImage {
    uint32_t generation = 0;  // grows by one with every save
    std::string model;
    std::vector<std::pair<int32_t, int32_t>> values;  // (id, value)
};

enum class ReadStatus { Missing, Damaged, Valid };

uint32_t Crc32(const uint8_t* data, size_t size);

std::vector<uint8_t> EncodeSettingsImage(const SettingsImage& image);
// False for anything but a complete file of this format with a good checksum.
bool DecodeSettingsImage(const std::vector<uint8_t>& bytes, SettingsImage* image);

// Host paths: the caller maps board paths first.
ReadStatus ReadSettingsFile(const std::string& path, SettingsImage* image);
// Temporary file in the same folder (mode 0600), fsync, rename over the
// target, fsync of the folder. On failure the target is untouched.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string* error);
// Removes temporaries of `path` left by a save that a power cut interrupted.
int RemoveStaleTemporaries(const std::string& path);
bool FolderExists(const std::string& path);

}  // namespace kdsettings
