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
