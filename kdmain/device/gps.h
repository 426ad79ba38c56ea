// GPS receiver: NMEA sentences from the serial port, the receiver states and
// their events, clock synchronisation, power and the parking duty cycle, the
// cold start, replay of a recorded log, and the two speed-camera alert engines.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>

#include "driver_base.h"

#pragma pack(push, 1)
// One decoded RMC sentence, as posted with 245 and handed to the alert engines.
typedef struct {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t valid;             // 1 when the status field is "A"
    float latitude;            // the field read as a number (ddmm.mmmm)
    float latitudeDegree;      // degrees + minutes / 60
    uint8_t north;
    float longitude;           // dddmm.mmmm
    float longitudeDegree;
    uint8_t east;
    float speed;               // whole km/h, 0-255
    uint8_t day;
    uint8_t month;
    uint8_t year;              // two digits
    float course;
    double latitudeSigned;     // negative south
    double longitudeSigned;    // negative west
    uint32_t latitudeDigits;   // every digit of the field ("3723.2475" -> 37232475)
    uint32_t longitudeDigits;
    uint32_t speedKmh;         // whole km/h, 0-255
    int32_t speedKnots;        // whole knots as sent
} GPS_GPRMC;
#pragma pack(pop)

// The reception record of kdscreen's GPS page (272 bytes, every byte fixed).
typedef struct {
    uint8_t state;             // receiver state 0, 1, 2
    uint8_t reserved0[3];
    float latitude;            // degrees of the last accepted fix; 0 when the last RMC was not accepted
    float longitude;
    uint32_t speed;
    uint8_t fixType;           // last GSA: 1 none, 2 2D, 3 3D
    uint8_t reserved1[3];
    float hdop;
    int32_t receptionGap;      // seconds between the last loss and the last fix
    uint32_t satellites;       // of the last complete GSV group, at most 30
    uint32_t level[30];        // dB
    uint32_t number[30];       // PRN
} GPS_SENSITIVITY;

// The speed-camera popup record, forwarded unchanged to kdscreen.
typedef struct {
    uint8_t type;
    uint8_t reserved[3];
    int32_t speedLimit;   // km/h
    int32_t speed;        // km/h
    int32_t overSpeed;    // 1 above the limit (first engine only)
    int32_t distance;     // in the selected distance unit
} SPEEDCAM_INFO;

static_assert(sizeof(GPS_GPRMC) == 65, "GPS_GPRMC is 65 bytes");
static_assert(sizeof(GPS_SENSITIVITY) == 272, "GPS_SENSITIVITY is 272 bytes");
static_assert(sizeof(SPEEDCAM_INFO) == 20, "SPEEDCAM_INFO is 20 bytes");

#define GPS_MESG_FIELDS 50
#define GPS_MESG_FIELD_SIZE 20
#define GPS_BODY_MAX 254
#define GPS_BUFFER_SIZE 4096
#define GPS_SATELLITE_MAX 100
#define GPS_PORT "/dev/ttyS4"
#define GPS_POWER_NODE "/sys/devices/platform/ov_gpspwr/mode"
#define GPS_POWER_GPIO 229
#define GPS_SIMULATION_FILE "gps.log"
#define PELORA_DB_PATH "/mnt/userdata/"
#define PELORA_DB_FILE "speedcam_e.bin"

// One sentence split at its commas; field 0 is the name without "$".
typedef struct {
    char field[GPS_MESG_FIELDS][GPS_MESG_FIELD_SIZE];
    uint8_t count;
} GPS_MESG;

// A sentence located in a read chunk: its "$" and its length through the checksum.
typedef struct {
    char* start;
    int length;
} GPS_STR_INFO;

// Satellites of the GSV group being collected, and the signal statistic.
typedef struct {
    uint32_t number[GPS_SATELLITE_MAX];
    uint8_t level[GPS_SATELLITE_MAX];
    uint32_t count;
    uint32_t average;
    uint32_t max;
    uint32_t counted;
} GPS_GPGSV;

// One camera of the first engine's table.
typedef struct {
    double latitude;
    double longitude;
    char type;
    int speedLimit;
    int direction;
} SPEEDCAM_DATA;

#define SPEEDCAM_AVERAGE_SIZE 100

class CLog;
class CGsensor;
struct BB_GPIO;

class CGps : public CDriverBase {
public:
    CGps(int id, const char* name);
    ~CGps() override;
    void Init() override;
    void Exit() override;

