// Changes that need the card formatted or the unit restarted ask first and
// act only on YES: the recording types on leaving the record page, the
// memory assignment and the card format of the memory page, and the factory
// reset of the system-information page. NO and the 10-s time-out undo.
#include "setting_fixture.h"
#include "settings_getters.h"

namespace {

using namespace setting_test;

// The three ways a question can end. TIMEOUT is played by firing the timer by hand, so no test
// waits the ten seconds.
enum Answer { YES, NO, TIMEOUT };

// The screenshot's name of a question (KD_SCREENSHOT_DIR), by its picture.
std::string Question(int picture)
{
    return "setting-question-" + std::to_string(picture);
}

// Extends the settings fixture with the answers to a question and with the card state that kdmain
// reports.
class SettingQuestions : public SettingScreen {
protected:
    void Reply(Answer answer)
    {
        if (answer == YES)
            Tap(kYesX, kAnswerY);
        else if (answer == NO)
            Tap(kNoX, kAnswerY);
        else
            Tick(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
    }
    // kdmain's status record with the card state byte.
    void CardState(int state)
    {
        KDMAIN_INFO info;
        // Everything but the card state is zero in the record sent, so it also resets whatever an
        // earlier record had set.
        memset(&info, 0, sizeof(info));
        info.sdReady = static_cast<uint8_t>(state);
        ASSERT_TRUE(main->Send(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_APPUPDATE, &info, sizeof(info)));
        Settle();
    }
};

TEST_F(SettingQuestions, LeavingTheRecordPageAsksForTheRecordingTypeThatChanged)
{
    // The first two tiles are the ones changed by the cases. The third is tapped only as another
    // way to leave the record page.
    const std::pair<int, int> kDrive = Tile(0, 0), kPark = Tile(1, 0), kSense = Tile(2, 0);
    // One tap moves the park tile on: motion, time-lapse, low power, then motion again. Store 44
    // holds time-lapse and store 55 low power, so with {44, 1} stored one tap gives low power and
    // asks 938, and two give motion and ask 920. The tile pictures 600, 601 and 602 stand for the
    // three in the same order.
    struct Case {
        const char* name;
        Stores stored;        // 46 drive type, 44 park type, 55 low power
        int driveSteps, parkSteps;
        std::pair<int, int> leave;
        int question;         // its picture, 0: none asked
        Answer answer;
        Stores after;         // stored once the answer is handled
        int parkPicture;      // the park-type tile when the page is shown again, 0: not shown
    } cases[] = {
        {"drive to time-lapse, yes", {{46, 0}, {44, 0}, {55, 0}}, 1, 0, {kLiveX, kLiveY}, 918, YES,
         {{46, 1}, {44, 0}, {55, 0}}, 0},
        {"drive to time-lapse, no", {{46, 0}, {44, 0}, {55, 0}}, 1, 0, {kBackX, kBackY}, 918, NO,
         {{46, 0}}, 600},
        {"drive back to normal, time-out", {{46, 1}, {44, 0}, {55, 0}}, 1, 0, kSense, 917, TIMEOUT, {{46, 1}}, 600},
        {"motion to time-lapse, no", {{46, 0}, {44, 0}, {55, 0}}, 0, 1, {kBackX, kBackY}, 919, NO,
         {{44, 0}, {55, 0}}, 600},
        {"time-lapse to motion, yes", {{46, 0}, {44, 1}, {55, 0}}, 0, 2, {kBackX, kBackY}, 920, YES,
         {{44, 0}, {55, 0}}, 0},
        {"low power to time-lapse, no", {{46, 0}, {44, 0}, {55, 1}}, 0, 2, {kBackX, kBackY}, 919, NO,
         {{44, 0}, {55, 1}}, 602},
        {"low power to time-lapse, time-out", {{46, 0}, {44, 0}, {55, 1}}, 0, 2, {kLiveX, kLiveY}, 919, TIMEOUT,
         {{44, 0}, {55, 1}}, 602},
        {"low power to motion", {{46, 0}, {44, 0}, {55, 1}}, 0, 1, {kBackX, kBackY}, 920, YES,
         {{44, 0}, {55, 0}}, 0},
        {"motion to low power, yes", {{46, 0}, {44, 0}, {55, 0}}, 0, 2, {kLiveX, kLiveY}, 938, YES,
         {{44, 0}, {55, 1}}, 0},
        {"motion to low power, no", {{46, 0}, {44, 0}, {55, 0}}, 0, 2, kSense, 938, NO, {{55, 0}}, 600},
        {"motion to low power, time-out", {{46, 0}, {44, 1}, {55, 0}}, 0, 1, kSense, 938, TIMEOUT, {{55, 0}}, 601},
        {"nothing changed", {{46, 1}, {44, 1}, {55, 0}}, 0, 0, {kBackX, kBackY}, 0, NO, {{46, 1}, {44, 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fake kdmain, so the requests of the case before have to go, or the
        // counts below would include them.
        ClearRequests();
        // The values are stored before the page is entered, as the question depends on how the
        // tiles differ from what is stored.
        Store(c.stored);
        Enter();
        Tap(Tile(0, 1));
        for (int i = 0; i < c.driveSteps; i++) Tap(kDrive);
        for (int i = 0; i < c.parkSteps; i++) Tap(kPark);
        Tap(c.leave);
        if (c.question == 0) {
            EXPECT_STREQ(WindowName(), "Setting Main") << "no question";
        } else {
            // The picture drawn at this place tells which question is shown. The test stops here
            // if it is the wrong one, since the answer taps would then hit something else.
            ASSERT_EQ(Mark(58, 53), c.question);
            Shot(Question(c.question).c_str());
            EXPECT_EQ(Screen()->GetPageState(), SETTING_PAGE_CONFIRM);
            Reply(c.answer);
            if (c.answer == YES) {
                EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_SD_FORMAT), 0) << "card state 0: the first card";
                EXPECT_EQ(Mark(58, 53), 877) << "the restart notice stays";
                EXPECT_EQ(Screen()->GetPageState(), SETTING_PAGE_FORMAT_WAIT);
            } else {
                EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_SD_FORMAT), 0u);
                EXPECT_STREQ(WindowName(), "") << "back on the record page";
            }
        }
        // After NO or the time-out the tile has to show the stored type again, not only the store
        // has to be unchanged.
        if (c.parkPicture != 0) {
            EXPECT_EQ(Mark(368, 0), c.parkPicture);
        }
        for (const auto& s : c.after) EXPECT_EQ(Stored(s.first), s.second) << "store " << s.first;
        // A case that stayed on the page walks back to the main page and out of it, so the next
        // one enters afresh. After a YES the screen waits for the format and takes no such taps.
        if (Screen()->IsExited() == 0 && Screen()->GetPageState() != SETTING_PAGE_FORMAT_WAIT) {
            Tap(kBackX, kBackY);
            if (Screen()->GetPageState() == SETTING_PAGE_MAIN) Tap(kBackX, kBackY);
        }
    }
}

TEST_F(SettingQuestions, TheRecordingTypeFormatsTheCardsTheCardStateNames)
{
    // States 0 and 1 lead to a request for card 0, states 2 and 3 to one for card 2, which stands
    // for both cards.
    const struct {
        int state, card;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ClearRequests();
        // The drive type is set back to 0 in each round. Otherwise the YES of the round before
        // would have left it at 1, and the question would be a different one.
        Store({{46, 0}, {44, 0}, {55, 0}});
        CardState(c.state);
        Enter();
        Tap(Tile(0, 1));
        Tap(Tile(0, 0));
        Tap(kLiveX, kLiveY);
        Tap(kYesX, kAnswerY);
        EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_SD_FORMAT), c.card);
        EXPECT_EQ(Screen()->GetCardIndex(), c.card);
    }
}

