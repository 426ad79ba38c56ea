// Driver-assistance glue: set-up, the ADAS thread on channel 1000 and the
// speed record handed to the analysis.
#pragma once

void AppAdasDebugInit();
void AppAdasCreateMem();
void AppAdasPreInit();
void AppAdasCreateThread();
void AppAdasDestroyThread();
void AppAdasDeInit();
int AppAdasDebugCheck();
// Seven words {valid, fix, speed, 0, 0, 0, 0}.
void AppSetAdasSpeed(const int* speed);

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

void AppAdasInit(ADAS_INIT* init);
ADAS_INFO* AppGetAdasInfo();
int AppAdasRefresh();
