/*
 * Exchanges small command frames with the device on the serial port MICOM_PORT and can load new
 * firmware into it. SendCommand only queues; the command thread sends one entry at a time and
 * keeps it queued until the answer arrives, so a lost frame is sent again. HandleResponse checks
 * each received frame and stores the version and input states for the getters. The answer to the
 * upgrade-reset command ends the command thread, which closes the port and starts the upload
 * thread that opens it again. MicomUpgrade therefore has to store the firmware path before that
 * command is queued.
 */
#include "micom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app_message.h"
#include "board.h"
#include "platform_util.h"
#include "serial_line.h"

#define MICOM_SEPARATOR "==================================================\n"

CMicom::CMicom(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_MICOM");
    DriverCreated();
    upgradeStep = 0;
    commandStep = 0;
    upgradeThread = pthread_t();
    upgradeThreadResult = 0;
    upgradeRunning = 0;
    upgradeStarted = 0;
    commandThread = pthread_t();
    commandThreadResult = 0;
    commandRunning = 0;
    commandStarted = 0;
    nextFrameId = 1;
    memset(txFrame, 0, sizeof(txFrame));
    memset(rxFrame, 0, sizeof(rxFrame));
    snprintf(version, sizeof(version), "0.00");
    micomReady = 1;
    micomKey = 0;
    // The inputs start as present, so a reader does not see a power loss before the first status
    // answer arrives.
    micomACC = 1;
    micomDC = 1;
    micomTemperature = 0;
    upgradeGpio = nullptr;
    memset(upgradePath, 0, sizeof(upgradePath));
    inFlight = 0;
    inFlightCmd = 0;
    sentTime = 0;
    commandFd = -1;
    pthread_mutex_init(&queueLock, nullptr);
    pthread_mutex_lock(&queueLock);
    queueCount = 0;
    memset(queue, 0, sizeof(queue));
    pthread_mutex_unlock(&queueLock);
}

CMicom::~CMicom()
{
    DrvDebug(2, "~%s\n", GetName());
    Exit();
    upgradeGpio = nullptr;   // never opened in this unit
    pthread_mutex_destroy(&queueLock);
}

// Also run at the end of an upload, when no command thread is left to refresh these values. The
// key state and the temperature are left as they were.
void CMicom::Init()
{
    micomACC = 1;
    micomDC = 1;
    micomReady = 1;
}

// A thread that ended by itself (the command thread after an upgrade reset,
// the upload after its last step) is joined here too.
void CMicom::Exit()
{
    if (commandStarted) enabled = 0;
    // The command thread goes first because it can still create the upload thread in StartUpgrade;
    // in the other order that new thread could be missed.
    ThreadStop(commandThread, &commandStarted, &commandRunning, "Command thread - destroy\n");
    ThreadStop(upgradeThread, &upgradeStarted, &upgradeRunning, "Upgrade thread - destroy\n");
}

void CMicom::Enable()
{
    if (!commandRunning) {
        DrvDebug(-1, "Command thread enable error - already destroy\n");
        return;
    }
    enabled = 1;
    DrvDebug(0, "Command thread enable\n");
}

void CMicom::Disable()
{
    if (!commandRunning) {
        DrvDebug(-1, "Command thread disable error - already destroy\n");
        return;
    }
    // Only pauses the thread: it finishes its current pass and then waits before the next send.
    // Commands can still be queued meanwhile and go out after Enable.
    enabled = 0;
    DrvDebug(0, "Command thread disable\n");
}

int CMicom::StartCommandThread(int stepMs)
{
    // commandStarted stays set when the thread ends by itself, so a call then returns 0 and the
    // handle is kept for the join in Exit.
    if (commandStarted) return 0;
    commandStep = stepMs;
    // Set before the thread exists, because its loop and Sleep end as soon as they read 0. A
    // failed create takes it back.
    commandRunning = 1;
    commandThreadResult = pthread_create(&commandThread, nullptr, ThreadCommandMain, this);
    if (commandThreadResult != 0) {
        commandRunning = 0;
        DrvDebug(-1, "Command thread - create error:%d(%s)\n", commandThreadResult, strerror(commandThreadResult));
        return 0;
    }
    commandStarted = 1;
    DrvDebug(0, "Command thread - create ok : pid - %d, tid - %ld\n", commandThreadResult,
             static_cast<long>(commandThread));
    return 1;
}

/* Accessors */

int CMicom::GetMicomReady() { return micomReady; }
void CMicom::SetMicomReady(int value) { micomReady = value; }
void CMicom::SetMicomKey(int value) { micomKey = value; }
void CMicom::SetMicomACC(int value) { micomACC = value; }
void CMicom::SetMicomDC(int value) { micomDC = value; }
void CMicom::SetMicomTemperature(int value) { micomTemperature = value; }

