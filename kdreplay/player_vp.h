// The player's video layer over the media framework's player interface: the
// framework handle, the hand-over of the files, the layout table that places
// the streams on the 800 x 480 display, and the play operations.
#pragma once

#include "kdreplay_info.h"

#define PLAYER_VP_DISPLAY_WIDTH 800
#define PLAYER_VP_DISPLAY_HEIGHT 480
#define PLAYER_VP_INSET_X 400
#define PLAYER_VP_INSET_WIDTH 400
#define PLAYER_VP_INSET_HEIGHT 240
#define PLAYER_VP_ROTATE 270
#define PLAYER_VP_THUMB_SIZE 184
#define PLAYER_VP_WINDOWS 4

typedef struct {
    int x;
    int y;
    int width;
    int height;
    int show;
    int layer;   // higher is drawn above lower
} VIDEO_WINDOW;

typedef struct {
    VIDEO_WINDOW window[PLAYER_VP_WINDOWS];   // one per stream, in stream order
} VIDEO_SETTING;

int PLAYER_VP_Init();
void PLAYER_VP_DeInit();
int PLAYER_VP_SetParam(const char* path0, const char* path1, const char* path2, const char* path3, int count, int mode);
int PLAYER_VP_SetDisplay(int count, int pipType);
int PLAYER_VP_Play(int count, int pipType, int display);
int PLAYER_VP_Stop();
int PLAYER_VP_Reset();
int PLAYER_VP_Pause();
int PLAYER_VP_Resume();
int PLAYER_VP_Seek(int ms);
int PLAYER_VP_FF(int type, int ms, int sync);
int PLAYER_VP_Rewind(int type, int ms, int sync);
// 1 and the duration on success.
int PLAYER_VP_GetLen(int* ms);
// 0 and the position on success.
int PLAYER_VP_GetPos(int* ms);
int PLAYER_VP_Zoom(const KDREPLAY_ZOOM* zoom);
int PLAYER_VP_Capture(const char* path, int quality);
int PLAYER_VP_GetThumbnail(const void* request, int size);
int PLAYER_VP_GetInfo(int count, int* chNum, int width[], int height[], int* totalTime);

// The layout of `count` streams for a layout value.
void GetPlayPipPositionValue(int count, int pipType, VIDEO_SETTING* setting);
// The media framework's events, turned into messages to the player itself.
int PlayerVpCallback(void* user, void* data, int argument, int event);
