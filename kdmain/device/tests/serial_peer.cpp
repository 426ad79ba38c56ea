/*
 * Puts a pseudo-terminal behind a board port path and plays the far end of the line on its master
 * side. A thread in Run reads what the device writes and passes each chunk to the subclass's
 * OnBytes with lock_ held; the subclass gathers split input in pending_, records what it saw and
 * answers through Send. Tests see the results through WaitUntil or Locked, which take the same
 * lock. Start needs a port that opened, and a subclass must call Stop in its own destructor, while
 * its OnBytes can still be called.
 */
#include "serial_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "board.h"
#include "micom.h"

namespace devtest {

/* PtyPort */

PtyPort::PtyPort(const std::string& boardPort)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (master >= 0) close(master);
        return;
    }
    const char* slave = ptsname(master);
    slaveHold_ = slave != nullptr ? open(slave, O_RDWR | O_NOCTTY) : -1;
    link_ = BoardPath(boardPort);
    // A link left by an earlier run would make symlink fail.
    unlink(link_.c_str());
    // When ptsname returns null, slaveHold_ is -1, so the short circuit keeps the null from
    // reaching symlink.
    if (slaveHold_ < 0 || symlink(slave, link_.c_str()) != 0) {
        close(master);
        if (slaveHold_ >= 0) close(slaveHold_);
        slaveHold_ = -1;
        return;
    }
    // Raw until the device sets its own line.
    struct termios line;
    tcgetattr(slaveHold_, &line);
    // A terminal's usual settings echo input and translate CR and LF, which would send the peer
    // its own answers and damage binary frames.
    cfmakeraw(&line);
    tcsetattr(slaveHold_, TCSANOW, &line);
    // Set last, so Ok() is true only once the slave is open and the link exists.
    master_ = master;
}

PtyPort::~PtyPort()
{
    if (!link_.empty()) unlink(link_.c_str());
    if (slaveHold_ >= 0) close(slaveHold_);
    if (master_ >= 0) close(master_);
}

/* SerialPeer */

SerialPeer::SerialPeer(const std::string& boardPort) : port_(boardPort) {}

SerialPeer::~SerialPeer()
{
    Stop();
}

void SerialPeer::Start()
{
    if (!port_.Ok() || running_) return;
    // Set before the thread starts, or Run could find it false and return at once.
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

void SerialPeer::Stop()
{
    // An idle Run checks this flag at least every 20 ms, so the join is short. Call Stop without
    // holding lock_: Run may be waiting for it, and the join would then not return.
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void SerialPeer::Run()
{
    unsigned char buffer[512];
    while (running_) {
        struct pollfd p = {port_.Master(), POLLIN, 0};
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
        ssize_t n = read(port_.Master(), buffer, sizeof(buffer));
        if (n <= 0) continue;
        // Held until the chunk is handled and the waiters are notified, so a WaitUntil condition
        // doesn't see a half-processed chunk.
        std::lock_guard<std::mutex> hold(lock_);
        OnBytes(buffer, static_cast<size_t>(n));
        changed_.notify_all();
    }
}

// Takes no lock, because the OnBytes overrides call it with lock_ already held.
void SerialPeer::Send(const void* bytes, size_t n)
{
    if (write(port_.Master(), bytes, n) != static_cast<ssize_t>(n)) return;
}

// Returns the condition's final value, so false means it still didn't hold at the timeout. The
// condition runs with lock_ held and must not call Locked.
bool SerialPeer::WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), condition);
}

/* MicomPeer */

MicomPeer::MicomPeer() : SerialPeer(MICOM_PORT) {}

std::vector<unsigned char> MicomPeer::Frame(int id, int cmd, int reg, int data, int e1, int e2, int e3)
{
    std::vector<unsigned char> frame = {static_cast<unsigned char>(id),   static_cast<unsigned char>(cmd),
                                        static_cast<unsigned char>(reg),  static_cast<unsigned char>(data),
                                        static_cast<unsigned char>(e1),   static_cast<unsigned char>(e2),
                                        static_cast<unsigned char>(e3),   0};
    unsigned sum = 0;
    for (int i = 0; i < 7; i++) sum += frame[i];
    // The complement of the sum makes all eight bytes add up to 0xFF modulo 256: 1, 2, 3 and four
    // zeros sum to 6, so the last byte is 0xF9.
    frame[7] = static_cast<unsigned char>(~sum);
    return frame;
}

void MicomPeer::OnBytes(const unsigned char* bytes, size_t n)
{
    pending_.insert(pending_.end(), bytes, bytes + n);
    if (bootMode) {
        bootBytes += n;
        OnBoot();
        return;
    }
    // bootMode is tested again each round because OnFrame can set it; bytes after that frame then
    // stay in pending_ for OnBoot.
    while (pending_.size() >= 8 && !bootMode) {
        std::vector<unsigned char> frame(pending_.begin(), pending_.begin() + 8);
        pending_.erase(pending_.begin(), pending_.begin() + 8);
        OnFrame(frame);
    }
}