int CMicom::GetMicomKey()
{
    DrvDebug(4, "GetMicomKey - %d\n", static_cast<int>(micomKey));
    return micomKey;
}

int CMicom::GetMicomACC()
{
    DrvDebug(4, "GetMicomACC - %d\n", static_cast<int>(micomACC));
    return micomACC;
}

int CMicom::GetMicomDC()
{
    DrvDebug(4, "GetMicomDC - %d\n", static_cast<int>(micomDC));
    return micomDC;
}

int CMicom::GetMicomTemperature()
{
    DrvDebug(4, "GetMicomTemperature - %d\n", static_cast<int>(micomTemperature));
    return micomTemperature;
}

void CMicom::GetVersion(char* out)
{
    if (out != nullptr) memcpy(out, version, sizeof(version));
}

const unsigned char* CMicom::GetTxFrame()
{
    return txFrame;
}

int CMicom::IsCommandInFlight()
{
    return inFlight;
}

int CMicom::IsUpgradeRunning()
{
    return upgradeRunning;
}

/* The command queue */

void CMicom::SendCommand(unsigned char cmd)
{
    if (cmd >= MICOM_CMD_MAX) {
        DrvDebug(-1, "[SEND ERROR!!!] command error - %d\n", cmd);
        return;
    }
    QueuePush(MICOM_CMD{cmd, 0, 0});
}

void CMicom::SendCommand(unsigned char cmd, unsigned char reg, unsigned char data)
{
    if (cmd >= MICOM_CMD_MAX) {
        DrvDebug(-1, "[SEND ERROR!!!] command error - %d, %x, %x\n", cmd, reg, data);
        return;
    }
    QueuePush(MICOM_CMD{cmd, reg, data});
}

void CMicom::QueuePush(MICOM_CMD entry)
{
    pthread_mutex_lock(&queueLock);
    // A full queue loses its oldest entry, not the new one, so the latest requests get through and
    // the caller does not wait for space.
    if (queueCount >= MICOM_QUEUE_MAX) {
        DrvDebug(-1, "[PUSH ERROR!!!] QUEUE FULL(%d) delete cmd - cmd:%x, reg:%x, data:%x\n", queueCount,
                 queue[0].cmd, queue[0].reg, queue[0].data);
        memmove(queue, queue + 1, sizeof(MICOM_CMD) * (MICOM_QUEUE_MAX - 1));
        queueCount = MICOM_QUEUE_MAX - 1;
    }
    queue[queueCount++] = entry;
    DrvDebug(4, "[PUSH] %d - cmd:%x, reg:%x, data:%x\n", queueCount, entry.cmd, entry.reg, entry.data);
    pthread_mutex_unlock(&queueLock);
}

// Copies the front entry but leaves it in the queue; QueueDelete removes it once the answer is in.
// That is what makes a retry possible after a time-out. Nothing is written to out when the queue
// is empty.
int CMicom::QueuePop(MICOM_CMD* out)
{
    pthread_mutex_lock(&queueLock);
    int found = queueCount > 0 ? 1 : 0;
    if (found) {
        *out = queue[0];
        DrvDebug(4, "[POP] %d - cmd:%x, reg:%x, data:%x\n", queueCount, out->cmd, out->reg, out->data);
    }
    pthread_mutex_unlock(&queueLock);
    return found;
}

void CMicom::QueueDelete()
{
    pthread_mutex_lock(&queueLock);
    if (queueCount > 0) {
        DrvDebug(4, "[DELETE] %d - cmd:%x, reg:%x, data:%x\n", queueCount, queue[0].cmd, queue[0].reg,
                 queue[0].data);
        memmove(queue, queue + 1, sizeof(MICOM_CMD) * (MICOM_QUEUE_MAX - 1));
        queueCount--;
    }
    pthread_mutex_unlock(&queueLock);
}

// Returns the number of waiting entries, so 0 means empty. A command that was sent but not yet
// answered still counts.
int CMicom::QueueEmpty()
{
    pthread_mutex_lock(&queueLock);
    int count = queueCount;
    pthread_mutex_unlock(&queueLock);
    return count;
}

int CMicom::MicomCommandSendDone()
{
    return QueueEmpty();
}

/* Frames */

static unsigned char MicomChecksum(const unsigned char* frame)
{
    // Adds the bytes before the checksum and inverts the low eight bits. Bytes 01 02 02 A5
    // followed by zeros add up to AA, so the checksum is 55.
    unsigned sum = 0;
    for (int i = 0; i < MICOM_FRAME_SIZE - 1; i++) sum += frame[i];
    return static_cast<unsigned char>(~sum);
}