TEST_F(SettingQuestions, TheMemoryPageFormatsTheCardOnlyOnYes)
{
    Store({{STORE_MEMORY_ASSIGN, 0}});
    Enter();
    Tap(Tile(2, 0));
    Tap(Tile(2, 1));   // FORMAT
    ASSERT_EQ(Mark(58, 53), 887);
    Shot(Question(887).c_str());
    EXPECT_EQ(Screen()->GetPopupKind(), SETTING_POPUP_FORMAT);
    Tap(kNoX, kAnswerY);
    EXPECT_STREQ(WindowName(), "Memory");
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_SD_FORMAT), 0u);

    Tap(Tile(2, 1));
    Tick(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
    EXPECT_STREQ(WindowName(), "Memory") << "the time-out answers NO";
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_SD_FORMAT), 0u);

    // Cleared right before the YES run, because the exact list of requests is compared further
    // down.
    ClearRequests();
    Tap(Tile(2, 1));
    Tap(kYesX, kAnswerY);
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_SD_FORMAT), 2) << "both cards";
    EXPECT_EQ(Mark(58, 53), 877) << "the format notice, then the restart notice";
    // The timer has to be stopped by the answer, or it would still fire while the format is under
    // way.
    EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT), 0);
    // The card is formatted for the stored settings: saved before the request.
    std::vector<int> ids = Requests();
    ASSERT_EQ(ids.size(), 2u);
    // The order matters: kdmain is told to load the new settings before it is asked to format.
    EXPECT_EQ(ids[0], IPC_MSG_ID_KDMAIN_LOADSETTING);
    EXPECT_EQ(ids[1], IPC_MSG_ID_KDMAIN_SD_FORMAT);
}

