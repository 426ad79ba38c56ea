// The controller's timer expiries: watchdogs, repeats, time-outs and the
// service test loops. Each expiry arrives as 223 with the timer id.
#include <pthread.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app_info.h"
#include "app_ipc.h"
#include "app_message.h"
#include "app_record.h"
#include "app_sound.h"
#include "app_thread_handlers.h"
#include "app_timer.h"
#include "board.h"
#include "device_manager.h"
#include "gps.h"
#include "ipc_catalogue.h"
#include "rtc.h"
#include "timer_service.h"
#include "userdata.h"

// Used by the three encoder time-outs below, with encoderTestMode as its %d. In that mode a silent
// encoder is logged and shown on the screen, and the run goes on instead of ending.
#define APP_ENCODER_TEST_LINE " Encoder Test Mode(%d). Ignore encoder error.                \n"
// Lies outside the 1, 2, 3 rotation of autoEventKind. AppAutoEvent tests for it ahead of its
// switch, so under the automatic event timer the kind stays as it is and each turn is an impact.
#define APP_AUTO_EVENT_IMPACT_ONLY 0x1000

// The loops that stop together when the encoder fails in test mode. APP_TIMER_ID_AUTO_LDWS and
// APP_TIMER_ID_AUTO_STOP_GO, which are also re-armed below, are not listed, so
// AppThreadKillTestTimers leaves them alone.
static const int appTestTimers[] = {
    APP_TIMER_ID_AUTO_EVENT, APP_TIMER_ID_RANDOM_EVENT, APP_TIMER_ID_AUTO_PARK, APP_TIMER_ID_AUTO_STARTSTOP,
    APP_TIMER_ID_AUTO_RESTART, APP_TIMER_ID_AUTO_CHANNEL, APP_TIMER_ID_AUTO_RESET, APP_TIMER_ID_AUTO_TOUCH,
};

void AppThreadKillTestTimers()
{
    for (int id : appTestTimers) KillTimer(id);
}

// The reports that wait for the settings apply, in the order they came; the
// recorder confirms each start once, so a few slots are plenty.
#define APP_RESEND_SLOTS 8
// Static storage starts this zeroed, so count is 0 before the first report. Slots 0 to count - 1
// are valid; what lies beyond count is stale and is not read. Nothing here locks it, so adding,
// replaying and clearing have to happen on one thread.
static struct {
    int count;
    struct {
        int id;
        int param1;
    } report[APP_RESEND_SLOTS];
} appResend;

// Keeps a message id and its parameter until APP_TIMER_ID_START_RESEND expires;
// AppThreadTimerMessage then posts it again as a new UI message. With 8 reports waiting, a ninth
// is logged and dropped and the eight held stay unchanged.
void AppThreadResendLater(int id, int param1)
{
    if (appResend.count < APP_RESEND_SLOTS) {
        appResend.report[appResend.count].id = id;
        appResend.report[appResend.count].param1 = param1;
        appResend.count++;
    } else {
        AppDebug(-1, "[Wake-up Error] %d early reports wait already. %d dropped.\n", APP_RESEND_SLOTS, id);
    }
    // Started on the full path too, so the reports already waiting still get their replay.
    StartTimer(APP_TIMER_ID_START_RESEND, APP_TIMER_PERIOD_START_RESEND);
}

// A new run forgets the reports of the run before: their timer was killed with it.
void AppThreadResendClear()
{
    // Resetting the count is enough: the replay loop stops at count, and the next report
    // overwrites slot 0.
    appResend.count = 0;
}

static const char appStars[] = "***************************************************************";

// One repeat of the card-error announcement; 1 when it ended the run.
static int AppErrorRepeat(int prompt, int notice, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    // Counting from 0, the first three calls raise the count to 1, 2 and 3 and play sound 69
    // followed by the prompt. The fourth raises it to 4 and sends the screen notice without sound.
    // The fifth finds 4 here and ends the run with 7, 0.
    if (app->sdErrorCount > 3) {
        AppThreadResult(result, 7, 0);
        return 1;
    }
    app->sdErrorCount += 1;
    if (app->sdErrorCount != 4) {
        AppPlayWav(69, 0);
        AppPlayWav(prompt, 0);
    }
    AppGuiIPCNotificationCommand(notice);
    return 0;
}