void CMicom::MakeCommand2Serial(MICOM_CMD entry)
{
    txFrame[0] = nextFrameId;
    // Numbers run from 1 to 255 and then back to 1; 0 is left out because it marks a debug frame
    // sent without a request. A resend also takes a new number, so a late answer to the first try
    // no longer matches.
    nextFrameId = nextFrameId >= 255 ? 1 : static_cast<unsigned char>(nextFrameId + 1);
    txFrame[1] = entry.cmd;
    txFrame[2] = entry.reg;
    txFrame[3] = entry.data;
    txFrame[4] = txFrame[5] = txFrame[6] = 0;
    txFrame[7] = MicomChecksum(txFrame);
    DrvDebug(3, "[SERIAL] - uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x\n", txFrame[0], txFrame[1],
             txFrame[2], txFrame[3], txFrame[7]);
}

unsigned char CMicom::CheckResponseValidate()
{
    const unsigned char* rx = rxFrame;
    // Tested before the checksum, since the text of a debug frame runs through byte 7 and leaves
    // no room for one.
    if (rx[0] == 0 && rx[1] == MICOM_CMD_DEBUG) return MICOM_CMD_DEBUG;
    unsigned char sum = MicomChecksum(rx);
    if (rx[7] != sum) {
        DrvDebug(-1, "[RES ERROR] checksum - %x/%x, cmd:%x, reg:%x, data:%x\n", rx[7], sum, rx[1], rx[2], rx[3]);
        return 0;
    }
    if (rx[0] != txFrame[0]) {
        DrvDebug(-1, "[RES ERROR] unqueID - %x/%x, cmd:%x, reg:%x, data:%x\n", rx[0], txFrame[0], rx[1], rx[2],
                 rx[3]);
        return 0;
    }
    if (rx[1] != txFrame[1]) {
        DrvDebug(-1, "[RES ERROR] cmd miss - %x/%x, cmd:%x, reg:%x, data:%x\n", rx[1], txFrame[1], rx[1], rx[2],
                 rx[3]);
        return 0;
    }
    return rx[1];
}

void CMicom::CommandDebug(const unsigned char* frame)
{
    DrvDebug(0, "[CMD] - uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x\n", frame[0], frame[1], frame[2],
             frame[3], frame[7]);
}

int CMicom::CommandSend(int fd, int64_t nowSec)
{
    // More than MICOM_TIMEOUT_SEC seconds without a valid answer gives the frame up. Unless a full
    // queue has pushed it out, its entry is still at the front and goes out again in this same
    // call.
    if (inFlight && nowSec - sentTime > MICOM_TIMEOUT_SEC) {
        DrvDebug(-1, "[TIMEOUT] uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x - %ld/%ld\n", txFrame[0],
                 txFrame[1], txFrame[2], txFrame[3], txFrame[7], static_cast<long>(nowSec),
                 static_cast<long>(sentTime));
        inFlight = 0;
    }
    MICOM_CMD entry;
    if (inFlight || !QueuePop(&entry)) return 0;
    MakeCommand2Serial(entry);
    ssize_t written = write(fd, txFrame, MICOM_FRAME_SIZE);
    // A short or failed write leaves inFlight at 0 and the entry queued, so the next pass tries
    // again with a new number.
    if (written != MICOM_FRAME_SIZE) {
        DrvDebug(-1, "[SEND ERROR] length - %d/%d uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x\n",
                 static_cast<int>(written), MICOM_FRAME_SIZE, txFrame[0], txFrame[1], txFrame[2], txFrame[3],
                 txFrame[7]);
        return 0;
    }
    inFlight = 1;
    inFlightCmd = entry.cmd;
    sentTime = nowSec;
    DrvDebug(1, "[SEND] uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x\n", txFrame[0], txFrame[1], txFrame[2],
             txFrame[3], txFrame[7]);
    return 1;
}

// The text from byte 2 on has no terminator: at most its six bytes are printed.
static void MicomDebugText(CMicom* micom, const unsigned char* frame)
{
    micom->DrvDebug(0, "[DEBUG] - %.6s\n", reinterpret_cast<const char*>(frame + 2));
}

