// Voice announcements by prompt index.
#pragma once

int AppPlayWav(int index, int option);
int AppPlayStopWait(int mute);
// Cuts the prompt player off without waiting.
int AppPlayStopNoWait(int mute);
// Removes one queued prompt, or every queued copy of it.
int AppDeleteWav(int index);
int AppDeleteAllWav(int index);
// Waits for the power-off prompt to end.
int AppPowerOffPlayStopWait(int mute);
