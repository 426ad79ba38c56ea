// The time page: the edited date and time with their arrows, the time zone
// and summer time, the page's window and its field callbacks, and setting
// the clock through the platform clock.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock_service.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "popup.h"
#include "setting.h"
#include "settings_getters.h"
#include "settings_store.h"

namespace {

// Pictures of the time page.
enum {
    IMG_TITLE_TIME = 224,
    IMG_TITLE_DATE = 225,
    // Tabs, arrows and digits are reached by adding to the first number of a run, so each run has
    // to stay consecutive.
    IMG_TIME_TAB = 422,     // normal, pressed, selected
    IMG_DATE_TAB = 425,
    IMG_TIME_MIDDLE = 428,
    IMG_DATE_MIDDLE = 429,
    // Arrow takes the next number as the pressed picture, here 433.
    IMG_UP = 432,
    IMG_DOWN = 434,
    IMG_ZONE_FIELD = 436,
    IMG_AM = 461,
    IMG_COLON = 463,
    // Ten pictures in the order 0 to 9, up to 473; a digit is added to this number to find its
    // picture.
    IMG_DIGIT = 464,
    // Off comes first and on follows, so the normal pair is 486 and 487 and the pressed pair 488
    // and 489.
    IMG_SUMMER_NORMAL = 486,
    IMG_SUMMER_PRESSED = 488,
    IMG_UTC = 490,
    IMG_UTC_MINUS = 491,
    IMG_UTC_PLUS = 492,
    IMG_UTC_COLON = 493,
    IMG_UTC_DIGIT = 494,
};

// The drawing callbacks are plain functions without access to CSetting, so they read the edited
// time from this copy. It has to be refreshed through SetTimeSetTm before a field is redrawn.
struct tm s_timeSetTm;
int s_timeSetPm = 0;

// The Gregorian rule: 2024 and 2000 are leap years, 2023 and 2100 are not.
bool LeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Takes the full year but a month counted from 0, as in tm_mon: year 2024 with month 1 gives 29. A
// month outside 0 to 11 gives 31, which also keeps the index inside the table.
int MonthLength(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 0 || month > 11) return 31;
    return month == 1 && LeapYear(year) ? 29 : kDays[month];
}

// Passes the arrow's own id as its touch id, so a press reports the same id that TimeValueUpdate
// switches on.
void Arrow(CWindowBase* w, int id, int x, int y, int image)
{
    GuiComAddImage(w, id, x, y, 114, 72, -1, image, image + 1, id, nullptr);
}

// The width is that of one digit, not of the whole field; GuiComTimeSetUpdate uses it as the step
// between digits. The year's 57 therefore covers 228 pixels. The -1 means the field answers no
// touch.
void Field(CWindowBase* w, int id, int x, int y, int width)
{
    GuiComAddImage(w, id, x, y, width, 111, -1, IMG_DIGIT, IMG_DIGIT, -1, GuiComTimeSetUpdate);
}

// Digits of a number, most significant first, each a picture `step` wide.
void Digits(void* surface, int value, int count, int x, int y, int step)
{
    // Fills from the right, so short numbers get leading zeros: 7 with a count of 2 is drawn as
    // 07. Digits beyond the count are dropped.
    for (int i = count - 1; i >= 0; i--) {
        GuiComDrawSettingImage(surface, IMG_DIGIT + value % 10, x + i * step, y);
        value /= 10;
    }
}

}  // namespace

void SetTimeSetTm(struct tm tm, int pm)
{
    s_timeSetTm = tm;
    s_timeSetPm = pm;
}

struct tm GetTimeSetTm()
{
    return s_timeSetTm;
}

// The tab that is shown was given its selected picture for both states, so it looks the same
// whichever branch is taken.
int GuiComTimeSetDateBtnUpdate(void* surface, void**, void* record, int state, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    // A release keeps the pressed picture until the page is rebuilt.
    int picture = state < 10 && state != 1 ? r->image[0] : r->image[2];
    GuiComDrawSettingImage(surface, picture, r->x, r->y);
    GuiComFlushSettingArea(surface, flush, r->x, r->y, r->w, r->h);
    return 1;
}