int CMicom::HandleResponse(const unsigned char* frame)
{
    memcpy(rxFrame, frame, MICOM_FRAME_SIZE);
    int cmd = CheckResponseValidate();
    // Debug frames come on their own and say nothing about the command in flight, so they leave
    // inFlight and the queue untouched.
    if (cmd == MICOM_CMD_DEBUG && rxFrame[0] == 0) {
        MicomDebugText(this, rxFrame);
        return cmd;
    }
    // An answer that arrives after the time-out has cleared inFlight is ignored too; otherwise it
    // would remove an entry that is still waiting to be sent again.
    if (cmd == 0 || !inFlight || cmd != inFlightCmd) {
        if (debugLevel >= 3) CommandDebug(rxFrame);
        return 0;
    }
    // The answered entry leaves the queue here. This has to come before the QueueEmpty test below,
    // which would otherwise count it and not start the next status read.
    QueueDelete();
    if (cmd != MICOM_CMD_DEBUG && debugLevel >= 3) CommandDebug(rxFrame);
    inFlight = 0;
    HandleAnswer();
    // When nothing else waits, another status read is queued, which keeps the input states current
    // without a timer. After the upgrade reset none is added, as the command thread is about to
    // end.
    if (cmd != MICOM_CMD_UPGRADE_RESET && QueueEmpty() == 0)
        SendCommand(MICOM_CMD_REG_READ, MICOM_REG_INPUT_STATUS, 0);
    return cmd;
}

void CMicom::HandleAnswer()
{
    // Indexed by the command number minus MICOM_CMD_DCOUT_POWER_OFF, so these seven command values
    // must stay consecutive and in this order.
    static const char* const names[] = {"MICOM_CMD_DCOUT_POWER_OFF", "MICOM_CMD_KEY_POWER_OFF",
                                        "MICOM_CMD_ACC_POWER_OFF",   "MICOM_CMD_RESET",
                                        "MICOM_CMD_VOLTAGE_CUT_OFF", "MICOM_CMD_PARK_TIME_OUT",
                                        "MICOM_CMD_HITH_TEMP_OFF"};
    const unsigned char* rx = rxFrame;
    switch (rx[1]) {
    case MICOM_CMD_VERSION:
    {
        // "255.255255" does not fit the 10-byte field: the text is cut to 9 characters.
        char text[16];
        // Bytes 1, 2 and 3 give "1.23": the last two are joined without a dot.
        snprintf(text, sizeof(text), "%d.%d%d", rx[4], rx[5], rx[6]);
        snprintf(version, sizeof(version), "%.9s", text);
    }
        DrvDebug(0, "[VERSION] - %s\n", version);
        break;
    case MICOM_CMD_REG_READ:
        if (rx[2] == MICOM_REG_INPUT_STATUS) {
            int status = rx[3];
            DrvDebug(3, "[REG READ] input status(0x%02x) - DC:%s, ACC:%s, RESET:%s, KEY:%s, UP:%s, Temp:%d, "
                        "Rrd2:0x%02x, Rrd3:0x%02x\n",
                     status, status & 0x01 ? "IN" : "OUT", status & 0x02 ? "IN" : "OUT",
                     status & 0x04 ? "RESET" : "NONE", status & 0x08 ? "DOWN" : "UP", status & 0x10 ? "UP" : "NONE",
                     rx[4], rx[5], rx[6]);
            // Bits 3, 1 and 0 are taken apart: status 0x0B gives key 1, ACC 1 and DC 1, while 0x02
            // gives ACC alone. Bits 2 and 4 are only logged.
            micomKey = (status >> 3) & 1;
            micomACC = (status >> 1) & 1;
            micomDC = status & 1;
            micomTemperature = rx[4];
            micomReady = 1;
        } else {
            DrvDebug(0, "[REG READ] - addr:%x, data:%x\n", rx[2], rx[3]);
        }
        break;
    case MICOM_CMD_REG_WRITE:
        DrvDebug(0, "[REG WRITE] - addr:%x, data:%x\n", rx[2], rx[3]);
        break;
    case MICOM_CMD_DCOUT_POWER_OFF: case MICOM_CMD_KEY_POWER_OFF: case MICOM_CMD_ACC_POWER_OFF:
    case MICOM_CMD_RESET: case MICOM_CMD_VOLTAGE_CUT_OFF: case MICOM_CMD_PARK_TIME_OUT:
    case MICOM_CMD_HITH_TEMP_OFF:
        DrvDebug(0, "[CMD SEND] %s\n", names[rx[1] - MICOM_CMD_DCOUT_POWER_OFF]);
        break;
    case MICOM_CMD_DEBUG:
        MicomDebugText(this, rx);
        break;
    default:
        break;
    }
}

/* The command thread */

int CMicom::Sleep(int ms)
{
    // Waits in 1 ms steps, so clearing commandRunning ends the wait early instead of after the
    // full time. A result of 0 tells the caller to stop.
    for (int i = 0; i < ms; i++) {
        if (!commandRunning) return 0;
        usleep(1000);
    }
    return commandRunning ? 1 : 0;
}

