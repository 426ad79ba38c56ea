/*
 * Draws a hardware test sheet in the lower half of the screen from the data that
 * GetBlackBoxAppInfo points to. Reload stores a first accelerometer sample, draws the sheet and
 * starts the timer whose events redraw it through ConternsUpdate. Touch releases set flags that
 * the next redraw shows, and each also switches the microphone loopback on until a second timer
 * ends it. Exit stops both timers and the loopback, so it has to run before another screen takes
 * over.
 */
#include "factory.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "board.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "screen_draw.h"
#include "timer_service.h"

using namespace screen_draw;

namespace {

// Null selects the board's own transport in MicLoopback. Just the pointer is kept, so a transport
// given to SetMixer must outlive its use here.
const HW_MIXER_TRANSPORT* s_mixer = nullptr;

const char* const kLoopbackControl = "SPXMIX Mixer Mic1";

const char* const kLabels[FACTORY_LINE_COUNT] = {" F/W Version", " RTC",    " SD",          " TOUCH", " GSensor",
                                                 " GPS",         " Voltage", " Temperature", " ACC",   " Rear"};

bool Inside(int x, int y, int left, int top, int right, int bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

bool CardPresent()
{
    char node[32], part[32];
    // Either the disk node or its first partition is enough. Existence is all that is tested, so
    // IN does not mean that the card is mounted.
    snprintf(node, sizeof(node), "/dev/%s", "mmcblk0");
    snprintf(part, sizeof(part), "/dev/%sp1", "mmcblk0");
    return access(BoardPath(node).c_str(), F_OK) == 0 || access(BoardPath(part).c_str(), F_OK) == 0;
}

}  // namespace

void CFactory::SetMixer(const HW_MIXER_TRANSPORT* mixer)
{
    s_mixer = mixer;
}

CFactory::CFactory(int id, const char* name, void* surface, void** fonts)
    : CScreenApp(id, name, surface, fonts, "BB_DEBUG_FACTORY"), m_lastX(0), m_lastY(0), m_leftHit(0), m_rightHit(0),
      m_centreHit(0), m_anyTouch(0), m_key(0), m_accelChanged(0.0f), m_lastAccel{0, 0, 0}, m_speakerCount(0),
      m_micOn(0), m_info(GetBlackBoxAppInfo())
{
    memset(m_lines, 0, sizeof(m_lines));
}

CFactory::~CFactory()
{
    CFactory::Exit();
}

void CFactory::MicLoopback(int on)
{
    const HW_MIXER_TRANSPORT* mixer = s_mixer != nullptr ? s_mixer : HwMixerBoardTransport();
    int result = HwMixerSetSwitch(mixer, kLoopbackControl, on);
    if (result != 0) AppDebug(-1, "[Error] %s %s failed(%d)\n", kLoopbackControl, on ? "on" : "off", result);
    // Set after a successful switch-on; Exit reads it to decide whether the loopback has to be
    // turned off.
    m_micOn = on && result == 0;
}

int CFactory::Reload()
{
    AppDebug(0, "Reload\n");
    FillClear(m_surface, 0, 0, 800, 480);
    Flush(m_surface, 1, 0, 0, 800, 480);
    m_info = GetBlackBoxAppInfo();
    // The baseline must be stored before ConternsUpdate compares against it; a sample from an
    // earlier visit would count as movement and pass the sensor at once.
    m_lastAccel[0] = m_info->gsensorX;
    m_lastAccel[1] = m_info->gsensorY;
    m_lastAccel[2] = m_info->gsensorZ;
    m_accelChanged = 0.0f;
    // Zero makes the first refresh send a speaker test request.
    m_speakerCount = 0;
    m_exited = 0;
    ConternsUpdate();
    StartTimer(GUI_TIMER_ID_FACTORY_UPDATE, 1000);
    KillTimer(GUI_TIMER_ID_FACTORY_MIC_TEST);
    KillTimer(GUI_TIMER_ID_POWERONUPDATE);
    KillTimer(GUI_TIMER_ID_UPGRADEUPDATE);
    return 1;
}

int CFactory::Exit()
{
    if (!m_exited) AppDebug(0, "Exit\n");
    m_exited = 1;
    // Nothing of the sheet goes on behind the next screen.
    KillTimer(GUI_TIMER_ID_FACTORY_UPDATE);
    KillTimer(GUI_TIMER_ID_FACTORY_MIC_TEST);
    if (m_micOn) MicLoopback(0);
    return 1;
}

void CFactory::ConternsUpdate()
{
    // The line height is the first font size above 11, or 12 if there is none. At 12 the ten lines
    // start at y 245 and the last at 245 + 9 * 12 = 353.
    int line = 12;
    for (int i = 0; i < 6; i++)
        if (GetFontSize(i) > 11) {
            line = GetFontSize(i);
            break;
        }
    Fill(m_surface, 1, 0, 240, 800, 240);
    static const int kBars[5][2] = {{650, 0}, {680, 2}, {710, 3}, {740, 4}, {770, 5}};
    for (const auto& bar : kBars) Fill(m_surface, bar[1], bar[0], 240, 30, 240);
    static const int kTargets[3][2] = {{47, 47}, {747, 47}, {397, 237}};
    for (const auto& t : kTargets) Fill(m_surface, 2, t[0], t[1], 6, 6);

    const KDMAIN_INFO& a = *m_info;
    char(*v)[FACTORY_LINE_MAX] = m_lines;
    snprintf(v[0], FACTORY_LINE_MAX, ": %d.%d%d", 1, 0, 0);
    if (a.extRtcExist == 0)
        snprintf(v[1], FACTORY_LINE_MAX, ": ----/--/-- --:--:--(Ext RTC Error)");
    else
        snprintf(v[1], FACTORY_LINE_MAX, ": %04d/%02d/%02d %02d:%02d:%02d", a.rtcTime.year, a.rtcTime.month,
                 a.rtcTime.day, a.rtcTime.hour, a.rtcTime.minute, a.rtcTime.second);
    snprintf(v[2], FACTORY_LINE_MAX, ": %s", CardPresent() ? "IN" : "OUT");
    snprintf(v[3], FACTORY_LINE_MAX, ": %s(L:%s, R:%s, C:%s)", m_anyTouch ? "OK" : "--", m_leftHit ? "O" : "X",
             m_rightHit ? "O" : "X", m_centreHit ? "O" : "X");
    const float now[3] = {a.gsensorX, a.gsensorY, a.gsensorZ};
    // The sensor passes once a reading differs at all from the one before. m_accelChanged then
    // keeps the OK for later refreshes, even if the values stop moving.
    if (m_accelChanged == 0.0f && now[0] == m_lastAccel[0] && now[1] == m_lastAccel[1] && now[2] == m_lastAccel[2]) {
        snprintf(v[4], FACTORY_LINE_MAX, ": --");
    } else {
        m_accelChanged = 1.0f;
        snprintf(v[4], FACTORY_LINE_MAX, ": OK(X:%+1.2fG,Y:%+1.2fG,Z:%+1.2fG)", static_cast<double>(m_lastAccel[0]),
                 static_cast<double>(m_lastAccel[1]), static_cast<double>(m_lastAccel[2]));
    }
    snprintf(v[5], FACTORY_LINE_MAX, ": %s", a.gpsStatus > 0 ? "OK" : "--");
    // The level must exceed 10 V: 12.3 reads as OK(12.3V), while exactly 10.0 reads as --(10.0V).
    snprintf(v[6], FACTORY_LINE_MAX, ": %s(%2.1fV)", a.voltageLevel > 10.0f ? "OK" : "--",
             static_cast<double>(a.voltageLevel));
    snprintf(v[7], FACTORY_LINE_MAX, ": %s(%d'C)", a.temperature >= 1 ? "OK" : "--", a.temperature);
    snprintf(v[8], FACTORY_LINE_MAX, ": %s", a.rawAccStatus > 0 ? "IN" : "OUT");
    snprintf(v[9], FACTORY_LINE_MAX, ": %s", a.rawRearStatus[0] > 0 ? "IN" : "OUT");
    for (int k = 0; k < FACTORY_LINE_COUNT; k++) {
        int y = 245 + k * line;
        Text(m_surface, m_fonts, line, 0, kLabels[k], 0, y, 800, line, 1, 0);
        Text(m_surface, m_fonts, line, 0, v[k], 100, y, 800 - 100, line, 1, 0);
    }
    // Must follow the comparison above, or each refresh would compare the new sample with itself.
    memcpy(m_lastAccel, now, sizeof(m_lastAccel));
    Flush(m_surface, 1, 0, 240, 800, 240);
    // The centre mark spans y 237 to 242 and crosses the edge at 240, and the other two lie wholly
    // above it, so the flush of the lower half does not cover them.
    for (const auto& t : kTargets) Flush(m_surface, 1, t[0], t[1], 6, 6);
    if (m_speakerCount == 0) {
        AppDebug(1, "%s ------> Speaker Test Request.\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_SPEAKER_TEST);
    }
    // Runs from 0 to 4, so refreshes 1, 6, 11 and so on send the request.
    m_speakerCount = (m_speakerCount + 1) % 5;
}

int CFactory::onMouseEvent(MOUSE_MESSAGE message)
{
    if (Exited("onMouseEvent")) return 0;
    switch (message.id) {
    case GUI_MSG_ID_UI_MOUSE_DOWN:
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d)\n", message.x, message.y);
        return 1;
    case GUI_MSG_ID_UI_MOUSE_UP:
        AppDebug(0, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d)\n", message.x, message.y);
        m_lastX = message.x;
        m_lastY = message.y;
        // Each box reaches 20 pixels around the centre of its mark, edges included: the left mark
        // starts at 47 and is 6 wide, so its centre is 50 and the box 30 to 70. Hits stay set, so
        // the marks can be touched one after another.
        if (Inside(message.x, message.y, 30, 30, 70, 70))
            m_leftHit = 1;
        else if (Inside(message.x, message.y, 730, 30, 770, 70))
            m_rightHit = 1;
        else if (Inside(message.x, message.y, 380, 220, 420, 260))
            m_centreHit = 1;
        MicLoopback(1);
        StartTimer(GUI_TIMER_ID_FACTORY_MIC_TEST, 1000);
        m_anyTouch = 1;
        return 1;
    default:
        AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(message.id));
        return 0;
    }
}

int CFactory::onKeyEvent(KEY_MESSAGE message)
{
    if (Exited("onKeyEvent")) return 0;
    if (LogKey(message, 2)) m_key = 1;
    return 0;
}

int CFactory::onTimerEvent(TIMER_MESSAGE message)
{
    if (Exited("onTimerEvent")) return 0;
    switch (message.id) {
    case GUI_TIMER_ID_FACTORY_UPDATE:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_FACTORY_UPDATE\n");
        ConternsUpdate();
        return 1;
    case GUI_TIMER_ID_FACTORY_MIC_TEST:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_FACTORY_MIC_TEST\n");
        // Stopping the timer here makes it a single shot, so the loopback is switched off once and
        // not at every further interval.
        KillTimer(GUI_TIMER_ID_FACTORY_MIC_TEST);
        MicLoopback(0);
        return 1;
    default:
        LogUnusedTimer(message);
        return 0;
    }
}

int CFactory::onUserEvent(USER_MESSAGE message)
{
    if (Exited("onUserEvent")) return 0;
    LogUserEvent(message, 2);
    return 0;
}