// Draws whichever field the record's id names. Number fields and the zone flush their own area and
// return, because they paint outside the record's rectangle; the others fall through to the common
// flush at the end.
int GuiComTimeSetUpdate(void* surface, void**, void* record, int state, int flush)
{
    const QW_IMAGE* r = static_cast<const QW_IMAGE*>(record);
    const struct tm& t = s_timeSetTm;
    switch (r->id) {
    case SETTING_TIME_VALUE_ID_YEAR:
        Digits(surface, t.tm_year + 1900, 4, r->x, r->y, r->w);
        // The record is one digit wide, so the flush has to span all four digits or only the first
        // would be refreshed.
        GuiComFlushSettingArea(surface, flush, r->x, r->y, 4 * r->w, r->h);
        return 1;
    case SETTING_TIME_VALUE_ID_MONTH:
    case SETTING_TIME_VALUE_ID_DAY:
    case SETTING_TIME_VALUE_ID_HOUR:
    case SETTING_TIME_VALUE_ID_MIN: {
        // The month is counted from 0 in struct tm, hence the 1 added for display.
        int value = r->id == SETTING_TIME_VALUE_ID_MONTH  ? t.tm_mon + 1
                    : r->id == SETTING_TIME_VALUE_ID_DAY  ? t.tm_mday
                    : r->id == SETTING_TIME_VALUE_ID_HOUR ? t.tm_hour
                                                          : t.tm_min;
        // A negative number would give negative remainders and so picture numbers below the digit
        // run; it is shown as 00 instead.
        Digits(surface, value < 0 ? 0 : value, 2, r->x, r->y, r->w);
        GuiComFlushSettingArea(surface, flush, r->x, r->y, 2 * r->w, r->h);
        return 1;
    }
    case SETTING_TIME_VALUE_ID_AMPM:
        GuiComDrawSettingImage(surface, IMG_AM + s_timeSetPm, r->x, r->y);
        break;
    case SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME: {
        int on = GetQ27SystemSetting(SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME);
        int base = state < 10 && state != 1 ? IMG_SUMMER_NORMAL : IMG_SUMMER_PRESSED;
        // The cached value is used as an offset, so it must be 0 or 1 to stay within the pair.
        GuiComDrawSettingImage(surface, base + on, r->x, r->y);
        break;
    }
    case SETTING_TIME_VALUE_ID_ZONE_FIELD: {
        GuiComDrawSettingImage(surface, IMG_UTC, r->x, r->y);
        int v = GetTimeZoneListValue(GetQ27SystemSetting(SETTING_TIME_VALUE_ID_TIME_ZONE));
        char text[16];
        // The offset is in seconds, and the sign is written apart from the digits: 19800 gives
        // +05:30 and -12600 gives -03:30. Taking the sign from the whole value keeps it right for
        // offsets under an hour, where the hour part is 0.
        snprintf(text, sizeof(text), "%c%02d:%02d", v < 0 ? '-' : '+', abs(v / 3600), abs((v / 60) % 60));
        int x = 216;
        // Each character moves x by its own width: sign 26, digit 21, colon 10. Starting at 216,
        // the text ends at 336.
        for (const char* c = text; *c; c++) {
            if (*c == '-' || *c == '+') {
                GuiComDrawSettingImage(surface, *c == '-' ? IMG_UTC_MINUS : IMG_UTC_PLUS, x, 242);
                x += 26;
            } else if (*c == ':') {
                GuiComDrawSettingImage(surface, IMG_UTC_COLON, x, 242);
                x += 10;
            } else if (*c >= '0' && *c <= '9') {
                GuiComDrawSettingImage(surface, IMG_UTC_DIGIT + (*c - '0'), x, 242);
                x += 21;
            }
        }
        // The sign starts to the left of the field picture at 227, so the flush begins at 216 and
        // runs to 341, the field's right edge. These fixed positions have to move along with the
        // field if the page layout changes.
        GuiComFlushSettingArea(surface, flush, 216, 184, 125, 98);
        return 1;
    }
    default:
        break;
    }
    GuiComFlushSettingArea(surface, flush, r->x, r->y, r->w, r->h);
    return 1;
}

