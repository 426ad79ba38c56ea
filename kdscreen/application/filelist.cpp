/*
 * Logs the start and end of the catalogue; Init reports success without building anything.
 */
#include "filelist.h"

#include "debug_print.h"

static KD_DEFINE_DEBUG(FileListDebug, "[FileList] ", "BB_DEBUG_FILESCAN")

int FileListInit()
{
    FileListDebug(0, "Init(item size:%d, total:%d)\n", 12, 0);
    return 1;
}

void FileListDeinit()
{
    FileListDebug(0, "Deinit\n");
}
