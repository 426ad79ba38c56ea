// The driver-assistance glue: the parameter record, the analysis the
// recorder is asked to run as the speed changes, the recorder's detections
// turned into warnings, and the ADAS thread on its channel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_adas.h"
#include "app_loop_fixture.h"
#include "app_message.h"
#include "settings_getters.h"

namespace {

using apptest::AppLoop;

// Buffer and LCD have the same size here, so horizon, bonnet and centre come out unscaled unless a
// test shrinks the buffer. Fields not set stay zero, which the parameter test uses as "no offsets
// given".
ADAS_INIT Parameters(int ldws, int stopngo, int laneLimit, int stopLimit)
{
    ADAS_INIT init = {};
    init.bufferWidth = 800;
    init.bufferHeight = 480;
    init.lcdWidth = 800;
    init.lcdHeight = 480;
    init.horizon = 240;
    init.bonnet = 380;
    init.center = 400;
    init.ldwsEnable = ldws;
    init.stopngoEnable = stopngo;
    init.ldwsLimitSpeed = laneLimit;
    init.stopngoLimitSpeed = stopLimit;
    init.fcwsLimitSpeed = 30;
    return init;
}

class KdmainAdas : public AppLoop {
protected:
    void SetUp() override
    {
        AppLoop::SetUp();
        // A fatal failure or skip in the base SetUp ends just that function, so it has to be asked
        // for here before the context is touched.
        if (HasFatalFailure() || IsSkipped()) return;
        // The level goes into the environment before AppAdasDebugInit is called; TearDown unsets
        // it and calls again, so the level does not reach the next test.
        setenv("BB_DEBUG_ADAS", "3", 1);
        AppAdasDebugInit();
        appContext.info.recordStatus = 1;
        appContext.info.recordMode = 0;
    }
    void TearDown() override
    {
        unsetenv("BB_DEBUG_ADAS");
        AppAdasDebugInit();
        AppLoop::TearDown();
    }
    // The GPS speed update, as the status refresh makes it every second.
    std::vector<int> Speed(int kmh, int fixed = 1)
    {
        // Judged by the tests below, the fields are GPS connected, GPS fix, GPS speed, then two
        // that stay 0 here, then OBD connected and OBD speed.
        ADAS_SPEED_STATE s = {1, fixed, kmh, 0, 0, 0, 0};
        Logged([&] { AppSetAdasSpeed(&s); });
        // The ids are those sent since the last look: a step that repeats a state expects an empty
        // list although an earlier step did send a start.
        return SentIds(IPC_MSG_TYPE_KDCAPTURE);
    }
    // Takes the posted messages away as it reads them, so a second call returns just what was
    // posted in between.
    std::vector<int> Warnings()
    {
        std::vector<int> ids;
        for (const apptest::Posted& p : PostedMessages()) ids.push_back(p.id);
        return ids;
    }
};

const int kLane = IPC_MSG_ID_KDCAPTURE_ENCODING_LDWS_START;
const int kStopGo = IPC_MSG_ID_KDCAPTURE_ENCODING_STOPNGO_START;
const int kStop = IPC_MSG_ID_KDCAPTURE_ENCODING_ADAS_STOP;

TEST_F(KdmainAdas, TheSpeedChoosesTheAnalysisTheRecorderRuns)
{
    // Lane limit 60 and stop limit 0: lane detection runs from 60 km/h up, stop-and-go at
    // standstill, and nothing in between.
    ADAS_INIT init = Parameters(1, 1, 60, 0);
    AppAdasInit(&init);
    // The steps depend on their order, since the result hangs on what already runs. 59 km/h sends
    // nothing at first but a stop after 80, and 0 km/h starts stop-and-go once a higher speed has
    // armed it. The scale is 0 for no analysis, 1 for lane and 2 for stop-and-go.
    struct Step {
        int kmh;
        std::vector<int> sent;
        int scale;
    } steps[] = {
        {0, {}, 0},          // standing since the start: stop-and-go is not armed
        {59, {}, 0},         // "Already all stop"; arms stop-and-go (above 0 + 10)
        {60, {kLane}, 1},
        {80, {}, 1},         // "Already LDWS start"
        {59, {kStop}, 0},
        {0, {kStopGo}, 2},
        {0, {}, 2},          // "Already Stop&Go start"
        {2, {}, 2},          // "Wait stop & go re-enable"
        {5, {kStop}, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Speed(s.kmh), s.sent) << s.kmh << " km/h";
        EXPECT_EQ(AppGetAdasInfo()->scale, s.scale) << s.kmh << " km/h";
    }
    // Starts lane detection again, so that the change to parking has something to stop; its start
    // message is taken here and does not show in the next check.
    Speed(70);
    appContext.info.recordMode = 1;
    EXPECT_EQ(Speed(70), std::vector<int>{kStop}) << "parking stops the analysis once";
    EXPECT_EQ(Speed(70), std::vector<int>{});
    EXPECT_EQ(AppGetAdasInfo()->scale, 0);
}

TEST_F(KdmainAdas, ObdSpeedWinsOverGpsAndNoSourceRunsNothing)
{
    ADAS_INIT init = Parameters(1, 1, 60, 0);
    AppAdasInit(&init);
    // Both sources are present with 10 km/h from GPS and 90 from OBD. Only 90 is above the lane
    // limit, so the start message also proves which one was used.
    ADAS_SPEED_STATE both = {1, 1, 10, 0, 0, 1, 90};
    AppSetAdasSpeed(&both);
    EXPECT_EQ(AppGetAdasInfo()->gpsSpeed, 90);
    EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDCAPTURE), std::vector<int>{kLane});
    ADAS_SPEED_STATE none = {0, 0, 0, 0, 0, 0, 0};
    AppSetAdasSpeed(&none);
    EXPECT_EQ(AppGetAdasInfo()->gpsConnect, 0);
    EXPECT_TRUE(SentIds(IPC_MSG_TYPE_KDCAPTURE).empty()) << "without a speed the analysis is left as it is";
    EXPECT_EQ(Speed(10, 0), std::vector<int>{}) << "a receiver without a fix is no speed either";
    // The same speed state as at the start, now with both functions disabled: the 90 km/h must not
    // reach the record.
    init = Parameters(0, 0, 60, 0);
    AppAdasInit(&init);
    AppSetAdasSpeed(&both);
    EXPECT_EQ(AppGetAdasInfo()->gpsSpeed, 0) << "both functions off: no speed is taken";
}

