// The keys: buttons on GPIO lines and ADC windows read from the board
// folder's pin and ADC files, slide and three-position switches and keys
// read through the microcontroller; short, long, repeat and release timing
// in 100 ms passes stepped by hand, and the codes posted with them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app_message.h"
#include "device_manager.h"
#include "device_test_support.h"
#include "harness.h"
#include "key.h"
#include "micom.h"
#include "test_main.h"

namespace {

constexpr int kLine = 40;

INPUT_KEY Button(int value, int line, int repeat = 0, int active = 0)
{
    INPUT_KEY key = {};
    key.keyValue = value;
    key.keyGpio = line;
    key.keyType = KEY_TYPE_BUTTON;
    key.keyActive = active;
    key.keyRepeat = repeat;
    return key;
}

INPUT_KEY AdcKey(int value, int low, int high)
{
    INPUT_KEY key = {};
    key.keyValue = value;
    key.keyGpio = -1;
    key.keyType = KEY_TYPE_ADC;
    key.keyAdcMin = low;
    key.keyAdcMax = high;
    return key;
}

// A post with the pass it came in (1 is the first pass).
struct Seen {
    int pass;
    int id;
    int code;
    bool operator==(const Seen& o) const { return pass == o.pass && id == o.id && code == o.code; }
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{pass " << s.pass << ", " << s.id << ", 0x" << std::hex << s.code << std::dec << "}";
}

class KeyDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(sink.Ok());
        CKey::SetHandStepped(1);
    }
    void TearDown() override
    {
        delete device;
        CKey::SetHandStepped(0);
        CKey::SetPins(nullptr);
    }
    void Pin(int line, int level)
    {
        board.WriteFile("/sys/class/gpio/gpio" + std::to_string(line) + "/value", std::to_string(level) + "\n");
    }
    void Adc(int value) { board.WriteFile(KEY_ADC_NODE, std::to_string(value) + "\n"); }
    void Create(std::vector<INPUT_KEY> keys, CMicom* micom = nullptr)
    {
        device = new CKey(DEVICE_ID_KEY, "Key Driver", micom, static_cast<int>(keys.size()), keys.data());
        device->Enable();
    }
    // `count` passes; the posts they made, numbered from `first`.
    std::vector<Seen> Passes(int count, int first = 1)
    {
        std::vector<Seen> seen;
        for (int i = 0; i < count; i++) {
            device->Cycle();
            for (const devtest::Post& post : sink.Drain()) seen.push_back({first + i, post.id, post.param1});
        }
        return seen;
    }
    // The line held low (pressed) for `held` passes, then released for one.
    std::vector<Seen> Press(int line, int held)
    {
        Pin(line, 0);
        std::vector<Seen> seen = Passes(held);
        Pin(line, 1);
        std::vector<Seen> release = Passes(1, held + 1);
        seen.insert(seen.end(), release.begin(), release.end());
        return seen;
    }

    kdtest::BoardFolder board;
    devtest::PostSink sink;
    CKey* device = nullptr;
};

const int kDown = APP_MSG_ID_UI_KEY_DOWN;
const int kUp = APP_MSG_ID_UI_KEY_UP;

TEST_F(KeyDevice, ButtonTimingAndCodes)
{
    struct Case {
        const char* name;
        int repeat;
        int heldPasses;
        std::vector<Seen> expected;
    } cases[] = {
        {"one pass is a short press", 0, 1, {{2, kUp, 0x21 | KEY_FLAG_SHORT}}},
        {"1400 ms is still short", 0, 14, {{15, kUp, 0x21 | KEY_FLAG_SHORT}}},
        {"released as held reaches 1500 ms: long on release", 0, 15, {{16, kUp, 0x21 | KEY_FLAG_LONG}}},
        {"long press without repeat: once, nothing on release", 0, 30, {{16, kUp, 0x21 | KEY_FLAG_LONG}}},
        {"long press with repeat: 221 every 600 ms, then the release code",
         1,
         30,
         {{16, kDown, 0x21 | KEY_FLAG_LONG},
          {22, kDown, 0x21 | KEY_FLAG_REPEAT},
          {28, kDown, 0x21 | KEY_FLAG_REPEAT},
          {31, kUp, 0x21 | KEY_FLAG_REPEAT_RELEASE}}},
    };
    for (const Case& c : cases) {
        Pin(kLine, 1);
        delete device;
        Create({Button(0x21, kLine, c.repeat)});
        EXPECT_EQ(Press(kLine, c.heldPasses), c.expected) << c.name;
    }
    // A key never seen pressed reports nothing.
    EXPECT_TRUE(Passes(20).empty());
}

