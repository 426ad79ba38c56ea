// The passcode pages shared by the live and the settings screens: the entry
// state, the keypad "Secret" with its draw callbacks, and the message popup.
#pragma once

#include "window_base.h"

// Entry state ids: the code to compare with, the code typed so far and the
// number of digits typed (0 to 4).
#define SECRET_MODE_REFERENCE 1499
#define SECRET_MODE_TYPED 1500
#define SECRET_MODE_COUNT 1501

// Keypad ids: CLEAR, the digits 0 to 9 (digit = id - 1503), OK, CANCEL and a
// backspace that no key yields.
#define SETTING_SECRET_CLEAR 1502
#define SETTING_SECRET_NUM_0 1503
#define SETTING_SECRET_NUM_9 1512
#define SETTING_SECRET_OK 1513
#define SETTING_SECRET_CANCEL 1514
#define SETTING_SECRET_BACKSPACE 1515

// Other ids are ignored, and read as 0.
void SetSecretMode(int id, int value);
int GetSecretMode(int id);

// mode 0 the settings screen's box (115, 27, 570, 426), 1 over the live view,
// 2 over the screen saver.
CWindowBase* GuiComCreateSecretModeWnd(void* surface, void** fonts, int mode);
// A key of the keypad window: a digit is added (up to four) and the typed
// code redrawn; SECRET_MODE_REFERENCE redraws the code, the id before it the
// whole keypad; then the OK key follows. Other ids change nothing.
void GuiComSecretModeKey(CWindowBase* window, int id);
// Draws message 0 to 7 in the same modes, pushes it and deletes the window;
// the picture stays until something draws over it.
CWindowBase* GuiComCreateSecretModePopupWnd(void* surface, void** fonts, int mode, int message);

int GuiComDirectRotateDraw(void* surface, void** fonts, void* record, int state, int flush);
int GuiComSecretModeOKBtnDirectRotateDraw(void* surface, void** fonts, void* record, int state, int flush);
int GuiComSecretModeUpdate(void* surface, void** fonts, void* record, int state, int flush);
