// Pages that a window lays edge to edge cover the whole screen: drawn over
// whatever the screen showed before, none of it stays visible between or
// around their tiles, rows and tabs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gui_player.h"
#include "gui_resource.h"
#include "kdscreen_test_util.h"
#include "setting_wnd.h"
#include "settings_store.h"

using kdscreen_test::GuiBoard;
using kdscreen_test::Pixel;

namespace {

// A colour no picture is drawn with: what the previous screen left.
const uint32_t kLeftOver = 0xffff00ffu;

class PageCover : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        surface = GuiGetSurface();
        screen = GuiGetOriginSurface();
        fonts = GuiGetFont();
    }

    // Draws the window over a screen full of left-overs; returns how many
    // left-over pixels remain and where the first one is.
    int LeftOvers(CWindowBase* window, std::string* first)
    {
        GuiDrawFillRect(surface, UI_RECT{0, 0, 800, 480}, kLeftOver);
        GuiUpdateRect(surface, UI_RECT{0, 0, 800, 480});
        window->DrawAll(1);
        int count = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++)
                if ((Pixel(screen, x, y) | 0xff000000u) == kLeftOver && count++ == 0)
                    *first = std::to_string(x) + "," + std::to_string(y);
        return count;
    }

    GuiBoard gui;
    SDL_Surface* surface = nullptr;
    SDL_Surface* screen = nullptr;
    void** fonts = nullptr;
};

TEST_F(PageCover, SettingPagesAndThePlayListLeaveNothingOfTheScreenBefore)
{
    // (The park page, whose park-type row is two tiles wide, is reached by no touch.)
    using Build = std::function<CWindowBase*()>;
    const struct {
        const char* page;
        Build build;
    } pages[] = {
        {"main menu", [&] { return GuiComCreateSettingMainWnd(surface, fonts, 0, 0, 800, 480); }},
        {"camera", [&] { return GuiComCreateSettingCameraWnd(surface, fonts, 0, 0, 800, 480, 0); }},
        {"camera, HDR only", [&] { return GuiComCreateSettingCameraSubWnd(surface, fonts, 0, 0, 800, 480); }},
        {"recording", [&] { return GuiComCreateSettingRecordWnd(surface, fonts, 0, 0, 800, 480, 0); }},
        {"impact sensitivity", [&] { return GuiComCreateSettingEventWnd(surface, fonts, 0, 0, 800, 480); }},
        {"memory", [&] { return GuiComCreateSettingMemoryWnd(surface, fonts, 0, 0, 800, 480); }},
        {"system", [&] { return GuiComCreateSettingSystemWnd(surface, fonts, 0, 0, 800, 480); }},
        {"driver assistance", [&] { return GuiComCreateSettingWarningWnd(surface, fonts, 0, 0, 800, 480); }},
        {"warning sounds", [&] { return GuiComCreateSettingWarningSpeakerWnd(surface, fonts, 0, 0, 800, 480); }},
        {"time", [&] { return GuiComCreateSettingTimeWnd(surface, fonts, 0, 0, 800, 480, 0); }},
        {"date", [&] { return GuiComCreateSettingTimeWnd(surface, fonts, 0, 0, 800, 480, 1); }},
        {"play list", [&] { return GuiComCreatePlayListWnd(surface, fonts, 0, 0, 800, 480, 0, 1, 0); }},
    };
    // The parking page's rows also in their dimmed forms (drive-only memory).
    for (int driveOnly = 0; driveOnly < 2; driveOnly++) {
        SaveSettingValue(STORE_MEMORY_ASSIGN, driveOnly ? 3 : 0);
        for (const auto& p : pages) {
            CWindowBase* window = p.build();
            ASSERT_NE(window, nullptr) << p.page;
            std::string first;
            EXPECT_EQ(LeftOvers(window, &first), 0)
                << p.page << (driveOnly ? " (drive only)" : "") << ": the screen before shows at " << first;
            delete window;
        }
    }
}

}  // namespace