CWindowBase* GuiComCreateSettingTimeWnd(void* surface, void** fonts, int x, int y, int w, int h, int tab)
{
    CWindowBase* window = new CWindowBase(0, "Time Setting", x, y, w, h, surface, fonts);
    // Tab 1 is the date; any other value opens the time.
    bool date = tab == 1;
    GuiComAddSettingFrame(window, date ? IMG_TITLE_DATE : IMG_TITLE_TIME, SETTING_TIME_ID_LIVE, SETTING_TIME_ID_BACK);
    GuiComAddImage(window, 0, 152, 84, 648, 396, -1, date ? IMG_DATE_MIDDLE : IMG_TIME_MIDDLE,
                          date ? IMG_DATE_MIDDLE : IMG_TIME_MIDDLE, -1, nullptr);
    // The tab shown answers no touch and shows its selected picture.
    if (date) {
        GuiComAddImage(window, SETTING_TIME_VALUE_ID_TIME_TIME, 152, 0, 324, 84, -1, IMG_TIME_TAB,
                              IMG_TIME_TAB + 1, SETTING_TIME_VALUE_ID_TIME_TIME, GuiComTimeSetDateBtnUpdate);
        GuiComAddImage(window, SETTING_TIME_VALUE_ID_TIME_DATE, 476, 0, 324, 84, -1, IMG_DATE_TAB + 2,
                              IMG_DATE_TAB + 2, -1, GuiComTimeSetDateBtnUpdate);
    } else {
        GuiComAddImage(window, SETTING_TIME_VALUE_ID_TIME_TIME, 152, 0, 324, 84, -1, IMG_TIME_TAB + 2,
                              IMG_TIME_TAB + 2, -1, GuiComTimeSetDateBtnUpdate);
        GuiComAddImage(window, SETTING_TIME_VALUE_ID_TIME_DATE, 476, 0, 324, 84, -1, IMG_DATE_TAB,
                              IMG_DATE_TAB + 1, SETTING_TIME_VALUE_ID_TIME_DATE, GuiComTimeSetDateBtnUpdate);
    }
    if (date) {
        Arrow(window, SETTING_TIME_VALUE_ID_TIME_DAY_UP, 184, 132, IMG_UP);
        Arrow(window, SETTING_TIME_VALUE_ID_TIME_DAY_DOWN, 184, 355, IMG_DOWN);
        Field(window, SETTING_TIME_VALUE_ID_DAY, 184, 227, 57);
        Arrow(window, SETTING_TIME_VALUE_ID_TIME_MONTH_UP, 365, 132, IMG_UP);
        Arrow(window, SETTING_TIME_VALUE_ID_TIME_MONTH_DOWN, 365, 355, IMG_DOWN);
        Field(window, SETTING_TIME_VALUE_ID_MONTH, 365, 227, 57);
        Arrow(window, SETTING_TIME_VALUE_ID_TIME_YEAR_UP, 602, 132, IMG_UP);
        Arrow(window, SETTING_SYSTEM_ID_TIME_YEAR_DOWN, 602, 355, IMG_DOWN);
        // Four digits starting at 545 have their middle at 659, the same as the arrows, which are
        // 114 wide and start at 602.
        Field(window, SETTING_TIME_VALUE_ID_YEAR, 545, 227, 57);
        return window;
    }
    // The upper arrow moves the zone east (towards lower indexes).
    Arrow(window, SETTING_TIME_VALUE_ID_TIME_GMT_DOWN, 227, 102, IMG_UP);
    // The ids follow the zone index, not the direction of the arrow: this lower arrow raises the
    // index.
    Arrow(window, SETTING_TIME_VALUE_ID_TIME_GMT_UP, 227, 305, IMG_DOWN);
    GuiComAddImage(window, SETTING_TIME_VALUE_ID_ZONE_FIELD, 227, 184, 114, 111, -1, IMG_ZONE_FIELD,
                          IMG_ZONE_FIELD, -1, GuiComTimeSetUpdate);
    Arrow(window, SETTING_TIME_VALUE_ID_TIME_HOUR_UP, 398, 102, IMG_UP);
    Arrow(window, SETTING_TIME_VALUE_ID_TIME_HOUR_DOWN, 398, 305, IMG_DOWN);
    Field(window, SETTING_TIME_VALUE_ID_HOUR, 398, 184, 57);
    GuiComAddImage(window, 0, 560, 221, 11, 38, -1, IMG_COLON, IMG_COLON, -1, nullptr);
    Arrow(window, SETTING_TIME_VALUE_ID_TIME_MIN_UP, 612, 102, IMG_UP);
    Arrow(window, SETTING_TIME_VALUE_ID_TIME_MIN_DOWN, 612, 305, IMG_DOWN);
    Field(window, SETTING_TIME_VALUE_ID_MIN, 612, 184, 57);
    GuiComAddImage(window, SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME, 329, 387, 294, 70, -1, IMG_SUMMER_NORMAL,
                          IMG_SUMMER_PRESSED, SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME, GuiComTimeSetUpdate);
    return window;
}

