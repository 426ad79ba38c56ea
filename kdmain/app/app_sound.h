// Voice announcements by prompt index.
#pragma once

int AppPlayWav(int index, int option);
int AppPlayStopWait(int mute);