void* CMicom::ThreadCommandMain(void* arg)
{
    static_cast<CMicom*>(arg)->ThreadCommand();
    return nullptr;
}

void CMicom::ThreadCommand()
{
    commandFd = SerialLineOpen(MICOM_PORT);
    if (commandFd < 0) {
        DrvDebug(-1, "device open failed. (%s)\n", strerror(errno));
        commandRunning = 0;
        return;
    }
    SerialLineSetup(commandFd, B9600, 0, 0);
    DrvDebug(0, "start Command Thread - %d\n", commandFd);

    // Queued, not sent: the loop below sends these five one by one, each after the previous one
    // has been answered.
    SendCommand(MICOM_CMD_REG_READ, MICOM_REG_INPUT_STATUS, 0);
    SendCommand(MICOM_CMD_VERSION);
    SendCommand(MICOM_CMD_REG_READ, 0, 0);
    SendCommand(MICOM_CMD_REG_WRITE, 2, 0xA5);
    SendCommand(MICOM_CMD_REG_WRITE, 9, 0x3C);

    while (commandRunning) {
        if (!Sleep(commandStep)) break;
        while (commandRunning && !enabled) usleep(1000);
        if (!commandRunning) break;
        // CommandSend counts in whole seconds. The read follows whether or not anything was sent,
        // since debug frames arrive without a request.
        CommandSend(commandFd, ClockMSec() / 1000);
        unsigned char frame[MICOM_FRAME_SIZE];
        ssize_t n = read(commandFd, frame, sizeof(frame));
        // Only a complete frame is handled; fewer bytes are dropped, and the unanswered command is
        // repeated after its time-out.
        if (n != MICOM_FRAME_SIZE) continue;
        if (HandleResponse(frame) == MICOM_CMD_UPGRADE_RESET) {
            StartUpgrade();
            break;
        }
    }
    // StartUpgrade has already closed the port and set -1 if it ran. Closing the old number a
    // second time could hit the port the upload thread has just opened.
    if (commandFd >= 0) close(commandFd);
    commandFd = -1;
    DrvDebug(0, "end Command Thread\n");
}

void CMicom::StartUpgrade()
{
    DrvDebug(0, "[CMD SEND] MICOM_CMD_UPGRADE_RESET\n");
    commandRunning = 0;
    // The port is closed before the upload thread is created, so the two threads do not hold the
    // line at once and take each other's bytes.
    close(commandFd);
    commandFd = -1;
    DrvDebug(0, "[UPGRADE] start\n");
    upgradeStep = 5;
    // Set before the create call, because the upload loop ends at once when it reads 0.
    // upgradeStarted follows only on success, as it marks a thread that Exit has to join.
    upgradeRunning = 1;
    upgradeThreadResult = pthread_create(&upgradeThread, nullptr, ThreadUpgradeMain, this);
    if (upgradeThreadResult != 0) {
        upgradeRunning = 0;
        DrvDebug(-1, "Upgrade thread - create error:%d(%s)\n", upgradeThreadResult, strerror(upgradeThreadResult));
        return;
    }
    upgradeStarted = 1;
    DrvDebug(0, "Upgrade thread - create ok : pid - %d, tid - %ld\n", upgradeThreadResult,
             static_cast<long>(upgradeThread));
}

/* The firmware upload through the ROM bootloader */

void CMicom::MicomUpgrade(const char* path)
{
    // Starts no upload. The path waits in upgradePath until the upgrade-reset command is answered
    // and the upload thread loads the file.
    snprintf(upgradePath, sizeof(upgradePath), "%s", path != nullptr ? path : "");
    DrvDebug(0, "MicomUpgrade - %s\n", upgradePath);
    SetUpgradeMode();
}

// The boot-mode line is not fitted in this unit: nothing is driven without it.
void CMicom::SetUpgradeMode()
{
    if (upgradeGpio == nullptr) return;
    DrvDebug(0, "------ SetUpgradeMode ------\n");
}

void CMicom::ClearUpgradeMode()
{
    if (upgradeGpio == nullptr) return;
    DrvDebug(0, "------ ClearUpgradeMode ------\n");
}

int CMicom::UpgradeSleep(int ms)
{
    for (int i = 0; i < ms; i++) {
        if (!upgradeRunning) return 0;
        usleep(1000);
    }
    return upgradeRunning ? 1 : 0;
}

void* CMicom::ThreadUpgradeMain(void* arg)
{
    static_cast<CMicom*>(arg)->ThreadUpgrade();
    return nullptr;
}

