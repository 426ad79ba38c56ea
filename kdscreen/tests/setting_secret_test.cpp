// The passcode rows of the system page: switching the lock on asks for a new
// code twice on the keypad; only two equal entries set it; CANCEL, the
// time-out and switching it off clear it; no log line holds the code.
#include <cctype>
#include <iostream>

#include "setting_fixture.h"

namespace {

using namespace setting_test;

// The centre of a digit key of the keypad.
std::pair<int, int> Digit(int d)
{
    if (d == 0) return {571 + 53, 247 + 53};
    if (d <= 5) return {123 + 112 * (d - 1) + 53, 135 + 53};
    return {123 + 112 * (d - 6) + 53, 247 + 53};
}

const std::pair<int, int> kOk = {403 + 137, 359 + 43}, kCancel = {123 + 137, 359 + 43}, kClear = {571 + 53, 35 + 43};
const std::pair<int, int> kSecretRow = Tile(2, 1);

// Whether `text` holds `number` on its own, not as a piece of a longer number
// (the touch driver's lines carry the clock's seconds, which may contain it).
bool HoldsNumber(const std::string& text, const std::string& number)
{
    auto digit = [&](size_t i) { return i < text.size() && isdigit(static_cast<unsigned char>(text[i])); };
    for (size_t at = text.find(number); at != std::string::npos; at = text.find(number, at + 1)) {
        size_t end = at + number.size();
        bool before = at > 0 && (digit(at - 1) || (text[at - 1] == '.' && at > 1 && digit(at - 2)));
        bool after = digit(end) || (end < text.size() && text[end] == '.' && digit(end + 1));
        if (!before && !after) return true;
    }
    return false;
}

class SettingSecret : public SettingScreen {
protected:
    void Type(const char* code)
    {
        for (const char* c = code; *c; c++) Tap(Digit(*c - '0'));
    }
    // The entry display's marks: one per digit typed, at most four.
    int Dots()
    {
        int n = 0;
        for (int x : {153, 265, 377, 489}) n += Mark(x, 55) == 532;
        return n;
    }
};

TEST_F(SettingSecret, TwoEqualEntriesSetTheLockAndTheCode)
{
    Store({{STORE_SECRET_MODE, 0}, {STORE_SECRET_PASSWORD, 0}});
    Enter();
    Tap(Tile(2, 1));
    testing::internal::CaptureStdout();
    Tap(kSecretRow);
    ASSERT_STREQ(WindowName(), "Secret");
    EXPECT_EQ(Mark(115, 27), 505) << "the entry display over the keypad";
    EXPECT_EQ(Screen()->GetPopupKind(), SETTING_POPUP_SECRET);
    Type("123");
    EXPECT_EQ(Dots(), 3);
    Tap(kOk);   // three digits: nothing
    EXPECT_EQ(Dots(), 3);
    Type("45");   // the fifth digit is ignored
    EXPECT_EQ(Dots(), 4);
    Tap(kOk);
    EXPECT_EQ(Dots(), 0) << "the second entry";
    Type("1235");
    Tap(kOk);
    EXPECT_STREQ(WindowName(), "Secret") << "different entries: asked again";
    Type("1234");
    Tap(kOk);
    std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure()) std::cerr << log;   // the failures above were printed into the capture
    EXPECT_STREQ(WindowName(), "System");
    EXPECT_EQ(Mark(584, 240), 413) << "the lock shows on";
    EXPECT_FALSE(HoldsNumber(log, "1234")) << "no log line holds the code";
    EXPECT_FALSE(HoldsNumber(log, "1235"));
    Tap(kLiveX, kLiveY);
    ASSERT_TRUE(LeftForLive());
    EXPECT_EQ(Stored(STORE_SECRET_MODE), 1);
    EXPECT_EQ(Stored(STORE_SECRET_PASSWORD), 1234);
}

TEST_F(SettingSecret, CancelTheTimeOutAndSwitchingOffClearTheLock)
{
    struct Case {
        const char* name;
        int stored;          // lock on with code 4321 before
        bool timeout;        // else CANCEL
    } cases[] = {{"cancel", 0, false}, {"time-out", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store({{STORE_SECRET_MODE, c.stored}, {STORE_SECRET_PASSWORD, 0}});
        Enter();
        Tap(Tile(2, 1));
        Tap(kSecretRow);
        Type("12");
        if (c.timeout)
            Tick(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        else
            Tap(kCancel);
        EXPECT_STREQ(WindowName(), "System");
        EXPECT_EQ(Mark(584, 240), 412);
        Tap(kLiveX, kLiveY);
        ASSERT_TRUE(LeftForLive());
        EXPECT_EQ(Stored(STORE_SECRET_MODE), 0);
        ClearRequests();
    }
    // A lock that is on goes off with its code.
    Store({{STORE_SECRET_MODE, 1}, {STORE_SECRET_PASSWORD, 4321}});
    Enter();
    Tap(Tile(2, 1));
    EXPECT_EQ(Mark(584, 240), 413);
    Tap(kSecretRow);
    EXPECT_STREQ(WindowName(), "System") << "no keypad to switch it off";
    EXPECT_EQ(Mark(584, 240), 412);
    Tap(kBackX, kBackY);
    Tap(kBackX, kBackY);
    ASSERT_TRUE(LeftForLive());
    EXPECT_EQ(Stored(STORE_SECRET_MODE), 0);
    EXPECT_EQ(Stored(STORE_SECRET_PASSWORD), 0);
}

TEST_F(SettingSecret, LeavingTheSystemPageKeepsAStoredCode)
{
    Store({{STORE_SECRET_MODE, 1}, {STORE_SECRET_PASSWORD, 4321}, {STORE_MENU_ALWAYS_ON, 0}});
    Enter();
    Tap(Tile(2, 1));
    Tap(Tile(2, 0));
    Tap(kLiveX, kLiveY);
    ASSERT_TRUE(LeftForLive());
    EXPECT_EQ(Stored(STORE_SECRET_MODE), 1);
    EXPECT_EQ(Stored(STORE_SECRET_PASSWORD), 4321);
}

TEST_F(SettingSecret, ClearEmptiesTheEntry)
{
    Enter();
    Tap(Tile(2, 1));
    Tap(kSecretRow);
    Type("98");
    EXPECT_EQ(Dots(), 2);
    Tap(kClear);
    EXPECT_EQ(Dots(), 0);
}

}  // namespace
