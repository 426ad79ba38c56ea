// A fresh board folder per test, and a second process to talk to the store.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

constexpr const char* kTestModel = "KP4410";

class SettingsBoardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Host(const std::string& boardPath) const { return root_ + boardPath; }
    std::string MainFile() const { return Host("/mnt/userdata/.config.bin"); }
    std::string CardFile() const { return Host("/mnt/mmc/.CONFIG/.config.bin"); }

    std::string root_;
};

// Runs the probe program with the arguments; returns its "= " result lines
// without the prefix, and fails the test when it does not exit with 0.
std::vector<std::string> RunProbe(const std::vector<std::string>& arguments);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& path);