// The image, zero-padded to whole 64-byte blocks; an empty file is refused.
int CMicom::LoadImage(unsigned char** image, int* size)
{
    std::string host = BoardPath(upgradePath);
    struct stat info;
    if (stat(host.c_str(), &info) != 0) {
        DrvDebug(-1, "[UPGRADE Error] %s firmware file stat error:%d(%s)\n", upgradePath, errno, strerror(errno));
        return 0;
    }
    int fd = open(host.c_str(), O_RDONLY);
    if (fd < 0) {
        DrvDebug(-1, "[UPGRADE Error] %s firmware file open error:%d(%s)\n", upgradePath, errno, strerror(errno));
        return 0;
    }
    int fileSize = static_cast<int>(info.st_size);
    // Rounds up to whole blocks, so that the last copy in ThreadUpgrade stays inside the buffer:
    // 130 bytes become (130 + 63) / 64 * 64 = 192. An empty file gives 0, no buffer and the
    // refusal below.
    int raised = (fileSize + MICOM_UPGRADE_BLOCK - 1) / MICOM_UPGRADE_BLOCK * MICOM_UPGRADE_BLOCK;
    unsigned char* buffer = raised > 0 ? static_cast<unsigned char*>(bbMemAlloc(static_cast<size_t>(raised))) : nullptr;
    int got = 0;
    while (buffer != nullptr && got < fileSize) {
        ssize_t n = read(fd, buffer + got, static_cast<size_t>(fileSize - got));
        if (n <= 0) break;
        got += static_cast<int>(n);
    }
    close(fd);
    // A file that cannot be read to its full size is refused, since part of an image must not be
    // written to the device. On success the caller owns the buffer and frees it with bbMemFree.
    if (buffer == nullptr || got != fileSize) {
        DrvDebug(-1, "[UPGRADE Error] %s firmware file size(%d:%d) error:%d(%s)\n", upgradePath, got, fileSize, errno,
                 strerror(errno));
        bbMemFree(buffer);
        return 0;
    }
    *image = buffer;
    *size = raised;
    return 1;
}

int CMicom::UpgradeSend(int fd, const unsigned char* bytes, int n)
{
    return write(fd, bytes, static_cast<size_t>(n)) == n ? 1 : 0;
}

// A wait state's read: 1 on ACK; -1 on NACK or, past the time-out since the
// last send, on silence or another byte; 0 to keep waiting.
int CMicom::UpgradeWait(int fd, int64_t lastSend, unsigned char* got)
{
    *got = 0;
    ssize_t n = read(fd, got, 1);
    if (n == 1 && *got == MICOM_BOOT_ACK) return 1;
    if (n == 1 && *got == MICOM_BOOT_NACK) return -1;
    return ClockMSec() / 1000 - lastSend > MICOM_TIMEOUT_SEC ? -1 : 0;
}