void MicomPeer::OnFrame(const std::vector<unsigned char>& frame)
{
    frames.push_back(frame);
    int id = frame[0];
    if (staleIdAnswers > 0) {
        staleIdAnswers--;
        // Ids run from 1 to 255, so the one before 1 is 255.
        id = id == 1 ? 255 : id - 1;
    }
    std::vector<unsigned char> answer;
    switch (frame[1]) {
    case MICOM_CMD_VERSION:
        answer = Frame(id, frame[1], 0, 0, versionBytes[0], versionBytes[1], versionBytes[2]);
        break;
    case MICOM_CMD_REG_READ:
        if (frame[2] == MICOM_REG_INPUT_STATUS)
            answer = Frame(id, frame[1], frame[2], status, temperature, 0x5A, 0xA5);
        else
            answer = Frame(id, frame[1], frame[2], 0x42);
        break;
    default:
        answer = Frame(id, frame[1], frame[2], frame[3]);
        break;
    }
    Send(answer.data(), answer.size());
    // An answer with a stale id doesn't count as the acknowledgement, so the peer stays in frame
    // mode and the host can repeat the reset.
    if (frame[1] == MICOM_CMD_UPGRADE_RESET && id == frame[0]) bootMode = true;
}

// The ROM bootloader: the id byte, commands as a byte and its complement,
// then a write's address and block or the go address.
void MicomPeer::OnBoot()
{
    const unsigned char ack = MICOM_BOOT_ACK;
    const unsigned char nack = MICOM_BOOT_NACK;
    for (;;) {
        // A data block is 66 bytes: a leading byte, 64 of data and a check byte. An address is
        // four bytes and their XOR. Idle asks for one byte because 0x7F comes alone.
        size_t need = bootState_ == kBootWriteData ? 66 : (bootState_ == kBootIdle ? 1 : 5);
        if (pending_.size() < need) return;
        const unsigned char* a = pending_.data();
        switch (bootState_) {
        case kBootIdle:
            if (a[0] == 0x7F) {
                pending_.erase(pending_.begin());
                Send(&ack, 1);
                continue;
            }
            if (pending_.size() < 2) return;
            if (static_cast<unsigned char>(~a[0]) != a[1]) {
                // Drops a single byte, so the next one can still begin a valid pair such as 0x31
                // 0xCE.
                pending_.erase(pending_.begin());
                Send(&nack, 1);
                continue;
            }
            if (a[0] == 0x00) {
                const unsigned char answer[] = {ack, 6, 0x31, 0x00, 0x21, 0x31, 0x43, 0x63, ack};
                Send(answer, sizeof(answer));
            } else if (a[0] == 0x31 || a[0] == 0x21) {
                bootState_ = a[0] == 0x31 ? kBootWriteAddress : kBootGoAddress;
                Send(&ack, 1);
            } else {
                Send(&nack, 1);
            }
            pending_.erase(pending_.begin(), pending_.begin() + 2);
            continue;
        case kBootWriteAddress:
        case kBootGoAddress: {
            // Most significant byte first: 08 00 10 00 is 0x08001000, with check byte 0x18. The
            // addresses are recorded even when the check fails.
            unsigned address = (static_cast<unsigned>(a[0]) << 24) | (a[1] << 16) | (a[2] << 8) | a[3];
            bool ok = (a[0] ^ a[1] ^ a[2] ^ a[3]) == a[4];
            if (bootState_ == kBootGoAddress) {
                goAddress = static_cast<int>(address);
                booted = ok;
                bootState_ = kBootIdle;
            } else {
                writeAddresses.push_back(address);
                writeAddress_ = address;
                bootState_ = ok ? kBootWriteData : kBootIdle;
            }
            pending_.erase(pending_.begin(), pending_.begin() + 5);
            Send(ok ? &ack : &nack, 1);
            continue;
        }
        case kBootWriteData: {
            unsigned char check = 0;
            for (int i = 0; i < 65; i++) check ^= a[i];
            // Counts refused and repeated blocks too. With nackDataBlock at 2, the second block is
            // refused and its repeat, the third, is accepted.
            dataBlocks_++;
            bool refuse = !nacked_ && nackDataBlock > 0 && dataBlocks_ == nackDataBlock;
            bool ok = !refuse && a[0] == 0x3F && check == a[65];
            if (ok) blocks.push_back(Block{writeAddress_, std::vector<unsigned char>(a + 1, a + 65)});
            if (refuse) nacked_ = true;
            pending_.erase(pending_.begin(), pending_.begin() + 66);
            bootState_ = kBootIdle;
            Send(ok ? &ack : &nack, 1);
            continue;
        }
        }
    }
}

/* ObdPeer */

ObdPeer::ObdPeer() : SerialPeer("/dev/ttyAMA1") {}

void ObdPeer::OnBytes(const unsigned char* bytes, size_t n)
{
    pending_.append(reinterpret_cast<const char*>(bytes), n);
    size_t end;
    while ((end = pending_.find("\r\n")) != std::string::npos) {
        std::string line = pending_.substr(0, end);
        // Only complete lines are removed; an unfinished one waits for the next chunk.
        pending_.erase(0, end + 2);
        commands.push_back(line);
        if (silent) continue;
        // The first 11 characters name the command, so any value after them doesn't affect the
        // match.
        std::string key = line.substr(0, 11);
        if (key == "OBD+INF+VER")
            Send("OBD+INF+VER=" + version + "\r\n");
        else if (key == "OBD+SRR+BAT")
            Send("OBD+SRR+BAT=" + std::to_string(batteryMv) + "\r\n");
        else
            Send(key + "=OK\r\n");
        if (key == "OBD+SBR+BRT") Send("OBD+SBR+MES=" + broadcast + "\r\n");
    }
}

}  // namespace devtest
