// Driver-assistance glue: the analysis parameters, the speed-based choice of
// the analysis the recorder runs, and the ADAS thread that turns the
// recorder's detections (channel 1000) into warnings for the controller loop.
#pragma once

void AppAdasDebugInit();
void AdasDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppAdasCreateMem();
void AppAdasPreInit();
void AppAdasCreateThread();
void AppAdasDestroyThread();
void AppAdasDeInit();
// Reads the card's "ldws.txt" and "adas.txt"; the ADAS debug level.
int AppAdasDebugCheck();

// The speed sources: GPS connected, GPS fixed, GPS speed, accelerometer and
// OBD (connected, speed), as the status update and the IPC thread give them.
typedef struct {
    int gpsC;
    int gpsS;
    int gpsSpeed;
    int gsensorC;
    int gsensorS;
    int obdC;
    int obdS;
} ADAS_SPEED_STATE;

// The speed update: picks the speed source and switches the recorder's analysis.
void AppSetAdasSpeed(const ADAS_SPEED_STATE* speed);

// The analysis parameters built by the settings apply (21 words).
typedef struct {
    int debug;
    int captureWidth;
    int captureHeight;
    int bufferWidth;
    int bufferHeight;
    int lcdWidth;
    int lcdHeight;
    int horizon;
    int bonnet;
    int center;
    int ldwsLeft;
    int ldwsRight;
    int ldwsEnable;
    int stopngoEnable;
    int ldwsLimitSpeed;
    int stopngoLimitSpeed;
    int fcwsLimitSpeed;
    int carType;
    int heightOffset;
    int vertexBoxVgap;
    int vertexBoxHgap;
} ADAS_INIT;

// The current analysis state (26 words).
typedef struct {
    int reserved[2];
    int bufferWidth;
    int bufferHeight;
    int lcdWidth;
    int lcdHeight;
    int horizon;
    int bonnet;
    int center;
    int ldwsEnable;
    int stopngoEnable;
    int ldwsDebug;
    int stopngoDebug;
    int leftAngle;
    int rightAngle;
    int gpsConnect;
    int gpsSpeed;
    int speedUpdated;
    int scale;
    int ldwsLimitSpeed;
    int stopngoLimitSpeed;
    int fcwsLimitSpeed;
    int carType;
    int ldwsHeightOffset;
    int ldwsVertexBoxVgap;
    int ldwsVertexBoxHgap;
} ADAS_INFO;

static_assert(sizeof(ADAS_INIT) == 21 * 4, "ADAS_INIT is 21 words");
static_assert(sizeof(ADAS_INFO) == 26 * 4, "ADAS_INFO is 26 words");

static_assert(sizeof(ADAS_SPEED_STATE) == 7 * 4, "ADAS_SPEED_STATE is 7 words");

void AppAdasInit(ADAS_INIT* init);
ADAS_INFO* AppGetAdasInfo();
// 1 lane departure, 2 forward collision, 3 stop-and-go (km/h); 0 otherwise.
int AppGetAdasLimitSpeed(int kind);
// Sends the running analysis to the recorder again.
void AppAdasCmdRefresh();
// The stop-and-go refresh: a new stop-and-go warning may come.
int AppAdasRefresh();
int adas_refresh();
int is_stopngo_alarm();
int add_stopngo_alarm();
// A detection of the recorder (param1: 1 go, 2 left, 3 right).
int adas_callback(ADAS_INFO info, int param1, int param2);
