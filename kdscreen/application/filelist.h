// The recording-file catalogue. Only its life stands here: the lists, the
// scans and the getters come with the playback screens.
#pragma once

int FileListInit();
void FileListDeinit();
