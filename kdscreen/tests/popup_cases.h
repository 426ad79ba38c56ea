// What each step of the popup walk shows: the pictures whose corner marks
// stand at given points, and the keys a touch at a point reports. Shared by
// the builder tests and the walk's screenshot test.
#pragma once

#include <functional>
#include <vector>

#include "calibration.h"
#include "live_overlay.h"
#include "placeholder_wnd.h"
#include "popup.h"

namespace kdscreen_test {

// The picture `index` (or, with a span, one of the `span` pictures from it on).
struct Mark {
    // The point is the picture's top-left corner in window pixels, read with an exact probe, so a
    // picture drawn one pixel off fails.
    int x, y, index;
    // The default of 1 accepts `index` alone. The upgrade row gives 867 a span of 10, which
    // accepts 867 to 876, the pictures of the digits 0 to 9, where a clock decides which digit is
    // up.
    int span = 1;
};
struct Key {
    // Unlike a mark, this point lies inside the key and not on its corner: (229, 371) touches the
    // key whose picture starts at (58, 315).
    int x, y, id;
};

// One row serves two tests: the builder test makes the window and checks marks and keys, the
// walk's test opens the step's screenshot and checks the marks only.
struct PopupCase {
    // Counted from 1, as the walk's test takes screenshot `step - 1`. Steps may be left out of the
    // table; the walk still has to write a screenshot for them.
    int step;
    // Null where the table has no builder for the step. The builder test skips such a row, so its
    // marks are checked in the screenshot alone. The caller deletes the window it gets.
    std::function<CWindowBase*(void*, void**)> build;   // builds the step's window again
    // An empty list makes no statement about the pictures; it does not mean that the window stays
    // blank.
    std::vector<Mark> marks;
    // An empty list is a statement here: the builder test then touches (400, 371) and expects no
    // id above 0.
    std::vector<Key> keys;
};

// The two keys of a question: NO on the left, YES on the right.
inline std::vector<Key> NoYes(int no, int yes)
{
    // The box runs from x 58 to 742 and the keys meet at 400, so each is 342 wide with its middle
    // at 58 + 171 = 229 and 400 + 171 = 571. The builders take the ids the other way round: step 6
    // passes 400, 401 and expects NoYes(401, 400).
    return {{229, 371, no}, {571, 371, yes}};
}

// Making the table builds no window, since each row holds only a function; a test can go through
// it and delete every window before the next one is made.
inline std::vector<PopupCase> PopupCases()
{
    const std::vector<Mark> popup = {{0, 0, 831}};
    // Both lists come by value, so the shared `popup` list stays as it is and each row gets its
    // own joined copy.
    auto with = [](std::vector<Mark> a, std::vector<Mark> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The corners match the touches of NoYes: the left key's picture starts at 58, the right one's
    // at 400, both at y 315 under the message.
    auto question = [](int message, int left, int right) {
        return std::vector<Mark>{{58, 53, message}, {58, 315, left}, {400, 315, right}};
    };
    // Rows are found by their step number, never by their position. In the upgrade row a version
    // digit takes 23 pixels and a dot 9, so 1.0 stands at 472, 495 and 504.
    return {
        {1, [](void* s, void** f) { return GuiComCreateNoSDWnd(s, f, 0, 0, 800, 480); }, {{0, 0, 826}}, {}},
        {2, [](void* s, void** f) { return GuiComCreateSDErrorWnd(s, f, 0, 0, 800, 480); }, {{0, 0, 826}}, {}},
        {3, [](void* s, void** f) { return GuiComCreateSDMountErrorWnd(s, f, 0, 0, 800, 480); }, {{0, 0, 826}}, {}},
        {4, [](void* s, void** f) { return GuiComCreateNotSupportSDErrorWnd(s, f, 0, 0, 800, 480); }, {{0, 0, 826}},
         {}},
        {5, [](void* s, void** f) { return GuiComCreateSDReverseWnd(s, f, 0, 0, 800, 480); }, {}, {}},
        {6, [](void* s, void** f) { return GuiComCreateSDFormatConfirmWnd(s, f, 0, 0, 800, 480, 400, 401); },
         with(popup, question(887, 834, 842)), NoYes(401, 400)},
        {7, [](void* s, void** f) { return GuiComCreateSDFormatWaitWnd(s, f, 0, 0, 800, 480, 1); },
         with(popup, {{58, 53, 877}}), {}},
        {8, [](void* s, void** f) { return GuiComCreateSDSelectWnd(s, f, 0, 0, 800, 480, 406, 407, 408, 409); }, {},
         {}},
        {17, [](void* s, void** f) { return GuiComCreateSettingSystemInitConfirmWnd(s, f, 0, 0, 800, 480); },
         question(884, 834, 842), NoYes(1207, 1206)},
        {18, [](void* s, void** f) { return GuiComCreateSettingSystemInitWaitWnd(s, f, 0, 0, 800, 480); },
         {{58, 53, 877}}, {}},
        {19, [](void* s, void** f) { return GuiComCreateSystemResetWnd(s, f, 0, 0, 800, 480); }, popup, {}},
        {20, [](void* s, void** f) { return GuiComCreateAssignMemoryConfirmWnd(s, f, 0, 0, 800, 480, 856, 857); },
         question(878, 834, 842), NoYes(857, 856)},
        {21, [](void* s, void** f) { return GuiComCreateAssignMemoryResetWnd(s, f, 0, 0, 800, 480); },
         {{58, 53, 877}}, {}},
        {22, [](void* s, void** f) { return GuiComCreateBitrateFormatConfirmWnd(s, f, 0, 0, 800, 480, 0, 547, 548); },
         question(910, 834, 842), NoYes(548, 547)},
        {23, [](void* s, void** f) { return GuiComCreateBitrateFormatWaitWnd(s, f, 0, 0, 800, 480); },
         {{58, 53, 877}}, {}},
        {24, [](void* s, void** f) { return GuiComCreateSystemPowerOffWnd(s, f, 0, 0, 800, 480); }, popup, {}},
        {25, [](void* s, void** f) { return GuiComCreateBatCutSystemPowerOffWnd(s, f, 0, 0, 800, 480); }, popup, {}},
        {26, [](void* s, void** f) { return GuiComCreateTempCutSystemPowerOffWnd(s, f, 0, 0, 800, 480); }, popup,
         {}},
        // Progress 001 on, a percent every 0.38 s from the window's making (a
        // loaded machine may draw it later: up to 099), the current version
        // 1.00.000 and no new version 0.00.000.
        {27, [](void* s, void** f) { return GuiComCreateUpgradeWnd(s, f, 0, 0, 800, 480, 0); },
         with(popup, {{58, 53, 907},
                      {58, 126, 905},
                      {323, 156, 867},
                      {362, 156, 867, 10},
                      {401, 156, 867, 10},
                      {472, 235, 857},
                      {495, 235, 866},
                      {504, 235, 856},
                      {472, 289, 856}}),
         {}},
        {28, [](void* s, void** f) { return GuiComCreateUpgradeCompleteWnd(s, f, 0, 0, 800, 480, 0); },
         {{323, 156, 868}, {362, 156, 867}, {401, 156, 867}}, {}},
        {29, [](void* s, void** f) { return GuiComCreateSystemPowerOnWnd(s, f, 0, 0, 800, 480, 0); }, {{0, 0, 1110}},
         {}},
        {30, [](void* s, void** f) { return GuiComCreateRecordingStopWnd(s, f, 0, 0, 800, 480); },
         with(popup, {{58, 53, 911}}), {}},
        {31, [](void* s, void** f) { return GuiComCreateRecordingStartWnd(s, f, 0, 0, 800, 480); },
         with(popup, {{58, 53, 913}}), {}},
        {32, [](void* s, void** f) { return GuiComCreatePrepareWaitWnd(s, f, 0, 0, 800, 480); },
         with(popup, {{58, 53, 912}}), {}},
        {35, [](void* s, void** f) { return GuiComLiveEventInfo(s, f, 1234, 4567, nullptr, nullptr); },
         {{0, 0, 966}}, {{57, 296, 424}}},
        {38, [](void* s, void** f) { return GuiComCreateFrontInPopupWnd(s, f, 0, 0, 800, 480, 0); },
         with(popup, {{58, 53, 877}}), {}},
        {39, [](void* s, void** f) { return GuiComCreateFrontOutPopupWnd(s, f, 0, 0, 800, 480, 0); },
         with(popup, {{58, 53, 877}}), {}},
        {40, [](void* s, void** f) { return GuiComCreateRearInPopupWnd(s, f, 0, 0, 800, 480, 0); },
         with(popup, {{58, 53, 877}}), {}},
        {41, [](void* s, void** f) { return GuiComCreateRearOutPopupWnd(s, f, 0, 0, 800, 480, 0); }, {{0, 0, 880}},
         {}},
        {45, nullptr, {{0, 0, 0}}, {}},
        {46, nullptr, {{0, 0, 0}, {34, 34, 1}}, {}},
        {47, nullptr, {{34, 34, 2}}, {}},
        {52, nullptr, {{58, 53, 909}}, {}},
        {53, [](void* s, void** f) { return GuiComCreateSpeedCamUpdateCompletePopupWnd(s, f, 0, 0, 800, 480); },
         with(popup, {{58, 53, 926}}), {}},
        {54, [](void* s, void** f) { return GuiComCreateDriveToParkPopupWnd(s, f, 0, 0, 800, 480); },
         {{0, 0, 1032}, {60, 40, 1044}, {0, 356, 1042}}, {}},
        {58, nullptr, {{140, 150, 916}}, {}},
        {63, nullptr, {{140, 150, 916}}, {}},
    };
}

}  // namespace kdscreen_test
