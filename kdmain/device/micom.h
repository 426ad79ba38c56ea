// The power microcontroller on its serial line: a queue of commands sent one
// at a time in 8-byte frames with a rolling id and a checksum, answers
// matched to the command in flight, the input states it reports (DC, ACC,
// key, temperature), and the upload of its firmware through its ROM
// bootloader on the same line.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "driver_base.h"

#define MICOM_PORT "/dev/ttyAMA2"
#define MICOM_FRAME_SIZE 8
#define MICOM_QUEUE_MAX 20
#define MICOM_TIMEOUT_SEC 20
#define MICOM_UPGRADE_ADDRESS 0x8900
#define MICOM_UPGRADE_BLOCK 64

#define MICOM_CMD_VERSION 1
#define MICOM_CMD_REG_READ 2
#define MICOM_CMD_REG_WRITE 3
#define MICOM_CMD_DCOUT_POWER_OFF 4
#define MICOM_CMD_KEY_POWER_OFF 5
#define MICOM_CMD_ACC_POWER_OFF 6
#define MICOM_CMD_RESET 7
#define MICOM_CMD_VOLTAGE_CUT_OFF 8
#define MICOM_CMD_PARK_TIME_OUT 9
#define MICOM_CMD_HITH_TEMP_OFF 10
#define MICOM_CMD_UPGRADE_RESET 11
#define MICOM_CMD_DEBUG 12
#define MICOM_CMD_MAX 13

#define MICOM_REG_INPUT_STATUS 3

// The ROM bootloader's answers.
#define MICOM_BOOT_ACK 0x79
#define MICOM_BOOT_NACK 0x1F

typedef struct {
    unsigned char cmd;
    unsigned char reg;
    unsigned char data;
} MICOM_CMD;

class CMicom : public CDriverBase {
public:
    CMicom(int id, const char* name);
    ~CMicom() override;
    void Init() override;
    void Exit() override;
    void Enable() override;
    void Disable() override;

    // Opens the line and starts exchanging frames, one pass every `stepMs`.
    // The constructor starts nothing: a unit with a microcontroller calls this.
    int StartCommandThread(int stepMs);

    int GetMicomReady();
    void SetMicomReady(int value);
    int GetMicomKey();
    void SetMicomKey(int value);
    int GetMicomACC();
    void SetMicomACC(int value);
    int GetMicomDC();
    void SetMicomDC(int value);
    int GetMicomTemperature();
    void SetMicomTemperature(int value);
    void GetVersion(char* out);

    void SendCommand(unsigned char cmd);
    void SendCommand(unsigned char cmd, unsigned char reg, unsigned char data);
    void QueuePush(MICOM_CMD entry);
    int QueuePop(MICOM_CMD* out);
    void QueueDelete();
    int QueueEmpty();
    int MicomCommandSendDone();

    void MakeCommand2Serial(MICOM_CMD entry);
    unsigned char CheckResponseValidate();
    void CommandDebug(const unsigned char* frame);
    const unsigned char* GetTxFrame();

    // Step a of a pass: gives up a command in flight past its time-out, then
    // sends the oldest queued one when none is in flight. 1 when a frame went out.
    int CommandSend(int fd, int64_t nowSec);
    // Step c: one received frame, validated against the command in flight; a
    // valid answer is taken off the queue and handled. Returns the command
    // answered (12 for the microcontroller's debug text), 0 when ignored.
    int HandleResponse(const unsigned char* frame);
    int IsCommandInFlight();

    void MicomUpgrade(const char* path);
    void SetUpgradeMode();
    void ClearUpgradeMode();
    int IsUpgradeRunning();

    int Sleep(int ms);

private:
    static void* ThreadCommandMain(void* arg);
    static void* ThreadUpgradeMain(void* arg);
    void ThreadCommand();
    void ThreadUpgrade();
    int UpgradeSleep(int ms);
    void StartUpgrade();
    void HandleAnswer();
    int LoadImage(unsigned char** image, int* size);
    int UpgradeSend(int fd, const unsigned char* bytes, int n);
    int UpgradeWait(int fd, int64_t lastSend, unsigned char* got);

    int upgradeStep;
    int commandStep;
    pthread_t upgradeThread;
    int upgradeThreadResult;
    std::atomic<int> upgradeRunning;
    int upgradeStarted;
    pthread_t commandThread;
    int commandThreadResult;
    std::atomic<int> commandRunning;
    int commandStarted;
    int queueCount;
    MICOM_CMD queue[MICOM_QUEUE_MAX];
    pthread_mutex_t queueLock;
    unsigned char nextFrameId;
    unsigned char txFrame[MICOM_FRAME_SIZE];
    unsigned char rxFrame[MICOM_FRAME_SIZE];
    char version[10];
    std::atomic<int> micomReady;
    std::atomic<int> micomKey;
    std::atomic<int> micomACC;
    std::atomic<int> micomDC;
    std::atomic<int> micomTemperature;
    void* upgradeGpio;
    char upgradePath[128];

    // The command in flight and when it went out (seconds).
    int inFlight;
    int inFlightCmd;
    int64_t sentTime;
    int commandFd;
};
