// Voice announcements: the prompt table and the calls that decide whether a
// prompt may sound and hand it to the prompt player.
#pragma once

#define APP_WAV_COUNT 283

// The prompt's board path; null for an index outside the table.
const char* GetWavPathByIndex(int index);
// 1 for an index of the table.
int AppWavIndexValid(int index);

int AppPlayWavRequest(int id0, int id1, int id2, int volume, int priority);
int AppPlayWav(int index, int priority);
int AppPlayWavs(int id0, int id1, int id2, int priority);
int AppPlayWavVolume(int index, int volume, int priority);
int AppPlayBusy();
int AppPlayStopWait(int mute);
int AppPowerOffPlayStopWait(int mute);
int AppPlayStopNoWait(int mute);
// Removes one queued prompt, or every queued copy of it.
int AppDeleteWav(int index);
int AppDeleteAllWav(int index);