TEST_F(SettingQuestions, ChangingTheMemoryAssignmentAsksOnLeavingAndFormatsOnYes)
{
    Store({{STORE_MEMORY_ASSIGN, 0}});
    Enter();
    Tap(Tile(2, 0));
    Tap(Tile(0, 1));   // drive first -> event first
    EXPECT_EQ(Mark(152, 240), 544);
    EXPECT_EQ(Mark(152, 0), 552) << "the share picture follows";
    // Each undo puts the tile back to the stored value, so the pass ends by changing it again. The
    // next pass needs that change to get its question, and the last one leaves it for the YES
    // below.
    for (Answer answer : {NO, TIMEOUT}) {
        Tap(kLiveX, kLiveY);
        ASSERT_EQ(Mark(58, 53), 878);
        Shot(Question(878).c_str());
        Reply(answer);
        EXPECT_STREQ(WindowName(), "Memory");
        EXPECT_EQ(Mark(152, 240), 543) << "back to the stored assignment";
        EXPECT_EQ(Stored(STORE_MEMORY_ASSIGN), 0);
        Tap(Tile(0, 1));
    }
    Tap(kBackX, kBackY);
    ASSERT_EQ(Mark(58, 53), 878);
    Tap(kYesX, kAnswerY);
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_SD_FORMAT), 2);
    EXPECT_EQ(Stored(STORE_MEMORY_ASSIGN), 1);
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_EXIT_SETTING), 0u) << "never back to the live view by itself";
}

TEST_F(SettingQuestions, AnUnchangedMemoryPageLeavesWithoutAQuestion)
{
    // Both ways out are tried without a change: back to the main page first, then straight to the
    // live view.
    Enter();
    Tap(Tile(2, 0));
    Tap(kBackX, kBackY);
    EXPECT_STREQ(WindowName(), "Setting Main");
    Tap(Tile(2, 0));
    Tap(kLiveX, kLiveY);
    EXPECT_TRUE(LeftForLive());
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_GUI_EFFECT_SOUND), 0u) << "no question, no save-wait notice";
}