// Picks the voice prompt and screen notice for the present card state. The timer is not killed
// here, because the count in AppErrorRepeat has to advance over several expiries before the run
// ends.
static int AppTimerErrorAnnounce(POWER_OFF* result)
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(0, ">>>>> APP_TIMER_ID_ERROR_ANNOUNCE %d <<<<<\n", info->sdStatus);
    switch (info->sdStatus) {
    case 0:
        return AppErrorRepeat(9, 4, result);
    case 2:
        return AppErrorRepeat(11, 5, result);
    case 3:
        return AppErrorRepeat(11, 6, result);
    case 4:
        return AppErrorRepeat(10, 7, result);
    // This state leaves sdErrorCount alone, so its announcements do not bring the end of the run
    // closer.
    case 6:
        AppGuiIPCNotificationCommand(12);
        AppPlayWav(37, 0);
        return 0;
    case 8:
        // Up to a count of 3 this acts like state 2. At 4 the ending is chosen here rather than in
        // AppErrorRepeat, because the result depends on the mode: 6 when recordMode is 1,
        // otherwise 7.
        if (appContext.sdErrorCount <= 3) return AppErrorRepeat(11, 5, result);
        AppThreadResult(result, info->recordMode == 1 ? 6 : 7, 0);
        return 1;
    default:
        return 0;
    }
}

// Handles a stop request that the encoder did not answer in time. In test mode the loops are
// stopped, the screen is told and 0 lets the run go on; otherwise the result is 7, 6 and the run
// ends.
static int AppTimerStopWait(POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KillTimer(APP_TIMER_ID_RECORD_STOP_WAIT);
    if (app->encoderTestMode > 0) {
        AppThreadKillTestTimers();
        AppDebug(-1, "%s\n", appStars);
        AppDebug(-1, " Encoder stop is requested. but encoder didn't response(%d). \n", pendingStopType);
        AppDebug(-1, APP_ENCODER_TEST_LINE, app->encoderTestMode);
        AppDebug(-1, "%s\n", appStars);
        AppGuiIPCNotificationCommand(37);
        return 0;
    }
    // Logged before pendingStopType may be replaced below, so this line shows the stop that was
    // asked for.
    AppThreadBlock(-1, '*', 63, " Encoder stop is requested. but encoder didn't response(%d). \n", pendingStopType);
    if (userDataDrv != nullptr) userDataDrv->Disable();
    // A stop meant to lead to a restart is turned into an encoder error, with its own
    // lastErrorCode, before the result is set. Other stop types keep both values as they were.
    if (pendingStopType == RECORD_STOP_REQUEST_RESTART) {
        pendingStopType = RECORD_STOP_REQUEST_ENCODER_ERROR;
        lastErrorCode = 48113;
        AppThreadBlock(-1, '*', 63, " Stop is requested for re-start. but stop is failed. System reboot. \n");
    }
    AppThreadResult(result, 7, 6);
    return 1;
}

static int AppTimerStartWait(POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KillTimer(APP_TIMER_ID_RECORD_START_WAIT);
    // Gives 0xF000 without a rear camera and 0xF000 + 0xF00 = 0xFF00 with one. The log lines print
    // it in decimal, so the two cases read 61440 and 65280.
    startFailCode = 0xF000 + (DeviceDrvRearConnect(0) > 0 ? 0xF00 : 0);
    AppDebug(0, "CH0 HCOUNT/VCOUNT:%d, CH1 HCOUNT/VCOUNT:%d\n", 0, 0);
    if (app->encoderTestMode > 0) {
        AppThreadKillTestTimers();
        AppDebug(-1, "%s\n", appStars);
        AppDebug(-1, " Encoder start is requested. but encoder didn't response(%d). \n", startFailCode);
        AppDebug(-1, APP_ENCODER_TEST_LINE, app->encoderTestMode);
        AppDebug(-1, "%s\n", appStars);
        AppGuiIPCNotificationParamCommand(36, startFailCode);
        return 0;
    }
    AppThreadBlock(-1, '*', 63, " Encoder start is requested. but encoder didn't response(%d). \n", startFailCode);
    AppThreadResult(result, 7, 5);
    return 1;
}

