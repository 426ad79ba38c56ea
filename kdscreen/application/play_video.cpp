/*
 * Passes BB_DEBUG_PLAYVIDEO to the base, which supplies all behaviour.
 */
#include "play_video.h"

CPlayVideo::CPlayVideo(int id, const char* name, void* surface, void** fonts)
    : CPlaceholderApp(id, name, surface, fonts, "BB_DEBUG_PLAYVIDEO")
{
}
