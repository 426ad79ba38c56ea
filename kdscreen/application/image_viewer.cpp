/*
 * Hands the placeholder base the debug name BB_DEBUG_IMAGEVIEWER; all behaviour is inherited.
 */
#include "image_viewer.h"

CImageViewer::CImageViewer(int id, const char* name, void* surface, void** fonts)
    : CPlaceholderApp(id, name, surface, fonts, "BB_DEBUG_IMAGEVIEWER")
{
}