    // Receiver power and the worker.
    void Power(bool on, int mode, int unused);
    void PowerControl(int init, bool power);
    void TurnOff();
    void SetGPSAlwaysPowerOn(int value);
    int GetGPSAlwaysPowerOn();
    void GpsActivateEnable(int value);
    void GPSTimeSyncClear();
    void SetColdStart();
    void SetLog(int on);
    void SetLogDrv(CLog* log);
    void SetGSensorDrv(CGsensor* gsensor);
    int OpenGpsSimulationLog();
    int CloseGpsSimulationLog();
    int IsPower();
    int GetPowerMode();
    int GetParkPhase();

    // One read chunk (hasData 1) or one poll time-out (0); 1 after an RMC.
    int GpsProcess(int hasData, char* data, int length);
    // The power-off pass of the worker: the parking duty cycle.
    void PowerDutyCycle();

    // What the controller, the user-data device and the engines read.
    int GpsStatus();
    bool IsGPSValid();
    // A copy of the current fix, taken under the data lock.
    GPS_GPRMC GetGPSRMCInfo();
    void SetGPSRMCInfo(const GPS_GPRMC* rmc);
    void ClearGPSInfo();
    int GetGPSInfoFloat(float* latitude, float* longitude, float* speed);
    int GetGPSInfoFloat(float* latitude, float* longitude, float* speed, char* north, char* east);
    void GetGPSInfoFloatWGS84(float* latitude, float* longitude);
    int GetGPSInfoInt(unsigned* latitude, unsigned* longitude, unsigned* speed);
    int GetGPSInfoInt(unsigned* latitude, unsigned* longitude, unsigned* speed, char* north, char* east);
    int GetGPSIsNorth();
    int GetGPSIsEast();
    float GetGPSAngle();
    int GetCurrentSpeed();
    int GetMaxSpeed();
    void SetMaxSpeed(int value);
    int GetRunningDistance();
    void SetRunningDistance(int value);
    void ClearRunningDistance();
    int GpsSNR();
    int GpsSNRInfo(int* count, int* average, int* max);
    void GetGPSSensitivity(GPS_SENSITIVITY* out);
    void ConvertRMCTime2TM(const GPS_GPRMC* rmc, struct tm* t);
    void GetGPSTime(struct tm* t);
    int DisonnectTme();
    int ReceiveTme();
    int ReceiveTmeGap();
    void SetGPSSpeedType(int type);
    int GetGPSSpeedType();

    // Decoding (gps_nmea.cpp).
    static int FindString(char* buffer, int length, const char* tag, GPS_STR_INFO* out);
    int GPSParseData(char* sentence);
    static int ProcessGps(char c, GPS_MESG* message);
    static void ResetAssembler();
    static int ParseGPSMsg(const char* body, GPS_MESG* message);
    static int NmeaGPRMC(GPS_GPRMC* rmc, const GPS_MESG* message);
    int NmeaGPGSA(const GPS_MESG* message);
    int NmeaGPGSV(GPS_GPGSV* block, const GPS_MESG* message);
    void CalculateSNR();
    static int ConvertStrToIntWithLength(const char* text, int length);
    static uint32_t ConvertFloatToInt(const char* text);
    static int CheckSum(const char* text, char sum);
    static double deg2rad(double degrees);
    static double rad2deg(double radians);
    static double distance(double lat1, double lon1, double lat2, double lon2);
    static double CalRealDistance(double lat1, double lon1, double lat2, double lon2);