TEST_F(KeyDevice, ActiveHighButtonAndMissingLine)
{
    Pin(kLine, 0);
    Create({Button(0x30, kLine, 0, 1), Button(0x31, kLine + 1, 0, 0)});   // the second line has no node
    EXPECT_TRUE(Passes(3).empty());
    Pin(kLine, 1);
    EXPECT_TRUE(Passes(1, 4).empty());
    Pin(kLine, 0);
    EXPECT_EQ(Passes(1, 5), (std::vector<Seen>{{5, kUp, 0x30 | KEY_FLAG_SHORT}}));
}

TEST_F(KeyDevice, AdcWindowsOfOneReading)
{
    Adc(0);
    Create({AdcKey(0x41, 100, 199), AdcKey(0x42, 200, 299)});
    struct Case {
        int adc;
        int code;   // 0: no key
    } cases[] = {{99, 0}, {100, 0x41}, {199, 0x41}, {200, 0x42}, {299, 0x42}, {300, 0}, {-5, 0}};
    for (const Case& c : cases) {
        Adc(c.adc);
        Passes(1);
        Adc(0);
        std::vector<Seen> seen = Passes(1);
        if (c.code == 0) {
            EXPECT_TRUE(seen.empty()) << "adc " << c.adc;
        } else {
            ASSERT_EQ(seen.size(), 1u) << "adc " << c.adc;
            EXPECT_EQ(seen[0].code, c.code | KEY_FLAG_SHORT) << "adc " << c.adc;
        }
    }
    // An unreadable ADC node reads as 0.
    EXPECT_EQ(device->GetV5ADCValue("/sys/devices/platform/gpadc_iio/none"), 0);
}

TEST_F(KeyDevice, SlideSwitchReportsEachPositionOnce)
{
    INPUT_KEY slide = Button(0x51, kLine, 0, 0);
    slide.keyType = KEY_TYPE_SLIDE;
    Pin(kLine, 1);
    Create({slide});
    EXPECT_TRUE(Passes(3).empty());
    Pin(kLine, 0);
    EXPECT_EQ(Passes(5, 4), (std::vector<Seen>{{4, kUp, 0x51 | KEY_FLAG_LONG}}));
    Pin(kLine, 1);
    EXPECT_TRUE(Passes(2, 9).empty());
    Pin(kLine, 0);
    EXPECT_EQ(Passes(1, 11), (std::vector<Seen>{{11, kUp, 0x51 | KEY_FLAG_LONG}}));
}

// A three-position switch: its input follows the driven second line in the
// middle position, and sits at a fixed level in the other two.
struct SwitchModel {
    int position = 0;   // 0: input high, 1: input low, 2: middle
    int subLevel = 1;
    std::vector<std::string> log;
};
SwitchModel model;
int inputTag, subTag;
void* ModelOpen(int line) { return line == kLine ? static_cast<void*>(&inputTag) : static_cast<void*>(&subTag); }
void ModelDirection(void* pin, int out, int level) { model.log.push_back(out ? "out" : "in"); }
int ModelRead(void* pin)
{
    if (pin == &subTag) return model.subLevel;
    if (model.position == 2) return model.subLevel == 0 ? 1 : 0;
    return model.position == 0 ? 1 : 0;
}
void ModelWrite(void* pin, int level)
{
    if (pin == &subTag) model.subLevel = level;
}
void ModelRelease(void* pin) {}
const KEY_PINS modelPins = {ModelOpen, ModelDirection, ModelRead, ModelWrite, ModelRelease};