void CSetting::TimeOn(int reload, int tab)
{
    // With zero the edited time and zone stay as they are, so the window can be rebuilt on the
    // other tab without losing what was entered.
    if (reload < 0) {
        TimeSetValueInit();
        SetQ27SystemSetting(SETTING_TIME_VALUE_ID_TIME_ZONE, GetSettingValue(STORE_TIME_ZONE_INDEX));
        SetQ27SystemSetting(SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME, GetSettingValue(STORE_SUMMER_TIME));
    } else if (reload > 0) {
        m_settingChanged = 1;
    }
    Show(GuiComCreateSettingTimeWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, tab));
    m_pageState = SETTING_PAGE_TIME;
}

void CSetting::TimeSetValueInit()
{
    time_t now = Clock_GetSystemTime();
    // The time is broken down in UTC, which must match the timegm call used when it is written
    // back. A local conversion here would shift the clock by the zone offset at each save.
    gmtime_r(&now, &m_editTime);
    // A clock that was never set opens at a fixed, plainly unset date.
    if (m_editTime.tm_year + 1900 < 2022) {
        // Clears the remaining fields, such as the weekday, which would otherwise still belong to
        // the rejected date.
        memset(&m_editTime, 0, sizeof(m_editTime));
        m_editTime.tm_year = 2015 - 1900;
        m_editTime.tm_mon = 0;
        m_editTime.tm_mday = 1;
        m_editTime.tm_hour = 12;
    }
    // The page has no seconds field, so a saved time starts at the full minute.
    m_editTime.tm_sec = 0;
    m_pm = 0;
    AppDebug(0, "Time Set Init:%04d/%02d/%02d %s %02d:%02d:%02d\n", m_editTime.tm_year + 1900, m_editTime.tm_mon + 1,
             m_editTime.tm_mday, "am", m_editTime.tm_hour, m_editTime.tm_min, 0);
    // Publishes the time for the callbacks; the window is created after this and draws its fields
    // from the copy.
    SetTimeSetTm(m_editTime, m_pm);
}