TEST_F(KdmainAdas, TheParameterRecordIsCheckedScaledAndOverridden)
{
    // The debug number holds two decimal digits, tens for lane and units for stop-and-go, limited
    // to 2 and 3: 23 gives 2 and 3, 5 gives 0 and 3, 45 gives 2 and 3. In the last row bonnet 100
    // and centre 700 are refused and replaced by the defaults.
    struct Case {
        int debug, bonnet, center;
        int ldwsDebug, stopngoDebug, bonnetOut, centerOut;
    } cases[] = {
        {23, 380, 400, 2, 3, 380, 400},
        {5, 380, 400, 0, 3, 380, 400},
        {45, 380, 400, 2, 3, 380, 400},
        {0, 100, 700, 0, 0, GetAdasBonnetDefaultValue(), GetAdasCenterDefaultValue()},
    };
    for (const Case& c : cases) {
        ADAS_INIT init = Parameters(1, 1, 60, 0);
        init.debug = c.debug;
        init.bonnet = c.bonnet;
        init.center = c.center;
        // Half the LCD size in both directions, so 380 becomes 190, 400 becomes 200 and the
        // horizon 240 becomes 120.
        init.bufferWidth = 400;
        init.bufferHeight = 240;
        AppAdasInit(&init);
        const ADAS_INFO* a = AppGetAdasInfo();
        EXPECT_EQ(a->ldwsDebug, c.ldwsDebug) << c.debug;
        EXPECT_EQ(a->stopngoDebug, c.stopngoDebug) << c.debug;
        EXPECT_EQ(a->bonnet, c.bonnetOut / 2) << "scaled to the 400x240 buffer";
        EXPECT_EQ(a->center, c.centerOut / 2);
        EXPECT_EQ(a->horizon, 120);
        // The caller's record gets the replacement in LCD coordinates, while the scaled value goes
        // into the ADAS_INFO alone.
        EXPECT_EQ(init.bonnet, c.bonnetOut) << "the replacement is written back";
        EXPECT_EQ(std::vector<int>({a->ldwsHeightOffset, a->ldwsVertexBoxVgap, a->ldwsVertexBoxHgap}),
                  std::vector<int>({80, 80, 90})) << "no offsets given";
    }

    // The five lines are left angle, right angle, height offset, vertical gap and horizontal gap;
    // adas.txt holds the debug level.
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/.CONFIG/ldws.txt", "12\n14\n95\n70\n60\n"));
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/.CONFIG/adas.txt", "23\n"));
    int level = 0;
    Logged([&] { level = AppAdasDebugCheck(); });
    EXPECT_EQ(level, 23);
    EXPECT_TRUE(InLog("LDWS Angle. Left:12, Right:14, heightOffset:95, vertex_box_vgap:70, vertex_box_hgap:60")) << log;
    ADAS_INIT init = Parameters(1, 1, 60, 0);
    // Angles unlike those in the file, so the result tells which source won.
    init.ldwsLeft = 3;
    init.ldwsRight = 4;
    AppAdasInit(&init);
    EXPECT_EQ(AppGetAdasInfo()->leftAngle, 12);
    EXPECT_EQ(AppGetAdasInfo()->rightAngle, 14);
    EXPECT_EQ(AppGetAdasInfo()->ldwsHeightOffset, 95);

    // The second check must also drop the 12 and 14 read before, or the angle would not fall back
    // to 3.
    ASSERT_TRUE(board.WriteFile("/mnt/mmc/.CONFIG/ldws.txt", "12\n"));
    Logged([&] { AppAdasDebugCheck(); });
    AppAdasInit(&init);
    EXPECT_EQ(AppGetAdasInfo()->leftAngle, 3) << "one line only: the angles are not overridden";
}

