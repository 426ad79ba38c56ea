// A fresh board with the probe program on it, for the board's tests.
#pragma once

#include "harness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// The whole of a host file ("" when missing).
inline std::string Slurp(const std::string& hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `body` in a child process (for what ends a process); its exit status, 128 + signal when killed.
inline int InChild(const std::function<void()>& body)
{
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        body();
        fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class BoardTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(board.InstallProgram(KD_BOARD_PROBE)) << "cannot install " << KD_BOARD_PROBE;
    }

    // The journal line after the last "run: <command>" line, without its time and program.
    std::string ResultOf(const std::string& command) const
    {
        std::vector<std::string> lines = board.JournalLines();
        const std::string run = "run: " + command;
        for (size_t i = lines.size(); i-- > 0;) {
            const std::string& line = lines[i];
            bool match = line.size() >= run.size() && line.compare(line.size() - run.size(), std::string::npos, run) == 0;
            if (!match || i + 1 >= lines.size()) continue;
            size_t at = lines[i + 1].find("] ");
            return at == std::string::npos ? "" : lines[i + 1].substr(at + 2);
        }
        return "";
    }

    kdtest::BoardFolder board;
};