// Runs when the encoder's heartbeat timer expires. The first two log lines are common to both
// modes; test mode then adds its own line and returns 0, while the normal path ends the run with
// 7, 9.
static int AppTimerEncoderAlive(POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KillTimer(APP_TIMER_ID_ENCODER_ALIVE);
    AppDebug(-1, "%s\n", appStars);
    AppDebug(-1, " Encoder heart beat is stopped. What?. Encoder process is dead. \n");
    if (app->encoderTestMode > 0) {
        AppThreadKillTestTimers();
        AppDebug(-1, APP_ENCODER_TEST_LINE, app->encoderTestMode);
        AppDebug(-1, "%s\n", appStars);
        AppGuiIPCNotificationParamCommand(40, 0);
        return 0;
    }
    AppDebug(-1, "%s\n", appStars);
    AppDebug(0, "dmesg | tail\n");
    // The last kernel messages are printed before the result is set, while the run can still log
    // why the process died.
    BoardSystem("dmesg | tail");
    AppThreadResult(result, 7, 9);
    return 1;
}

// The automatic events: manual, motion (parked) and impact take turns.
static void AppAutoEvent(int timerId)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    // Nothing is sent without a running recording. The caller has already re-armed its timer, so
    // the loop itself carries on and tries again.
    if (info->recordStatus != 1) return;
    int park = info->recordMode == 1;
    if (timerId == APP_TIMER_ID_AUTO_EVENT && app->autoEventKind == APP_AUTO_EVENT_IMPACT_ONLY) {
        AppUiCommand(APP_MSG_ID_UI_GSENSOR);
        return;
    }
    // Starting at kind 1, a parked unit gets manual, motion, impact and then manual again; a
    // driving unit gets manual, impact and then manual. Kind 3 and unlisted values such as 0 take
    // the default: one impact, then the rotation from 1.
    switch (app->autoEventKind) {
    case 1:
        AppUiCommand(APP_MSG_ID_UI_MANUAL);
        app->autoEventKind = 2;
        break;
    case 2:
        if (park) {
            AppUiCommand(APP_MSG_ID_UI_MOTION_START);
            app->autoEventKind = 3;
        } else {
            AppUiCommand(APP_MSG_ID_UI_GSENSOR);
            app->autoEventKind = 1;
        }
        break;
    default:
        AppUiCommand(APP_MSG_ID_UI_GSENSOR);
        app->autoEventKind = 1;
        break;
    }
}

int AppTimerMs(int seconds)
{
    // Multiplied in 64 bits and then clamped, since an int overflows above 2147483 seconds. For
    // example, 3000000 seconds makes 3000000000, which is held at 2147483647.
    int64_t ms = static_cast<int64_t>(seconds) * 1000;
    return ms > INT_MAX ? INT_MAX : ms < INT_MIN ? INT_MIN : static_cast<int>(ms);
}

// Starts a timer from a period in seconds. A period below 1 is logged and returns 0 without a
// timer. The expiries below kill their timer before calling this, so setting a period to 0 ends
// that loop at its next turn.
int AppTestTimerStart(int id, int seconds, const char* what)
{
    if (seconds < 1) {
        AppDebug(-1, "%s %d sec: no timer\n", what, seconds);
        return 0;
    }
    return StartTimer(id, AppTimerMs(seconds));
}

// An empty or inverted range waits its lower bound.
int AppRandomEventSeconds()
{
    APP_CONTEXT* app = &appContext;
    // Seeded from the clock in whole seconds at each call, so two calls within one second with the
    // same range give the same wait.
    srand(static_cast<unsigned>(time(nullptr)));
    int64_t low = app->randomEventMin;
    // Both bounds are handled in 64 bits, because the difference of two ints can exceed the int
    // range.
    int64_t span = static_cast<int64_t>(app->randomEventMax) - low;
    if (span <= 0) return app->randomEventMin;
    // The upper bound itself is not reached: 10 and 20 give a span of 10, a remainder of 0 to 9
    // and so a wait of 10 to 19. The sum stays below randomEventMax, so the cast back to int loses
    // nothing.
    return static_cast<int>(low + static_cast<int64_t>(rand()) % span);
}

// Ends a warning by posting its end message once. The timer is killed first, so it is already
// stopped when the message is handled.
static void AppOneShotPost(int timerId, int messageId)
{
    KillTimer(timerId);
    AppUiCommand(messageId);
}

