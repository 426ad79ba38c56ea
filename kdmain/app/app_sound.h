// Voice announcements by prompt index.
#pragma once

int AppPlayWav(int index, int option);
// A sequence of up to three prompts (-1 for none), and a prompt at its own volume.
int AppPlayWavs(int index1, int index2, int index3, int option);
int AppPlayWavVolume(int index, int volume, int option);
// 1 while a prompt is queued or playing.
int AppPlayBusy();
int AppPlayStopWait(int mute);
// Removes one queued prompt, or every queued copy of it.
int AppDeleteWav(int index);
int AppDeleteAllWav(int index);
// Waits for the power-off prompt to end.
int AppPowerOffPlayStopWait(int mute);
