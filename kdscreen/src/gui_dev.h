// Developer aids of kdscreen: the screenshot writer and the image check.
#pragma once

#define GUI_SCREENSHOT_ROOT "/mnt/mmc"
#define GUI_SCREENSHOT_FOLDER "SCREENSHOT"

// Saves the frame buffer as a 24-bit BMP in the card's screenshot folder,
// which must exist; transparent pixels come out magenta.
void SaveSreenToBMPFile();
// Start mode 22: draws every picture of the image table once.
void GuiResourceImgTest();
// Start modes 19 (capture 0) and 20 (capture 1): every popup window in turn,
// with a screenshot of each in capture mode.
void GuiDisplayPopupTest(int capture);
// Start modes 17, 23 and 26: one window left on the screen.
void GuiEventInfoTest();
void GuiKSIntegrityTest();
void GuiSpeedCamTest();
// Start modes 24 and 25 do nothing.
void GuiFBTest();
void GuiOnGpsImgTest();
int GuiPopupStepCount();