// Drives the bootloader as a state machine, one state per pass. Even states send a message and odd
// ones wait for its answer: 0 to 3 open the session, 4 to 9 write one block and repeat until the
// image is done, 10 to 13 send the go command and its address. Failures lead back to an earlier
// state, so the loop goes on until the last ACK or until upgradeRunning is cleared.
void CMicom::ThreadUpgrade()
{
    int fd = SerialLineOpen(MICOM_PORT);
    if (fd < 0) {
        DrvDebug(-1, "[UPGRADE] device open failed. (%s)\n", strerror(errno));
        upgradeRunning = 0;
        Init();
        return;
    }
    unsigned char* image = nullptr;
    int size = 0;
    if (!LoadImage(&image, &size)) {
        close(fd);
        upgradeRunning = 0;
        Init();
        return;
    }
    DrvDebug(0, "[UPGRADE] %s firmware file open. size:%d\n", upgradePath, size);
    SerialLineSetup(fd, B9600, 1, 0);
    DrvDebug(0, "start Upgrade Thread - %d\n", fd);

    unsigned address = MICOM_UPGRADE_ADDRESS;
    int offset = 0;
    int state = 0;
    int success = 0;
    int64_t lastSend = ClockMSec() / 1000;
    unsigned char byte = 0;
    // lastSend moves only when the whole message went out, so UpgradeWait measures from the last
    // full send.
    auto sent = [&](const unsigned char* bytes, int n) {
        int ok = UpgradeSend(fd, bytes, n);
        if (ok) lastSend = ClockMSec() / 1000;
        return ok;
    };
    auto waitFailed = [&](int next) {
        // Throws away unread and unsent bytes, so a late answer to the failed step is not taken
        // for the answer to the next one.
        tcflush(fd, TCIOFLUSH);
        state = next;
    };
    // After a failed answer in the write steps the whole image is written again from its first
    // block. Offset and address are reset together, as they have to point to the same block.
    auto restart = [&]() {
        offset = 0;
        address = MICOM_UPGRADE_ADDRESS;
        waitFailed(4);
    };

    while (upgradeRunning) {
        if (!UpgradeSleep(upgradeStep)) break;
        switch (state) {
        case 0: {
            const unsigned char id = 0x7F;
            if (sent(&id, 1)) {
                DrvDebug(0, "[UPGRADE] master id send ok\n");
                state = 1;
            } else {
                DrvDebug(-1, "[UPGRADE] master id send error - %d\n", errno);
            }
            break;
        }
        case 1: {
            int r = UpgradeWait(fd, lastSend, &byte);
            if (r > 0) {
                DrvDebug(0, "[UPGRADE] master id ack receive ok\n");
                state = 2;
            } else if (r < 0) {
                DrvDebug(-1, "[UPGRADE] master id ack receive error\n");
                waitFailed(0);
            }
            break;
        }
        case 2: {
            // The command byte is followed by its complement: 00 with FF here, 31 with CE and 21
            // with DE further down.
            const unsigned char get[2] = {0x00, 0xFF};
            if (sent(get, 2)) {
                DrvDebug(0, "[UPGRADE] get command send ok\n");
                state = 3;
            } else {
                DrvDebug(-1, "[UPGRADE] get command send error - %d\n", errno);
            }
            break;
        }
        case 3: {
            unsigned char answer[1024];
            memset(answer, 0, sizeof(answer));
            // One read decides here: without an ACK as the first byte the port is flushed and the
            // get command sent again, with no time-out. The test for n above 0 also keeps answer[n
            // - 1] inside the array.
            ssize_t n = read(fd, answer, sizeof(answer));
            if (n > 0 && answer[0] == MICOM_BOOT_ACK) {
                DrvDebug(0, "[UPGRADE] get command ack receive ok - length:%d, num:%x, version:%x, cmd:%x %x %x %x "
                            "%x, ack:%x\n",
                         static_cast<int>(n), answer[1], answer[2], answer[3], answer[4], answer[5], answer[6],
                         answer[7], answer[n - 1]);
                offset = 0;
                address = MICOM_UPGRADE_ADDRESS;
                state = 4;
            } else {
                DrvDebug(-1, "[UPGRADE] get command ack receive error\n");
                waitFailed(2);
            }
            break;
        }
        case 4: {
            const unsigned char write[2] = {0x31, 0xCE};
            if (sent(write, 2)) {
                DrvDebug(0, "[UPGRADE] write command send ok\n");
                state = 5;
            } else {
                DrvDebug(-1, "[UPGRADE] write command send error - %d\n", errno);
            }
            break;
        }
        case 5: {
            int r = UpgradeWait(fd, lastSend, &byte);
            if (r > 0) {
                DrvDebug(0, "[UPGRADE] write ack receive ok\n");
                state = 6;
            } else if (r < 0) {
                DrvDebug(-1, byte == MICOM_BOOT_NACK ? "[UPGRADE] write ack receive NACK error\n"
                                                     : "[UPGRADE] write ack receive Time-out error\n");
                restart();
            }
            break;
        }
        case 6: {
            unsigned char bytes[5] = {static_cast<unsigned char>(address >> 24),
                                      static_cast<unsigned char>(address >> 16),
                                      static_cast<unsigned char>(address >> 8), static_cast<unsigned char>(address), 0};
            // The address goes out high byte first, followed by the XOR of its four bytes:
            // 0x00008940 gives 00 00 89 40 and then C9.
            bytes[4] = bytes[0] ^ bytes[1] ^ bytes[2] ^ bytes[3];
            if (sent(bytes, 5)) {
                DrvDebug(0, "[UPGRADE] write address(%x) command send ok\n", address);
                state = 7;
            } else {
                DrvDebug(-1, "[UPGRADE] write address(%x) command send error - %d\n", address, errno);
                // Back to the write command with offset unchanged: the same block is tried again
                // without starting the image over.
                state = 4;
            }
            break;
        }
        case 7: {
            int r = UpgradeWait(fd, lastSend, &byte);
            if (r > 0) {
                DrvDebug(0, "[UPGRADE] write address(%x) ack receive ok\n", address);
                state = 8;
            } else if (r < 0) {
                if (byte == MICOM_BOOT_NACK)
                    DrvDebug(-1, "[UPGRADE] write address(%x) ack receive NAK error\n", address);
                else
                    DrvDebug(-1, "[UPGRADE] write address(%x) ack receive Time-out error\n", address);
                restart();
            }
            break;
        }
        case 8: {
            unsigned char block[MICOM_UPGRADE_BLOCK + 2];
            // The count byte holds the number of data bytes less one, 63 for 64. The closing check
            // byte is the XOR of the count and the data bytes.
            block[0] = MICOM_UPGRADE_BLOCK - 1;
            memcpy(block + 1, image + offset, MICOM_UPGRADE_BLOCK);
            unsigned char check = block[0];
            for (int i = 1; i <= MICOM_UPGRADE_BLOCK; i++) check ^= block[i];
            block[MICOM_UPGRADE_BLOCK + 1] = check;
            if (sent(block, sizeof(block))) {
                DrvDebug(0, "[UPGRADE] write data(%x) command send ok - %d\n", address, offset);
                state = 9;
            } else {
                DrvDebug(-1, "[UPGRADE] write data(%x) command send error - %d\n", address, errno);
                state = 4;
            }
            break;
        }
        case 9: {
            int r = UpgradeWait(fd, lastSend, &byte);
            if (r > 0) {
                // Advanced only after the ACK, so an unconfirmed block is not skipped. For a
                // 192-byte image the third ACK brings offset to 192 and the go command follows.
                offset += MICOM_UPGRADE_BLOCK;
                address += MICOM_UPGRADE_BLOCK;
                DrvDebug(0, "[UPGRADE] write data ack receive ok %d/%d\n", offset, size);
                if (offset < size) {
                    state = 4;
                } else {
                    DrvDebug(0, "[UPGRADE] write complete.\n");
                    state = 10;
                }
            } else if (r < 0) {
                if (byte == MICOM_BOOT_NACK)
                    DrvDebug(-1, "[UPGRADE] write data(%x) ack receive NACK error(%x)\n", address, byte);
                else
                    DrvDebug(-1, "[UPGRADE] write data(%x) ack receive Time-out error\n", address);
                restart();
            }
            break;
        }
        case 10: {
            const unsigned char go[2] = {0x21, 0xDE};
            if (sent(go, 2)) {
                DrvDebug(0, "[UPGRADE] go command send ok\n");
                state = 11;
            } else {
                DrvDebug(-1, "[UPGRADE] go command send error - %d\n", errno);
            }
            break;
        }
        case 11: {
            int r = UpgradeWait(fd, lastSend, &byte);
            if (r > 0) {
                DrvDebug(0, "[UPGRADE] go ack receive ok\n");
                state = 12;
            } else if (r < 0) {
                DrvDebug(-1, "[UPGRADE] go ack receive error\n");
                waitFailed(10);
            }
            break;
        }
        case 12: {
            // Address 0x00008900 with its XOR, 89. It is written out here and not derived from
            // MICOM_UPGRADE_ADDRESS, so a different start address needs new bytes and a new check
            // byte here.
            const unsigned char go[5] = {0x00, 0x00, 0x89, 0x00, 0x89};
            if (sent(go, 5)) {
                DrvDebug(0, "[UPGRADE] go address command send ok\n");
                state = 13;
            } else {
                DrvDebug(-1, "[UPGRADE] go address command send error - %d\n", errno);
                state = 10;
            }
            break;
        }
        case 13: {
            int r = UpgradeWait(fd, lastSend, &byte);
            if (r > 0) {
                DrvDebug(0, "[UPGRADE] go address ack receive ok\n");
                DrvDebug(0, "[UPGRADE] UPGRADE COMPLETE. OK\n");
                upgradeRunning = 0;
                ClearUpgradeMode();
                success = 1;
            } else if (r < 0) {
                DrvDebug(-1, "[UPGRADE] go address ack receive error\n");
                // A failed last step starts again from the master id; state 3 then resets offset
                // and address, so the image is written once more.
                waitFailed(0);
            }
            break;
        }
        default:
            state = 0;
            break;
        }
    }

    bbMemFree(image);
    // The firmware file is deleted only after the last ACK; when the upload was stopped before
    // that, it stays in place.
    if (success) {
        if (RemoveFile(upgradePath))
            DrvDebug(0, "[UPGRADE] %s file delete success.\n", upgradePath);
        else
            DrvDebug(-1, "[UPGRADE Error] %s file delete error:%d(%s)\n", upgradePath, errno, strerror(errno));
        sync();
    }
    DrvDebug(0, MICOM_SEPARATOR);
    DrvDebug(0, "[UPGRADE] Complete.\n");
    DrvDebug(0, MICOM_SEPARATOR);
    close(fd);
    Init();
    AppUiCommand(APP_MSG_ID_UI_MICOM_UPGRADE_DONE);
    DrvDebug(0, "end Upgrade Thread\n");
}
