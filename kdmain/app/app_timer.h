// The controller's timers: ids on the "App" timer service and their periods.
#pragma once

#define APP_TIMER_ID_KILL_ONLY 2
#define APP_TIMER_ID_FCWS_END 4
#define APP_TIMER_ID_LDWS_END 5
#define APP_TIMER_ID_STOP_GO_END 6
#define APP_TIMER_ID_RCWS_END 8
#define APP_TIMER_ID_PCWS_END 9
#define APP_TIMER_ID_PCWS_REAR_END 10
// One-shot: a recorder start report that came before the settings were
// applied is handled again when it expires.
#define APP_TIMER_ID_START_RESEND 11
#define APP_TIMER_ID_ERROR_ANNOUNCE 12
#define APP_TIMER_ID_RECORD_STOP_WAIT 13
#define APP_TIMER_ID_RECORD_START_WAIT 14
#define APP_TIMER_ID_ENCODER_ALIVE 15
#define APP_TIMER_ID_FORMAT_WAIT 16
#define APP_TIMER_ID_PARK_TIMEOUT 17
#define APP_TIMER_ID_AUTO_STARTSTOP 18
#define APP_TIMER_ID_AUTO_RESTART 19
#define APP_TIMER_ID_AUTO_CHANNEL 20
#define APP_TIMER_ID_AUTO_RESET 21
#define APP_TIMER_ID_AUTO_EVENT 22
#define APP_TIMER_ID_AUTO_PARK 23
#define APP_TIMER_ID_DROPPED 24
#define APP_TIMER_ID_TIME_ADJUST 25
#define APP_TIMER_ID_GUI_ALIVE 26
#define APP_TIMER_ID_PARK_EVENT_ENABLE 27
#define APP_TIMER_ID_AUTO_LDWS 28
#define APP_TIMER_ID_AUTO_STOP_GO 29
#define APP_TIMER_ID_RANDOM_EVENT 35
#define APP_TIMER_ID_AUTO_TOUCH 36
#define APP_TIMER_ID_INFO_UPDATE 37
#define APP_TIMER_ID_GPS_SENSE 38
#define APP_TIMER_ID_USAGE 40

#define APP_TIMER_PERIOD_INFO_UPDATE 1000
#define APP_TIMER_PERIOD_TIME_ADJUST 14400000
#define APP_TIMER_PERIOD_GUI_ALIVE 60000
#define APP_TIMER_PERIOD_USAGE 5000
#define APP_TIMER_PERIOD_START_RESEND 100
#define APP_TIMER_PERIOD_ERROR_ANNOUNCE 5000
#define APP_TIMER_PERIOD_ERROR_ANNOUNCE_LONG 20000
#define APP_TIMER_PERIOD_RECORD_STOP_WAIT 20000
#define APP_TIMER_PERIOD_RECORD_START_WAIT 60000
#define APP_TIMER_PERIOD_ENCODER_ALIVE 20000
#define APP_TIMER_PERIOD_FORMAT_WAIT 30000
#define APP_TIMER_PERIOD_PARK_EVENT_ENABLE 60000

// The service test timers' names, in their period and start lines.
#define APP_TEST_TIMER_AUTO_EVENT "Auto Event duration"
#define APP_TEST_TIMER_RANDOM_EVENT "Random Event duration"
#define APP_TEST_TIMER_AUTO_TOUCH "Auto Touch duration"
#define APP_TEST_TIMER_AUTO_PARK "Auto Park Change duration"
#define APP_TEST_TIMER_STARTSTOP_START "Auto Record startstop start duration"
#define APP_TEST_TIMER_STARTSTOP_STOP "Auto Record startstop stop duration"

// Seconds as the timer's milliseconds, saturated to int.
int AppTimerMs(int seconds);
// Starts a service test timer of `seconds`. A period of 0 or below is one the
// timer cannot run: no timer starts, and "<what> <n> sec: no timer" is logged.
int AppTestTimerStart(int id, int seconds, const char* what);
// The random test event's next period in seconds, within the set range.
int AppRandomEventSeconds();
