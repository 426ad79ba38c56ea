#include "app_sound.h"

#include "app.h"

// Prompts come with the announcement module; until then they are logged.
int AppPlayWav(int index, int option)
{
    AppDebug(0, "AppPlayWav(%d, %d)\n", index, option);
    return 1;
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

int AppPlayStopNoWait(int mute)
{
    AppDebug(0, "AppPlayStopNoWait - Mute:%d\n", mute);
    return 1;
}
