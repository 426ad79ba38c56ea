// Small helpers the queue tests share.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/msg.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ipc_service.h"
#include "test_main.h"

namespace ipctest {

// Collects what the process writes to standard output while it lives.
class StdoutCapture {
public:
    StdoutCapture()
    {
        fflush(stdout);
        char name[] = "/tmp/ipc_capture_XXXXXX";
        file_ = mkstemp(name);
        unlink(name);
        saved_ = dup(STDOUT_FILENO);
        dup2(file_, STDOUT_FILENO);
    }
    ~StdoutCapture()
    {
        Restore();
        close(file_);
    }
    // Stops collecting and returns the text.
    std::string Text()
    {
        Restore();
        std::string text;
        char buffer[4096];
        ssize_t n;
        lseek(file_, 0, SEEK_SET);
        while ((n = read(file_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        return text;
    }

private:
    void Restore()
    {
        if (saved_ < 0) return;
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    int file_ = -1;
    int saved_ = -1;
};

inline int CountOf(const std::string& text, const std::string& word)
{
    int count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
    return count;
}

// The exit status of a child, or -1 (after killing it) when it has not ended in time.
inline int WaitChild(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(20))
{
    auto giveUp = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline long WaitingRecords(int queue)
{
    struct msqid_ds info {};
    if (msgctl(queue, IPC_STAT, &info) != 0) return -1;
    return static_cast<long>(info.msg_qnum);
}

// The queue's owner in a private IPC namespace: made at the start, removed
// (with anything left of it) at the end; queue_ is its id.
class QueueOwnerTest : public testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_EQ(IPCMessageInit(1, "test"), 1);
        queue_ = msgget(IPC_QUEUE_KEY, 0);
        ASSERT_GE(queue_, 0);
    }
    void TearDown() override
    {
        IPCMessageRemove();
        int left = msgget(IPC_QUEUE_KEY, 0);
        if (left >= 0) msgctl(left, IPC_RMID, nullptr);
    }

    int queue_ = -1;
};

}  // namespace ipctest