TEST_F(KeyDevice, ThreePositionMiddleWaitsOnlyTheFirstTime)
{
    model = SwitchModel();
    CKey::SetPins(&modelPins);
    INPUT_KEY key = Button(0x61, kLine, 0, 1);
    key.keyType = KEY_TYPE_THREE_STEP;
    key.keySubValue = 0x62;
    key.keySubGpio = kLine + 1;
    model.position = 1;
    Create({key});
    EXPECT_EQ(model.subLevel, 1);   // driven high as an output at start

    EXPECT_EQ(device->Get3StepHWKeyStatus(0), 1);
    model.position = 0;
    EXPECT_EQ(device->Get3StepHWKeyStatus(0), 0);
    model.position = 2;
    EXPECT_EQ(device->Get3StepHWKeyStatus(0), -1);
    EXPECT_EQ(model.subLevel, 1);   // released after every reading

    model.position = 0;
    EXPECT_TRUE(Passes(3).empty());
    // The first middle position: 1000 ms, then the second code once.
    model.position = 2;
    EXPECT_EQ(Passes(15, 4), (std::vector<Seen>{{13, kUp, 0x62 | KEY_FLAG_LONG}}));
    EXPECT_EQ(device->GetThreeStepValue(), -1);
    model.position = 0;
    EXPECT_TRUE(Passes(2, 19).empty());
    // Later middle positions report in their first pass.
    model.position = 2;
    EXPECT_EQ(Passes(2, 21), (std::vector<Seen>{{21, kUp, 0x62 | KEY_FLAG_LONG}}));
    // The active position and the middle share one report flag: straight
    // from the middle nothing is reported; after the other position, the
    // active one reports its first code in its first pass.
    model.position = 1;
    EXPECT_TRUE(Passes(2, 23).empty());
    model.position = 0;
    Passes(1, 25);
    model.position = 1;
    EXPECT_EQ(Passes(3, 26), (std::vector<Seen>{{26, kUp, 0x61 | KEY_FLAG_LONG}}));
}

TEST_F(KeyDevice, TableOfTwelveKeepsTen)
{
    std::vector<INPUT_KEY> keys;
    for (int i = 0; i < 12; i++) {
        Pin(kLine + i, 1);
        keys.push_back(Button(0x70 + i, kLine + i));
    }
    Create(keys);
    EXPECT_EQ(device->GetKeyCount(), 10);
    EXPECT_EQ(Press(kLine + 9, 1), (std::vector<Seen>{{2, kUp, 0x79 | KEY_FLAG_SHORT}}));
    EXPECT_TRUE(Press(kLine + 10, 1).empty());
    EXPECT_TRUE(Press(kLine + 11, 1).empty());
}

TEST_F(KeyDevice, SelfDisablingKey)
{
    INPUT_KEY key = Button(0x81, kLine);
    key.keyDisable = 1;
    Pin(kLine, 1);
    Create({key});
    EXPECT_EQ(Press(kLine, 1).size(), 1u);
    EXPECT_EQ(device->IsEnable(), 0);
    EXPECT_TRUE(Press(kLine, 1).empty());
}

TEST_F(KeyDevice, MicrocontrollerKeyReadsItsRegisterOnlyWhenReady)
{
    CMicom micom(DEVICE_ID_MICOM, "Micom Driver");
    INPUT_KEY key = Button(0x91, 0, 0, 1);
    key.keyMicom = 1;
    Create({key}, &micom);
    struct Case {
        int ready, key, expected;
    } cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        micom.SetMicomReady(c.ready);
        micom.SetMicomKey(c.key);
        EXPECT_EQ(device->GetHWKeyStatus(0), c.expected) << "ready " << c.ready << " key " << c.key;
    }
    micom.SetMicomReady(1);
    micom.SetMicomKey(1);
    Passes(1);
    micom.SetMicomKey(0);
    EXPECT_EQ(Passes(1, 2), (std::vector<Seen>{{2, kUp, 0x91 | KEY_FLAG_SHORT}}));

    // Without a link the key reads as not pressed.
    CKey alone(DEVICE_ID_KEY, "Key Driver", nullptr, 1, &key);
    EXPECT_EQ(alone.GetHWKeyStatus(0), 0);
}

TEST_F(KeyDevice, WithoutKeysNothingRuns)
{
    Create({});
    EXPECT_EQ(device->GetKeyCount(), 0);
    EXPECT_EQ(device->IsEnable(), 0);   // Enable is refused
    EXPECT_TRUE(Passes(3).empty());
}

}  // namespace