// Factory reset: every value back to its default but the network time zone.
TEST_F(SettingQuestions, FactoryResetWithAFormatRestoresEveryDefault)
{
    const int kNetTimeZone = 212;
    int changed = 0;
    for (int id = 0; id < 400; id++) {
        // Flipping the lowest bit always gives a value other than the default. A setting may not
        // take the new value, so only those that really moved are counted, and more than 60 of
        // them are required.
        SaveSettingValue(id, GetSettingDefaultValue(id) ^ 1);
        if (GetSettingValue(id) != GetSettingDefaultValue(id)) changed++;
    }
    // This comes after the loop, which also runs over 212 and would overwrite the value.
    SaveSettingValue(kNetTimeZone, 32400);
    // Saved to the store, so that the reset starts from changed settings there and not only in
    // memory.
    ASSERT_EQ(SettingSave(1), 1);
    ASSERT_GT(changed, 60) << "most settings moved off their defaults";
    Enter();
    Tap(kInfoX, kInfoY);
    Tap(264 + 212, 384 + 33);   // factory reset
    ASSERT_EQ(Mark(58, 53), 884);
    Shot(Question(884).c_str());
    EXPECT_EQ(Screen()->GetPageState(), SETTING_PAGE_SYS_INIT_CONFIRM);
    Tap(kYesX, kAnswerY);
    // The first YES agrees to the reset, the second to the format. The second question comes only
    // because the recording layout changes with the defaults; the next test gets by with one.
    ASSERT_EQ(Mark(58, 53), 886) << "the reset changes the recording layout: format too?";
    Shot(Question(886).c_str());
    Tap(kYesX, kAnswerY);
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_SD_FORMAT), 2);
    // The test waits for this request before it loads the settings again, so that it does not read
    // the store too early. The load then shows what was really saved.
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_LOADSETTING));
    SettingLoad(0);
    for (int id = 0; id < 400; id++) {
        if (id == kNetTimeZone) continue;
        EXPECT_EQ(GetSettingValue(id), GetSettingDefaultValue(id)) << "setting " << id;
    }
    EXPECT_EQ(GetSettingValue(kNetTimeZone), 32400) << "the network time zone is kept";
    EXPECT_EQ(GetSetuphelperCounter(), 0);
}

TEST_F(SettingQuestions, FactoryResetOfAnUnchangedLayoutAsksKdmainAtOnce)
{
    Enter();
    Tap(kInfoX, kInfoY);
    // Cleared once the information page is open, so that the list below holds only what the reset
    // itself sent.
    ClearRequests();
    Tap(264 + 212, 384 + 33);
    Tap(kYesX, kAnswerY);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_SETTING_INIT));
    // The whole list is compared: the reset is left to kdmain, with no format and no load request
    // beside it.
    EXPECT_EQ(Requests(), std::vector<int>{IPC_MSG_ID_KDMAIN_SETTING_INIT});
    EXPECT_EQ(Mark(58, 53), 877);
    EXPECT_EQ(Screen()->GetPageState(), SETTING_PAGE_SYS_INIT_WAIT);
}

TEST_F(SettingQuestions, FactoryResetNoAndTheTimeOutsGoBackToTheInformationPage)
{
    // A value off its default that matters to the recording layout, so that a YES to the first
    // question leads to the second. It also shows at the end that nothing was reset.
    Store({{STORE_VIDEO_QUALITY, 1}});
    Enter();
    Tap(kInfoX, kInfoY);
    struct Case {
        Answer first, second;   // the second only when the first is YES
    } cases[] = {{NO, NO}, {TIMEOUT, NO}, {YES, NO}, {YES, TIMEOUT}};
    // The page is not entered again between the cases. Each has to end on the information page, or
    // the tap that opens the next question would miss.
    for (const Case& c : cases) {
        Tap(264 + 212, 384 + 33);
        Reply(c.first);
        if (c.first == YES) Reply(c.second);
        EXPECT_STREQ(WindowName(), "Sys Info");
        EXPECT_EQ(Screen()->GetPageState(), SETTING_PAGE_SYS_INFO);
    }
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_SETTING_INIT), 0u);
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_SD_FORMAT), 0u);
    EXPECT_EQ(Stored(STORE_VIDEO_QUALITY), 1);
}

}  // namespace
