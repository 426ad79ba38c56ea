// The mixer functions, the speaker and the microphone: what each call puts on
// the codec's controls, the result codes of a missing control and of failed
// writes, and the handle that an error closes and the next call reopens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "hw_sim_devices.h"
#include "mic.h"
#include "mixer.h"
#include "sound_fakes.h"
#include "speaker.h"

namespace {

using Writes = std::vector<std::string>;

const char* const kLineout = "lineout volume";

// The line-out level is 31 * volume / 100 without the fraction: 30 gives 9, 60 gives 18, 80 gives
// 24. GetVolume still returns the percentage. SetVolume writes the level twice when it also
// changes the mute state, once when it does not.
TEST(Speaker, VolumeAndMuteTable)
{
    struct Case {
        const char* what;
        int startVolume;    // SetVolume before the step (-1: fresh device)
        int startMuted;     // Mute() before the step
        int step;           // 0 SetVolume(arg), 1 Mute, 2 Unmute, 3 SetVolumeWithoutMute(arg)
        int arg;
        Writes writes;      // line-out writes of the step (max 31)
        int volume, muted;
    } cases[] = {
        {"volume 0 mutes and keeps 0", 50, 0, 0, 0, {"lineout volume=0", "lineout volume=0"}, 0, 1},
        {"volume 30 unmutes a muted speaker", 50, 1, 0, 30, {"lineout volume=9", "lineout volume=9"}, 30, 0},
        {"volume 100 on an unmuted speaker", 50, 0, 0, 100, {"lineout volume=31"}, 100, 0},
        {"mute twice is skipped", 50, 1, 1, 0, {}, 50, 1},
        {"unmute at volume 0 is skipped", 0, 1, 2, 0, {}, 0, 1},
        {"unmute restores the volume", 60, 1, 2, 0, {"lineout volume=18"}, 60, 0},
        {"without mute leaves the flag", 50, 1, 3, 80, {"lineout volume=24"}, 80, 1},
    };
    for (const Case& c : cases) {
        // Declared ahead of the speaker, so the fake is in place when the speaker is constructed
        // and is still there when it is destroyed.
        devtest::FakeMixer mixer;
        CSpeaker speaker(13, "Speaker Driver");
        if (c.startVolume >= 0) speaker.SetVolume(c.startVolume);
        if (c.startMuted) speaker.Mute();
        // Drops the writes of the preparation; only those of the step itself are compared.
        mixer.Clear();
        switch (c.step) {
        case 0: speaker.SetVolume(c.arg); break;
        // The row that comes here mutes a muted speaker: the result is 0 although nothing is
        // written.
        case 1: EXPECT_EQ(speaker.Mute(), 0) << c.what; break;
        case 2: speaker.Unmute(); break;
        case 3: speaker.SetVolumeWithoutMute(c.arg); break;
        }
        EXPECT_EQ(mixer.Writes(), c.writes) << c.what;
        EXPECT_EQ(speaker.GetVolume(), c.volume) << c.what;
        EXPECT_EQ(speaker.GetMute(), c.muted) << c.what;
    }
}

// A prompt must be heard even if the user has muted the speaker. SetTempVolume changes the level
// on the codec but neither the stored volume nor the mute flag, and its result tells the caller
// whether to call TempMute after the prompt.
TEST(Speaker, PromptVolumeOverAUserMute)
{
    devtest::FakeMixer mixer;
    CSpeaker speaker(13, "Speaker Driver");
    speaker.SetVolume(40);
    speaker.Mute();
    mixer.Clear();
    EXPECT_EQ(speaker.SetTempVolume(70), 1);   // muted: mute again afterwards
    // 21 of 31 steps; the user's own 40 percent would give 12.
    EXPECT_EQ(mixer.Value(kLineout), 31 * 70 / 100);
    speaker.TempMute();
    EXPECT_EQ(mixer.Value(kLineout), 0);
    EXPECT_EQ(speaker.GetMute(), 1);
    EXPECT_EQ(speaker.GetVolume(), 40);

    // Unmuted and already at that level: the mixer is written once only.
    speaker.Unmute();
    // Brings the line-out to the level for 55 percent, so that the same call below finds nothing
    // to change.
    speaker.SetTempVolume(55);
    mixer.Clear();
    EXPECT_EQ(speaker.SetTempVolume(55), 0);
    EXPECT_TRUE(mixer.Writes().empty());
}

// The microphone has no levels in between: 37 and 100 write the same four values and 0 writes four
// zeros. The order of the writes is compared as well. Volume 0 closes the path without setting the
// mute flag, so the two states stay separate.
TEST(Microphone, PathTable)
{
    const Writes on = {"LADC input Mixer LINEINL=1", "ADC volume=160", "ADC input gain control=3",
                       "AIF1 ADC timeslot 0 volume=160"};
    const Writes off = {"LADC input Mixer LINEINL=0", "ADC volume=0", "ADC input gain control=0",
                        "AIF1 ADC timeslot 0 volume=0"};
    struct Case {
        const char* what;
        int step;   // 0 SetVolume(arg), 1 Mute, 2 Unmute
        int arg;
        Writes writes;
        int muted;
    } cases[] = {
        {"volume 37", 0, 37, on, 0},
        {"volume 100 sets the same levels", 0, 100, on, 0},
        {"volume 0 switches the path off", 0, 0, off, 0},
        {"mute", 1, 0, off, 1},
        {"unmute at the stored volume", 2, 0, on, 0},
    };
    for (const Case& c : cases) {
        devtest::FakeMixer mixer;
        CMic mic(14, "Mic Driver");
        mixer.Clear();
        if (c.step == 0) mic.SetVolume(c.arg);
        if (c.step == 1) mic.Mute();
        if (c.step == 2) mic.Unmute();
        EXPECT_EQ(mixer.Writes(), c.writes) << c.what;
        EXPECT_EQ(mic.GetMute(), c.muted) << c.what;
    }
}

// Type 2 is the line-out and type 0 the microphone path. The codes 2 to 5 follow the steps of
// opening the mixer and 6 is a missing control. 7 and 8 depend on the path: for the line-out an
// unreadable range and a failed write, for the microphone the switch and the input gain.
TEST(Mixer, ResultCodes)
{
    struct Case {
        const char* what;
        int type;
        long value;
        const char* missing;
        const char* failing;
        bool failRange;
        const char* failStep;
        int result;
    } cases[] = {
        {"line-out written", 2, 50, "", "", false, "", 0},
        {"no line-out control", 2, 50, "lineout volume", "", false, "", 6},
        {"line-out range unreadable", 2, 50, "", "", true, "", 7},
        {"line-out write fails", 2, 50, "", "lineout volume", false, "", 8},
        {"microphone control missing", 0, 50, "ADC volume", "", false, "", 6},
        {"switch write fails", 0, 50, "", "LADC input Mixer LINEINL", false, "", 7},
        {"gain write fails", 0, 50, "", "ADC input gain control", false, "", 8},
        {"a zero write fails", 0, 0, "", "ADC input gain control", false, "", 7},
        {"open fails", 2, 50, "", "", false, "open", 2},
        {"attach fails", 2, 50, "", "", false, "attach", 3},
        {"registration fails", 2, 50, "", "", false, "register", 4},
        {"load fails", 2, 50, "", "", false, "load", 5},
    };
    for (const Case& c : cases) {
        // A new fake for each row, so a failure set for one row does not reach the next.
        devtest::FakeMixer mixer;
        if (*c.missing) mixer.missing.insert(c.missing);
        if (*c.failing) mixer.failing.insert(c.failing);
        mixer.failRange = c.failRange;
        mixer.failStep = c.failStep;
        EXPECT_EQ(SetAlsaVolume(c.type, c.value), c.result) << c.what;
    }
    devtest::FakeMixer mixer;
    // Type 1 is neither of the two paths and is turned away before the mixer is opened, so the
    // fake records no call.
    EXPECT_EQ(SetAlsaVolume(1, 50), 1);
    EXPECT_TRUE(mixer.calls.empty()) << "another type touches nothing";
}

// The failure is not remembered: each call opens the mixer, looks for the control, gives 6 and
// closes the mixer again.
TEST(Mixer, MissingControlGivesSixOnEveryCall)
{
    devtest::FakeMixer mixer;
    mixer.missing.insert(kLineout);
    CSpeaker speaker(13, "Speaker Driver");
    for (int i = 0; i < 3; i++) EXPECT_EQ(SetAlsaMixerVolume(2, 10 * i), 6);
    speaker.SetVolume(30);
    speaker.SetTempVolume(70);
    EXPECT_EQ(mixer.opens, mixer.closes) << "each failure closed the mixer again";
    // Three direct calls and two through the speaker make at least five openings; a speaker call
    // may write more than once.
    EXPECT_GE(mixer.opens, 5);
    EXPECT_EQ(speaker.GetVolume(), 30) << "the stored volume changes anyway";
}

// Both paths share one handle. A failed microphone write therefore also closes it for the
// line-out, whose next call has to open it first.
TEST(Mixer, AnErrorClosesTheHandleAndTheNextCallReopensIt)
{
    devtest::FakeMixer mixer;
    EXPECT_EQ(SetAlsaMixerVolume(2, 40), 0);
    EXPECT_EQ(SetAlsaMixerVolume(2, 60), 0);
    EXPECT_EQ(mixer.opens, 1) << "the handle stays open between good calls";
    mixer.failing.insert("ADC volume");
    EXPECT_EQ(SetAlsaMixerVolume(0, 50), 7);
    EXPECT_EQ(mixer.closes, 1);
    mixer.failing.clear();
    // Empties the record, so that its first entry belongs to the call after the error. An "open"
    // there proves the new handle.
    mixer.Clear();
    EXPECT_EQ(SetAlsaMixerVolume(2, 100), 0);
    ASSERT_FALSE(mixer.calls.empty());
    EXPECT_EQ(mixer.calls.front(), "open");
    EXPECT_EQ(mixer.Value(kLineout), 31);
}

// The board's mixer model keeps the values in the board folder and can lose a control.
TEST(Mixer, BoardModel)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    // Without a transport of its own the mixer code works on the board's model instead of the fake
    // used above.
    SetAlsaMixerTransport(nullptr);
    CSpeaker speaker(13, "Speaker Driver");
    speaker.SetVolume(100);
    EXPECT_EQ(hw::MixerValue(kLineout), 31);
    CMic mic(14, "Mic Driver");
    mic.SetVolume(80);
    EXPECT_EQ(hw::MixerValue("ADC input gain control"), 3);
    EXPECT_TRUE(board.WaitForJournal("mixer: lineout volume = 31"));
    // The control disappears while the mixer is already open from the calls above; the next
    // line-out call reports 6 and closes the handle.
    ASSERT_TRUE(hw::SetMixerMissing(kLineout));
    EXPECT_EQ(SetAlsaMixerVolume(2, 50), 6);
    EXPECT_TRUE(board.WaitForJournal("mixer: close"));
    ASSERT_TRUE(hw::SetMixerMissing(""));
    ASSERT_TRUE(hw::SetMixerFailing("ADC volume"));
    // The value 0 writes zeros to the microphone path, and a failure among those gives 7, as in
    // the table of result codes.
    EXPECT_EQ(SetAlsaMixerVolume(0, 0), 7);
    SetAlsaMixerClose();
}

}  // namespace