TEST_F(KdmainAdas, DetectionsBecomeWarningsByTheSpeedBand)
{
    ADAS_INIT init = Parameters(1, 1, 60, 0);
    AppAdasInit(&init);
    // A copy of the current record, so the speed can be set for each call without going through
    // AppSetAdasSpeed and its start and stop messages.
    ADAS_INFO info = *AppGetAdasInfo();
    info.gpsConnect = 1;
    struct Case {
        int kmh;
        int param1;
        std::vector<int> posted;
    } cases[] = {
        {70, 2, {APP_MSG_ID_UI_LDWS_LEFT}},
        {70, 3, {APP_MSG_ID_UI_LDWS_RIGHT}},
        {70, 1, {}},                          // "LDWS param error"
        {30, 2, {}},                          // between the limits: nothing runs
        {0, 1, {APP_MSG_ID_UI_STOP_GO}},
        {0, 1, {}},                           // one stop-and-go warning until the refresh
        {0, 2, {}},
    };
    // With lane detection, 2 means left and 3 means right; at standstill, 1 is the warning. The
    // order matters for the two rows with 0 km/h and 1, because the first uses up the single
    // warning.
    for (const Case& c : cases) {
        info.gpsSpeed = c.kmh;
        Logged([&] { adas_callback(info, c.param1, 0); });
        EXPECT_EQ(Warnings(), c.posted) << c.kmh << " km/h, " << c.param1 << ": " << log;
    }
    AppAdasRefresh();
    adas_callback(info, 1, 0);
    EXPECT_EQ(Warnings(), std::vector<int>{APP_MSG_ID_UI_STOP_GO}) << "refreshed: a new warning";

    info.gpsConnect = 0;
    Logged([&] { adas_callback(info, 2, 0); });
    EXPECT_TRUE(InLog("GPS is not connected(0). ADAS is not run.")) << log;
    info.gpsConnect = 1;
    info.gpsSpeed = 70;
    // Cleared in the passed record alone: the callback goes by the record it is given, so 70 km/h
    // with a valid side posts nothing.
    info.ldwsEnable = 0;
    adas_callback(info, 2, 0);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(KdmainAdas, TheAdasThreadTakesTheRecordersDetectionsFromItsChannel)
{
    ADAS_INIT init = Parameters(1, 1, 60, 0);
    AppAdasInit(&init);
    // 75 km/h is above the lane limit of 60, so the detection sent later falls into the lane band.
    ADAS_SPEED_STATE fast = {1, 1, 75, 0, 0, 0, 0};
    AppSetAdasSpeed(&fast);
    // Empties the channels of what the speed update sent, before the thread starts to work on its
    // own.
    Drain();
    AppAdasCreateThread();
    AppAdas2ParamCommand(APP_MSG_ID_ADAS_ENCODING_UPDATE, 3, 0);
    std::vector<int> got;
    // Warnings() takes the messages away, so the list that ends the wait is kept in got; if the
    // wait runs out, got is empty and the check below fails.
    kdtest::WaitUntil([&] { return !(got = Warnings()).empty(); });
    AppAdasDestroyThread();
    EXPECT_EQ(got, std::vector<int>{APP_MSG_ID_UI_LDWS_RIGHT});
}

}  // namespace