// Each arrow changes one field and wraps within it without a carry: minute 59 goes to 0 and the
// hour stays. Clock fields end in the shared steps at the bottom, while the zone and unknown ids
// return early.
void CSetting::TimeValueUpdate(int id)
{
    struct tm& t = m_editTime;
    int year = t.tm_year + 1900;
    bool cut = false;
    // Keeps the day valid after a month or year step. From 31 January, one month up gives 28
    // February in 2023, and cut asks for the day field to be redrawn as well.
    auto cutDay = [&]() {
        int length = MonthLength(t.tm_year + 1900, t.tm_mon);
        if (t.tm_mday > length) {
            t.tm_mday = length;
            cut = true;
        }
    };
    int redraw = 0;
    switch (id) {
    case SETTING_TIME_VALUE_ID_TIME_YEAR_UP:
        // Years run from 2022 to 2037: 2037 wraps to 2022. The fixed start year 2015 lies below
        // the range and simply steps to 2016.
        t.tm_year = (year > 2036 ? 2022 : year + 1) - 1900;
        cutDay();
        redraw = SETTING_TIME_VALUE_ID_YEAR;
        break;
    case SETTING_SYSTEM_ID_TIME_YEAR_DOWN:
        // Anything up to 2022 wraps to 2037, so the fixed start year 2015 goes there too.
        t.tm_year = (year <= 2022 ? 2037 : year - 1) - 1900;
        cutDay();
        redraw = SETTING_TIME_VALUE_ID_YEAR;
        break;
    case SETTING_TIME_VALUE_ID_TIME_MONTH_UP:
        t.tm_mon = t.tm_mon >= 11 ? 0 : t.tm_mon + 1;
        cutDay();
        redraw = SETTING_TIME_VALUE_ID_MONTH;
        break;
    case SETTING_TIME_VALUE_ID_TIME_MONTH_DOWN:
        t.tm_mon = t.tm_mon <= 0 ? 11 : t.tm_mon - 1;
        cutDay();
        redraw = SETTING_TIME_VALUE_ID_MONTH;
        break;
    case SETTING_TIME_VALUE_ID_TIME_DAY_UP:
        t.tm_mday = t.tm_mday + 1 > MonthLength(year, t.tm_mon) ? 1 : t.tm_mday + 1;
        redraw = SETTING_TIME_VALUE_ID_DAY;
        break;
    case SETTING_TIME_VALUE_ID_TIME_DAY_DOWN:
        t.tm_mday = t.tm_mday - 1 < 1 ? MonthLength(year, t.tm_mon) : t.tm_mday - 1;
        redraw = SETTING_TIME_VALUE_ID_DAY;
        break;
    case SETTING_TIME_VALUE_ID_TIME_HOUR_UP:
        t.tm_hour = (t.tm_hour + 1) % 24;
        redraw = SETTING_TIME_VALUE_ID_HOUR;
        break;
    case SETTING_TIME_VALUE_ID_TIME_HOUR_DOWN:
        // Adding 23 is one step back without a negative remainder: hour 0 gives 23 and hour 5
        // gives 28 % 24, which is 4. The minutes do the same with 59.
        t.tm_hour = (t.tm_hour + 23) % 24;
        redraw = SETTING_TIME_VALUE_ID_HOUR;
        break;
    case SETTING_TIME_VALUE_ID_TIME_MIN_UP:
        t.tm_min = (t.tm_min + 1) % 60;
        redraw = SETTING_TIME_VALUE_ID_MIN;
        break;
    case SETTING_TIME_VALUE_ID_TIME_MIN_DOWN:
        t.tm_min = (t.tm_min + 59) % 60;
        redraw = SETTING_TIME_VALUE_ID_MIN;
        break;
    case SETTING_TIME_VALUE_ID_TIME_AMPM_UP:
    case SETTING_TIME_VALUE_ID_TIME_AMPM_DOWN:
        m_pm = m_pm ? 0 : 1;
        redraw = SETTING_TIME_VALUE_ID_AMPM;
        break;
    case SETTING_TIME_VALUE_ID_TIME_SEC_UP:
    case SETTING_TIME_VALUE_ID_TIME_SEC_DOWN:
        break;
    case SETTING_TIME_VALUE_ID_TIME_GMT_UP:
    case SETTING_TIME_VALUE_ID_TIME_GMT_DOWN: {
        // The zone is a setting, not a change of the clock.
        int zone = GetQ27SystemSetting(SETTING_TIME_VALUE_ID_TIME_ZONE);
        // The zone is an index from 0 to 48 and wraps at both ends: 48 steps up to 0, and 0 steps
        // down to 48.
        if (id == SETTING_TIME_VALUE_ID_TIME_GMT_UP)
            zone = zone > 47 ? 0 : zone + 1;
        else
            zone = zone <= 0 ? 48 : zone - 1;
        SetQ27SystemSetting(SETTING_TIME_VALUE_ID_TIME_ZONE, zone);
        Redraw(SETTING_TIME_VALUE_ID_ZONE_FIELD);
        // Leaves before m_timeChanged is set, so a zone step alone does not mark the clock as
        // edited.
        return;
    }
    default:
        return;
    }
    // Must come before the redraws, since the field callbacks draw from the copy and would
    // otherwise show the old number.
    SetTimeSetTm(m_editTime, m_pm);
    m_timeChanged = 1;
    if (redraw != 0) Redraw(redraw);
    if (cut) Redraw(SETTING_TIME_VALUE_ID_DAY);
}

void CSetting::TimeSetSystemTimeUpdate()
{
    const struct tm& t = m_editTime;
    AppDebug(0, "Time Set Origin:%04d/%02d/%02d %s %02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             m_pm ? "pm" : "am", t.tm_hour, t.tm_min, t.tm_sec);
    AppDebug(0, "Time Set Save:%04d/%02d/%02d %02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    // The page edits the clock in UTC, so it goes back through timegm,
    // whatever zone the process itself runs in.
    struct tm copy = t;
    // timegm may normalise the structure it is given, so it works on a copy and the edited time
    // stays untouched.
    time_t seconds = timegm(&copy);
    // Only a result of 1 counts as success; anything else is logged.
    if (Clock_SetSystemTime(seconds) != 1) AppDebug(-1, "Time Set Save. the clock was not set\n");
    AppDebug(0, "%s ------> Time Change Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_TIME_CHANGE);
}