    // The first speed-camera engine (gps_speedcam.cpp); idle in this system.
    void SpeedCamDBInit();
    int SpeedCamDataLoad(const char* path);
    int SpeedCamVersionLoad(const char* path);
    void SpeedCamDBVersion(char* out);
    void SpeedCamDBRelease();
    void SetSpeedCamReset();
    void SetSpeedCamSetting(int run, int distance, int volume);
    void SetSpeedCamEnable(int enable);
    int GetSpeedCamEnable();
    void SpeedCamPlayWav(int index);
    void SpeedCamReadGps(GPS_GPRMC rmc, int fixed);
    int SpeedCamCalcDistance(int index, int mode);
    bool SpeedCamCheckCourse(int index);
    bool SpeedCamCheckBearing(int index, int bearing);
    void SpeedCamCheckAverageSpeed();
    static double SpeedCamRadianToDegree(double value);
    static bool SpeedCamDirectionMatch(int a, int b);
    int SpeedCamCount();
    void SpeedCamDebug(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // The second speed-camera engine (gps_pelora.cpp).
    void PeloraDBInit();
    void PeloraDBRelease();
    void PeloraDBVersion(char* out);
    int PeloraDistanceUnit();
    int PeloraSpeedUnit();
    void SetPeloraEnable(int value);
    int GetPeloraEnable();
    void SetPeloraSetting(int run, int distance, int volume, int speed);
    void SetPeloraMobileCamEnable(int value);
    void SetPeloraReset();
    void PeloraPlayWav(int id);
    void PeloraPlayWav(int type, int kind);
    int PeloraReadGps(GPS_GPRMC rmc, int fixed);
    int PeloraIsOpen();
    int PeloraAlarmStage();
    void PeloraDebug(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Tests: devices created while this is set start no worker; the worker's
    // poll time-out and the replay's waits (after an RMC, after another line).
    static void SetHandStepped(int on);
    static void SetTestTimes(int pollMs, int replayRmcMs, int replayLineMs);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    static void* GpsSimulationThreadMain(void* arg);
    void SimulationThread();
    int SimulationWait(int ms);
    void Disconnected(int event);
    void StateMachine();
    void TimeSync();
    void ActivationStep();
    void ColdStartStep(int fd);
    GPS_GPRMC StateFix(int* state);
    void EngineDebugV(int moduleLevel, const char* prefix, int level, const char* format, va_list args);
    int NowSeconds();
    void ResetSpeedCamState();
    void SpeedCamClearAlarm();
    void ResetPeloraState();
    void PeloraPassed();
    void PeloraRemove();

    char* readBuffer;
    char* sentenceBuffer;
    CLog* logDrv;
    CGsensor* gsensorDrv;
    pthread_mutex_t dataLock;
    pthread_mutex_t powerLock;
    BB_GPIO* powerGpio;

    // Decoder state.
    GPS_GPRMC current;
    GPS_GPGSV gsv;
    GPS_SENSITIVITY snapshot;
    std::atomic<int> status;
    std::atomic<int> gsaFix;
    std::atomic<int> rmcAccepted;
    std::atomic<int> gsa3D;
    std::atomic<int> rmcSeen;
    std::atomic<uint32_t> speedSum;
    std::atomic<uint32_t> maxSpeed;
    std::atomic<int> replayMode;
    std::atomic<int> speedType;

    // Running state.
    std::atomic<int> alwaysOn;
    std::atomic<int> nmeaLog;
    int noDataCount;
    int noFixCount;
    std::atomic<unsigned char> powerFlag;
    std::atomic<int> coldStart;
    std::atomic<int> disconnectTime;
    std::atomic<int> receiveTime;
    std::atomic<int> timeSynced;
    std::atomic<int> activateArmed;
    std::atomic<int> activateFired;
    // The settings apply re-arms the activation while the worker counts it.
    std::atomic<int64_t> activateStart;   // device clock ms; 0 none
    std::atomic<int> activateElapsed;
    int powerMode;
    int parkPhase;
    int64_t parkPhaseStart;   // device clock seconds
    pthread_t replayThread;
    std::atomic<int> replayRunning;
    int replayStarted;   // the replay thread was started and not yet joined
    char replayPath[128];

    // The first engine.
    int speedCamDebugLevel;
    int speedCamLoaded;
    int speedCamEnable;
    // Set by the settings apply, read by the worker.
    std::atomic<int> speedCamRun;
    std::atomic<int> speedCamDistance;
    std::atomic<int> speedCamVolume;
    char speedCamVersion[32];
    double speedCamLatitude;
    double speedCamLongitude;
    int speedCamSpeed;
    int speedCamCourse;
    SPEEDCAM_DATA* speedCamTable;
    int speedCamCount;
    int speedCamIndex;
    int speedCamState;
    SPEEDCAM_INFO speedCamInfo;
    time_t speedCamOverTime;
    time_t speedCamBlinkTime;
    int speedCamBlink;
    int speedCamRing[SPEEDCAM_AVERAGE_SIZE];
    int speedCamRingSize;
    int speedCamRingIndex;
    int speedCamRingSum;
    int speedCamRingFull;
    int speedCamAverage;

    // The second engine.
    int peloraDebugLevel;
    std::atomic<int> peloraOpen;
    int peloraLoaded;
    char peloraVersion[32];
    int peloraSpeedUnit;
    int peloraDistanceUnit;
    std::atomic<int> peloraEnable;
    std::atomic<int> peloraRun;
    std::atomic<int> peloraDistance;
    std::atomic<int> peloraVolume;
    std::atomic<int> peloraSpeed;
    std::atomic<int> peloraMobileCam;
    int peloraShown;
    int peloraStage;
    int peloraLastType;
    int peloraNoFix;
    SPEEDCAM_INFO peloraInfo;
};
