// The parking impact analysis: fed 10 accelerometer samples at a time (100 Hz),
// it keeps its own calibration of the resting acceleration, watches for the
// first sign of an impact, classifies the 4-second window around it with the
// decision trees, works out direction, spread, strength and confidence, holds
// the result for 5 s (cancelling it when the car's activity before and after
// does not match) and then publishes it in AI_Notice.
#pragma once

#include <cstdint>

#include "impact_tree.h"

#define AI_BATCH_SIZE 10
#define AI_WINDOW_SIZE 400
#define AI_RAW_BUFF_SIZE 800
#define AI_SUM_BUFF_SIZE 40

// Stage codes of AI_Processing.
#define AI_STAGE_NONE 0       // nothing to report
#define AI_STAGE_CALIB 1      // the calibration ran and detection did not move on
#define AI_STAGE_DETECT 2     // first detection in this step
#define AI_STAGE_WAIT 3       // waiting after a detection, or a hold-off step
#define AI_STAGE_NO_EVENT 4   // no event, or a cancelled one
#define AI_STAGE_EVENT 5      // AI_Notice holds the result

// Bytes of a notice.
#define AI_NOTICE_LEVEL 0        // 1 no event; 2, 3, 4 by strength
#define AI_NOTICE_CONFIDENCE 1   // confidence x 100
#define AI_NOTICE_DIRECTION 2    // direction code 0-8
#define AI_NOTICE_STRENGTH 3     // peak magnitude in percent of 0.7 g, 1-100
#define AI_NOTICE_POSITION 4     // three shares in percent (x, y, z)
#define AI_NOTICE_SIZE 7

typedef struct {
    double cutoff_hz;
    double noise_floor;
    double onset_factor;
    double peak_index[3];
    double mag_peak_index;
    double peak_value[3];
    double mag_peak;
    double lobe_index[3];
    double lobe_value[3];
    double lobe_sum[3];
    double angle;
    signed char direction;
    signed char position[3];
    double c_time;
    double c_amp;
    double c_dir;
    double c_mag;
    double confidence;
} DIR_DECISION;

typedef struct {
    double offset[3];
    double deviation[3];
    unsigned char calibrated;   // offsets fresh
    unsigned char valid;        // offsets taken at least once
} ACC_CALIB;

extern signed char AI_Notice[AI_NOTICE_SIZE];

void AI_Reset();
// One step: 10 samples in counts (256 = 1 g); kind 1 for the BMA253, 2 for
// every other chip. Returns the stage code.
int AI_Processing(float samples[AI_BATCH_SIZE][3], char kind);

// Class 1-5 of a window of offset-free samples in g.
int process_eventdetect(double window[AI_WINDOW_SIZE][3], char kind);
void init_dir_decision(DIR_DECISION* record);
void dir_decision(DIR_DECISION* out, const double data[][3], uint16_t n, char accident, char kind, double rate);
void func_dir_analysis(DIR_DECISION* record, const double data[][3], uint16_t n, double rate);
void func_pos_decision(DIR_DECISION* record, char accident);
void func_confidence_level(DIR_DECISION* record, char accident, uint16_t n, double rate);
// The direction code of an angle (radians) and its direction confidence.
signed char func_direction_code(double angle, char accident);
double func_direction_confidence(double angle, signed char code, char accident);

void LowPassFilter(double rate, double cutoff, const double* in, double* out, uint16_t n);
// Coefficients b0 b1 b2 a0 a1 a2 of the filter for a cutoff.
void LowPassCoefficients(double rate, double cutoff, double coefficients[6]);

// Statistics over v[start .. start + n - 1]. A mean over no samples is not a number.
double getMS(const double* v, int start, int n);
double getAverage(const double* v, int start, int n);
double getRMS(const double* v, int start, int n);
double getAbsMax(const double* v, int start, int n);
double getAbsMaxIdx(const double* v, int start, int n);
int getMaxInt(const int* v, int start, int n);

// Impact boundaries on the main and the minor axis of the last window.
int getImpactStart(int p);
int getImpactEnd(int p);
int getImpactStartMinor(int p);
int getImpactEndMinor(int p);

// The notice of a decided event: strength and level from the peak magnitude,
// confidence, direction and position from the record.
void AI_MakeNotice(const DIR_DECISION* record, signed char notice[AI_NOTICE_SIZE]);

// Read-only views of the analysis state, for logs and tests.
const ACC_CALIB* AI_GetCalib();
const IMPACT_FEATURE* AI_GetFeature();
const DIR_DECISION* AI_GetDirDecision();