// Returns 1 when the run has to end, with *result filled by then: a card error that was repeated
// too often, an encoder time-out or a dead GUI. Other ids return 0. Test loops post the message a
// real event would use instead of acting here, so the normal handler is what gets exercised.
int AppThreadTimerMessage(long timerId, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    AppDebug(4, "app Ui msg : APP_MSG_ID_UI_TIMER - %ld\n", timerId);
    switch (timerId) {
    case APP_TIMER_ID_KILL_ONLY:
        KillTimer(APP_TIMER_ID_KILL_ONLY);
        return 0;
    case APP_TIMER_ID_DROPPED:
        return 0;
    case APP_TIMER_ID_FCWS_END:
        AppOneShotPost(APP_TIMER_ID_FCWS_END, APP_MSG_ID_UI_FCWS_END);
        return 0;
    case APP_TIMER_ID_LDWS_END:
        AppOneShotPost(APP_TIMER_ID_LDWS_END, APP_MSG_ID_UI_LDWS_END);
        return 0;
    case APP_TIMER_ID_STOP_GO_END:
        AppOneShotPost(APP_TIMER_ID_STOP_GO_END, APP_MSG_ID_UI_STOP_GO_END);
        return 0;
    case APP_TIMER_ID_RCWS_END:
        AppOneShotPost(APP_TIMER_ID_RCWS_END, APP_MSG_ID_UI_RCWS_END);
        return 0;
    case APP_TIMER_ID_PCWS_END:
        AppOneShotPost(APP_TIMER_ID_PCWS_END, APP_MSG_ID_UI_PCWS_END);
        return 0;
    case APP_TIMER_ID_PCWS_REAR_END:
        AppOneShotPost(APP_TIMER_ID_PCWS_REAR_END, APP_MSG_ID_UI_PCWS_REAR_END);
        return 0;
    case APP_TIMER_ID_START_RESEND:
        KillTimer(APP_TIMER_ID_START_RESEND);
        // Posted oldest first. The count is the loop bound, so it is cleared after the loop.
        for (int i = 0; i < appResend.count; i++) AppUiParamCommand(appResend.report[i].id, appResend.report[i].param1);
        appResend.count = 0;
        return 0;
    case APP_TIMER_ID_ERROR_ANNOUNCE:
        return AppTimerErrorAnnounce(result);
    case APP_TIMER_ID_RECORD_STOP_WAIT:
        return AppTimerStopWait(result);
    case APP_TIMER_ID_RECORD_START_WAIT:
        return AppTimerStartWait(result);
    case APP_TIMER_ID_ENCODER_ALIVE:
        return AppTimerEncoderAlive(result);
    case APP_TIMER_ID_FORMAT_WAIT:
        KillTimer(APP_TIMER_ID_FORMAT_WAIT);
        AppThreadBlock(-1, '*', 63, " Need Format Wait timer is expired. start SD%d Format. \n", info->sdIndex);
        AppGuiIPCNotificationCommand(10);
        // The format is requested through a message rather than run here. The screen notice goes
        // out ahead of it.
        AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, info->sdIndex);
        return 0;
    case APP_TIMER_ID_PARK_TIMEOUT:
        KillTimer(APP_TIMER_ID_PARK_TIMEOUT);
        AppThreadBlock(-1, '*', 63, " Park Timeout \n");
        AppUiCommand(APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT);
        return 0;
    case APP_TIMER_ID_AUTO_STARTSTOP:
        KillTimer(APP_TIMER_ID_AUTO_STARTSTOP);
        if (info->recordStatus != 0) {
            // Re-armed with the length of the phase about to begin: a unit that is recording now
            // is about to stop, so the off time applies. The branch below uses the on time in the
            // same way.
            AppTestTimerStart(APP_TIMER_ID_AUTO_STARTSTOP, app->autoStartStopOffTime, APP_TEST_TIMER_STARTSTOP_START);
            AppThreadBlock(-1, '-', 40, " Auto StartStop:Start -> Stop \n");
            AppUiCommand(info->recordMode == 1 ? APP_MSG_ID_UI_PARK_STOP : APP_MSG_ID_UI_DRIVE_STOP);
        } else {
            AppTestTimerStart(APP_TIMER_ID_AUTO_STARTSTOP, app->autoStartStopOnTime, APP_TEST_TIMER_STARTSTOP_STOP);
            AppThreadBlock(-1, '-', 40, " Auto StartStop:Stop -> Start \n");
            AppUiCommand(info->recordMode == 1 ? APP_MSG_ID_UI_PARK_START : APP_MSG_ID_UI_DRIVE_START);
        }
        return 0;
    case APP_TIMER_ID_AUTO_RESTART:
        AppThreadBlock(-1, '-', 40, " Auto Re-start \n");
        // A parked restart is sent just when autoParkPeriod is 0, so it does not mix with the loop
        // that switches between driving and parking.
        if (info->recordMode == 0) {
            AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_RESTART);
        } else if (app->autoParkPeriod == 0) {
            AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_RESTART);
        }
        return 0;
    case APP_TIMER_ID_AUTO_CHANNEL: {
        pthread_mutex_lock(&recordInfoLock);
        KDCAPTURE_INFO* record = &app->recordInfo;
        record->rearConnect[1] = 0;
        // Flips the first rear channel at each expiry while a rear camera is connected, 0 to 1 and
        // back. Without a camera it is forced to 0.
        record->rearConnect[0] = DeviceDrvRearConnect(0) > 0 ? (record->rearConnect[0] ? 0 : 1) : 0;
        // Copied under the lock, so the log below can print the pair after the lock is released.
        int first = record->rearConnect[0];
        int second = record->rearConnect[1];
        pthread_mutex_unlock(&recordInfoLock);
        AppDebug(-1, "----------------------------------------\n");
        AppDebug(-1, " Auto Channel Change: 1:%d, 2:%d \n", first, second);
        AppDebug(-1, "----------------------------------------\n");
        // The new channel set is stored before this stop is asked for. The last argument is 23
        // when driving and 24 otherwise.
        AppRecordStop(0, 0, 0, info->recordMode == 0 ? 23 : 24);
        return 0;
    }
    case APP_TIMER_ID_AUTO_RESET:
        KillTimer(APP_TIMER_ID_AUTO_RESET);
        AppThreadBlock(-1, '+', 40, " Auto Reset:Send DC-OUT \n");
        AppUiCommand(APP_MSG_ID_UI_BATTERY_DC_OUT);
        return 0;
    case APP_TIMER_ID_AUTO_EVENT:
        AppThreadBlock(-1, '+', 40, " Auto Event(recordStatus:%d, type:%x)\n", info->recordStatus, app->autoEventKind);
        KillTimer(APP_TIMER_ID_AUTO_EVENT);
        AppTestTimerStart(APP_TIMER_ID_AUTO_EVENT, app->autoEventPeriod, APP_TEST_TIMER_AUTO_EVENT);
        AppAutoEvent(APP_TIMER_ID_AUTO_EVENT);
        return 0;
    case APP_TIMER_ID_RANDOM_EVENT: {
        // Drawn once into a variable, so the logged duration is the one the timer gets; a second
        // call could give another.
        int seconds = AppRandomEventSeconds();
        AppThreadBlock(-1, '+', 40, " Random Auto Event(recordStatus:%d, type:%d duration:%d)\n", info->recordStatus,
                       app->autoEventKind, seconds);
        KillTimer(APP_TIMER_ID_RANDOM_EVENT);
        AppTestTimerStart(APP_TIMER_ID_RANDOM_EVENT, seconds, APP_TEST_TIMER_RANDOM_EVENT);
        AppAutoEvent(APP_TIMER_ID_RANDOM_EVENT);
        return 0;
    }
    case APP_TIMER_ID_AUTO_PARK:
        KillTimer(APP_TIMER_ID_AUTO_PARK);
        // Re-armed before the recording check, so an expiry without a recording skips one change
        // and the loop goes on. autoParkState stays unchanged then, which keeps the alternation in
        // step with the messages sent.
        AppTestTimerStart(APP_TIMER_ID_AUTO_PARK, app->autoParkPeriod, APP_TEST_TIMER_AUTO_PARK);
        if (info->recordStatus != 0) {
            if (app->autoParkState == 0) {
                AppThreadBlock(-1, '-', 40, " Auto Change:Drive -> Park \n");
                app->autoParkState = 1;
                AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_OUT);
            } else {
                AppThreadBlock(-1, '-', 40, " Auto Change:Park -> Drive \n");
                app->autoParkState = 0;
                AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_IN);
            }
        }
        return 0;
    case APP_TIMER_ID_TIME_ADJUST:
        AppDebug(0, "%s\n", appStars);
        AppDebug(0, "* System Time Adjust                                          *\n");
        AppDebug(0, "%s\n", appStars);
        if (rtcDrv != nullptr) rtcDrv->SystemTimeUpdate();
        return 0;
    case APP_TIMER_ID_GUI_ALIVE:
        KillTimer(APP_TIMER_ID_GUI_ALIVE);
        AppDebug(-1, "%s\n", appStars);
        AppDebug(-1, " GUI heart beat is stopped. What?. GUI process is dead. \n");
        AppDebug(-1, "%s\n", appStars);
        // Cleared so that an error code left from an earlier failure is not attached to this
        // ending.
        lastErrorCode = 0;
        AppThreadResult(result, 7, 10);
        return 1;
    case APP_TIMER_ID_PARK_EVENT_ENABLE:
        KillTimer(APP_TIMER_ID_PARK_EVENT_ENABLE);
        app->parkEventDisable = 0;
        AppThreadBlock(-1, '+', 40, " Park Event Enable(%d) \n", app->parkEventDisable);
        return 0;
    case APP_TIMER_ID_AUTO_LDWS:
        AppThreadBlock(-1, '+', 40, " Auto LDWS \n");
        // The period goes to StartTimer as it is, in milliseconds, and not through
        // AppTestTimerStart, which takes seconds.
        StartTimer(APP_TIMER_ID_AUTO_LDWS, app->autoLdwsPeriod);
        // Flipped before use: from 0 the first warning is for the left side, the next for the
        // right.
        app->autoLdwsSide = app->autoLdwsSide ? 0 : 1;
        AppUiCommand(app->autoLdwsSide == 1 ? APP_MSG_ID_UI_LDWS_LEFT : APP_MSG_ID_UI_LDWS_RIGHT);
        return 0;
    case APP_TIMER_ID_AUTO_STOP_GO:
        AppThreadBlock(-1, '+', 40, " Auto Stop&Go \n");
        StartTimer(APP_TIMER_ID_AUTO_STOP_GO, app->autoStopGoPeriod);
        AppUiCommand(APP_MSG_ID_UI_STOP_GO);
        return 0;
    case APP_TIMER_ID_AUTO_TOUCH:
        AppThreadBlock(-1, '+', 40, " Auto Touch(recordStatus:%d, %d X %d)\n", info->recordStatus, app->autoTouchX,
                       app->autoTouchY);
        KillTimer(APP_TIMER_ID_AUTO_TOUCH);
        AppTestTimerStart(APP_TIMER_ID_AUTO_TOUCH, app->autoTouchPeriod, APP_TEST_TIMER_AUTO_TOUCH);
        AppGuiIPC2ParamsCommand(IPC_MSG_ID_KDSCREEN_TOUCH_INPUT, app->autoTouchX, app->autoTouchY);
        return 0;
    case APP_TIMER_ID_INFO_UPDATE:
        // Refreshed before the screen is told, so it finds the new values when it reacts.
        AppInfoUpdate();
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_APPUPDATE);
        return 0;
    case APP_TIMER_ID_GPS_SENSE:
        if (gpsDrv != nullptr) {
            GPS_SENSITIVITY sense;
            gpsDrv->GetGPSSensitivity(&sense);
            // The length is that of the context's buffer, so GPS_SENSITIVITY must be at least as
            // large, or the copy reads past sense.
            memcpy(app->gpsSensitivity, &sense, sizeof(app->gpsSensitivity));
            AppGuiIPCGPSSenseParamCommand(IPC_MSG_ID_KDSCREEN_GPS_SENSE_UPDATE, &sense);
        }
        return 0;
    case APP_TIMER_ID_USAGE:
        AppDisplayUsage(0);
        return 0;
    default:
        AppDebug(-1, "app TIMER event : Not used TIMER event - %ld\n", timerId);
        return 0;
    }
}
