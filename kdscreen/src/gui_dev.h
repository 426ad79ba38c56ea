// Developer aids of kdscreen: the screenshot writer and the image check.
#pragma once

#define GUI_SCREENSHOT_ROOT "/mnt/mmc"
#define GUI_SCREENSHOT_FOLDER "SCREENSHOT"

// Saves the frame buffer as a 24-bit BMP in the card's screenshot folder,
// which must exist; transparent pixels come out magenta.
void SaveSreenToBMPFile();
// Start mode 22: draws every picture of the image table once.
void GuiResourceImgTest();
