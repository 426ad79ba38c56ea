#include "app_sound.h"

#include "app.h"

// Prompts come with the announcement module; until then they are logged.
int AppPlayWav(int index, int option)
{
    AppDebug(0, "AppPlayWav(%d, %d)\n", index, option);
    return 1;
}

int AppPlayWavs(int index1, int index2, int index3, int option)
{
    AppDebug(0, "AppPlayWavs(%d, %d, %d, %d)\n", index1, index2, index3, option);
    return 1;
}

int AppPlayWavVolume(int index, int volume, int option)
{
    if (volume <= 0) return 0;
    AppDebug(0, "AppPlayWavVolume(%d, %d, %d)\n", index, volume, option);
    return 1;
}

int AppPlayBusy()
{
    return 0;
}

int AppPlayStopWait(int mute)
{
    AppDebug(0, "AppPlayStopWait - Mute:%d\n", mute);
    return 1;
}

int AppDeleteWav(int index)
{
    AppDebug(0, "AppDeleteWav(%d)\n", index);
    return 1;
}

int AppDeleteAllWav(int index)
{
    AppDebug(0, "AppDeleteAllWav(%d)\n", index);
    return 1;
}

int AppPowerOffPlayStopWait(int mute)
{
    AppDebug(0, "AppPowerOffPlayStopWait - Mute:%d\n", mute);
    return 1;
}
