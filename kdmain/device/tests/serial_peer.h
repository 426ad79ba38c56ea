// Simulated peers of the serial devices, each on a pseudo-terminal that
// stands in for the board's port: the device opens the board path (a link to
// the terminal's slave side) and the peer answers on the master side.
#pragma once

#include "harness.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devtest {

class PtyPort {
public:
    explicit PtyPort(const std::string& boardPort);
    ~PtyPort();
    bool Ok() const { return master_ >= 0; }
    int Master() const { return master_; }

private:
    int master_ = -1;
    int slaveHold_ = -1;   // keeps the line up while the device reopens it
    std::string link_;
};

// A peer thread on a port: every byte the device writes goes to OnBytes.
class SerialPeer {
public:
    explicit SerialPeer(const std::string& boardPort);
    virtual ~SerialPeer();
    bool Ok() const { return port_.Ok(); }
    void Start();
    void Stop();
    // Waits (real time) until the condition holds, checked under the peer's lock.
    bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kdtest::kPatienceMs);
    // Runs `step` under the peer's lock, to copy what it saw or to change
    // what it answers while it runs.
    void Locked(const std::function<void()>& step)
    {
        std::lock_guard<std::mutex> hold(lock_);
        step();
    }

protected:
    virtual void OnBytes(const unsigned char* bytes, size_t n) = 0;
    void Send(const void* bytes, size_t n);
    void Send(const std::string& text) { Send(text.data(), text.size()); }
    std::mutex lock_;
    std::condition_variable changed_;

private:
    void Run();
    PtyPort port_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// The power microcontroller: answers each 8-byte frame, then, after it has
// acknowledged an upgrade reset, acts as its ROM bootloader.
class MicomPeer : public SerialPeer {
public:
    MicomPeer();
    ~MicomPeer() override { Stop(); }

    struct Block {
        unsigned address;
        std::vector<unsigned char> data;
    };

    // What it answers.
    unsigned char status = 0x03;            // input status register: DC and ACC in
    unsigned char temperature = 41;
    unsigned char versionBytes[3] = {1, 2, 3};
    int staleIdAnswers = 0;                 // the next answers carry the previous frame's id
    int nackDataBlock = 0;                  // NACK the n-th data block once (1-based; 0 never)

    // What it saw.
    std::vector<std::vector<unsigned char>> frames;   // every frame from the host
    std::vector<Block> blocks;                       // every data block written, in order
    std::vector<unsigned> writeAddresses;            // every write address given
    int goAddress = -1;
    bool bootMode = false;
    size_t bootBytes = 0;                            // bytes received in boot mode
    bool booted = false;                             // the go command was acknowledged

    static std::vector<unsigned char> Frame(int id, int cmd, int reg, int data, int e1 = 0, int e2 = 0, int e3 = 0);

protected:
    void OnBytes(const unsigned char* bytes, size_t n) override;

private:
    void OnFrame(const std::vector<unsigned char>& frame);
    void OnBoot();
    enum { kBootIdle, kBootWriteAddress, kBootWriteData, kBootGoAddress };
    std::vector<unsigned char> pending_;
    int bootState_ = kBootIdle;
    unsigned writeAddress_ = 0;
    int dataBlocks_ = 0;
    bool nacked_ = false;
};

// The OBD adapter: answers the OBD+ commands and, once told to start,
// broadcasts its values.
class ObdPeer : public SerialPeer {
public:
    ObdPeer();
    ~ObdPeer() override { Stop(); }

    bool silent = false;
    std::string version = "A1B2,2024-05-01";
    int batteryMv = 12600;
    std::string broadcast = "0,E,12800,51234,0,OFF,OFF,OFF,0,P,ON";

    std::vector<std::string> commands;   // every line from the host, without CR LF

protected:
    void OnBytes(const unsigned char* bytes, size_t n) override;

private:
    std::string pending_;
};

}  // namespace devtest
