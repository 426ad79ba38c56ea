/*
 * Turns prompt numbers into queued announcements. A table built from app_wav_table.def gives each
 * index its file path, and the play calls all funnel into AppPlayWavRequest, which refuses during
 * a quick power-off, checks the indexes and, once the settings are loaded, wants both the speaker
 * volume and the voice setting above zero. Code that touches audioDrv or speakerDrv does so
 * between DeviceDrvUseBegin and DeviceDrvUseEnd, so an early return added inside such a stretch
 * has to end the use first.
 */
#include "app_sound.h"

#include "app.h"
#include "audio.h"
#include "device_manager.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "speaker.h"

#define APP_RES "/mnt/blackbox/res/lumo_kp2210_zr_800x480/"
#define APP_WAV_FOLDER_WAV APP_RES "wav/"
#define APP_WAV_FOLDER_SPEEDCAM APP_RES "speedcam/wav/"
#define APP_WAV_FOLDER_PELORA_FEET APP_RES "pelora/wav/feets/"
#define APP_WAV_FOLDER_PELORA_YARD APP_RES "pelora/wav/yards/"
#define APP_WAV_FOLDER_PELORA_METER APP_RES "pelora/wav/meters/"
#define APP_WAV_FOLDER_PELORA APP_RES "pelora/wav/"
#define APP_WAV_FOLDER_UPGRADE "/mnt/blackbox/upgrade/"

#define APP_PROMPT_TOUCH 60

// Tone rows expand to nothing here, so they take no slot. A path row becomes one literal by
// concatenation: folder WAV with name abc gives APP_RES "wav/" "abc" ".wav".
static const char* const appWavTable[APP_WAV_COUNT] = {
#define APP_WAV(index, folder, name) APP_WAV_FOLDER_##folder #name ".wav",
#define APP_WAV_TONE(name)
#include "app_wav_table.def"
#undef APP_WAV
#undef APP_WAV_TONE
};

// The table's rows stand in index order, one per index.
static constexpr int appWavIndexes[] = {
#define APP_WAV(index, folder, name) index,
#define APP_WAV_TONE(name)
#include "app_wav_table.def"
#undef APP_WAV
#undef APP_WAV_TONE
};
static_assert(sizeof(appWavIndexes) / sizeof(appWavIndexes[0]) == APP_WAV_COUNT, "one row per prompt");

// Lets the build stop on a misplaced row: with rows 5 and 6 swapped, i = 5 finds 6 and the result
// is false. GetWavPathByIndex can therefore use the index directly as the array position.
static constexpr bool AppWavTableInOrder()
{
    for (int i = 0; i < APP_WAV_COUNT; i++)
        if (appWavIndexes[i] != i) return false;
    return true;
}
static_assert(AppWavTableInOrder(), "rows in index order");

int AppWavIndexValid(int index)
{
    return index >= 0 && index < APP_WAV_COUNT ? 1 : 0;
}

const char* GetWavPathByIndex(int index)
{
    return AppWavIndexValid(index) ? appWavTable[index] : nullptr;
}

// Indexes arrive from other processes too: one outside the table is refused
// here, before it reaches the queue. -1 stands for "no prompt".
static int AppPlayWavIndexesValid(int id0, int id1, int id2)
{
    int ids[3] = {id0, id1, id2};
    for (int i = 0; i < 3; i++) {
        // Only the second and third places may be empty: (12, -1, -1) passes, while (-1, 12, -1)
        // is refused at i = 0.
        if (ids[i] == -1 && i > 0) continue;
        if (!AppWavIndexValid(ids[i])) {
            AppDebug(-1, "AppPlayWav refused. id:%d is not a prompt (0..%d)\n", ids[i], APP_WAV_COUNT - 1);
            return 0;
        }
    }
    return 1;
}

// Returns 1 only when the prompt was handed to the player's normal or high-priority call; a
// refusal gives 0, and so does the touch sound even when it played.
int AppPlayWavRequest(int id0, int id1, int id2, int volume, int priority)
{
    if (appContext.quickPowerOff) {
        AppDebug(-1, "AppPlayWav Skipped. Set quick power off. id:%d, priority:%d\n", id0, priority);
        return 0;
    }
    if (!AppPlayWavIndexesValid(id0, id1, id2)) return 0;
    WAV_FILE wav = {id0, id1, id2, volume};
    int queued = 0;
    DeviceDrvUseBegin();
    if (audioDrv == nullptr) {
        DeviceDrvUseEnd();
        return 0;
    }
    // The touch sound plays only if nothing else is sounding, so quick taps do not pile up behind
    // each other. It skips the voice setting, and before the settings are loaded it plays even
    // with volume 0.
    if (id0 == APP_PROMPT_TOUCH) {
        if ((IsSystemSettingLoad() == 0 || volume > 0) && !audioDrv->Busy() && audioDrv->PlayStatus() == 0)
            audioDrv->Play(wav);
        DeviceDrvUseEnd();
        return 0;
    }
    // Until the settings are loaded their values are not consulted, so a prompt early in the start
    // is let through.
    int loaded = IsSystemSettingLoad();
    if (loaded) {
        int speakerVolume = GetSpeakerVolumeValue();
        int ment = GetVoiceMentValue();
        if (!(speakerVolume > 0 && ment > 0)) {
            DeviceDrvUseEnd();
            AppDebug(-1, "AppPlayWav(id:%d, volume:%d) load:%d, ment:%d, s-volume:%d\n", id0, volume, loaded, ment,
                     speakerVolume);
            return 0;
        }
    }
    if (priority > 0) {
        audioDrv->HighPriorityPlay(wav);
    } else {
        audioDrv->Play(wav);
    }
    queued = 1;
    DeviceDrvUseEnd();
    return queued;
}

// A missing speaker driver reads as volume 0, which makes AppPlayWav and AppPlayWavs give up. The
// use ends before the request begins its own, so the two do not nest.
static int AppSpeakerVolume()
{
    DeviceDrvUseBegin();
    int volume = speakerDrv != nullptr ? speakerDrv->GetVolume() : 0;
    DeviceDrvUseEnd();
    return volume;
}

int AppPlayWav(int index, int priority)
{
    AppDebug(0, "AppPlayWav(%d, %d)\n", index, priority);
    int volume = AppSpeakerVolume();
    if (volume == 0) return 0;
    return AppPlayWavRequest(index, -1, -1, volume, priority);
}

int AppPlayWavs(int id0, int id1, int id2, int priority)
{
    AppDebug(0, "AppPlayWavs(%d, %d, %d, %d)\n", id0, id1, id2, priority);
    int volume = AppSpeakerVolume();
    if (volume == 0) return 0;
    return AppPlayWavRequest(id0, id1, id2, volume, priority);
}

int AppPlayWavVolume(int index, int volume, int priority)
{
    AppDebug(0, "AppPlayWavVolume(%d, %d, %d)\n", index, volume, priority);
    if (volume == 0) return 0;
    return AppPlayWavRequest(index, -1, -1, volume, priority);
}

int AppPlayBusy()
{
    DeviceDrvUseBegin();
    // A prompt counts as sounding while either the driver is busy or its play status is not 0;
    // without an audio driver the answer is 0.
    int busy = audioDrv != nullptr && (audioDrv->Busy() || audioDrv->PlayStatus() != 0) ? 1 : 0;
    DeviceDrvUseEnd();
    return busy;
}

// The three stop calls differ only in the CAudio method passed as `finish`. Muting comes after it,
// so a waiting variant is not silenced before its wait returns. The result is 1 even with no
// driver present.
static int AppPlayStop(const char* name, int mute, int (CAudio::*finish)())
{
    AppDebug(0, "%s - Mute:%d\n", name, mute);
    DeviceDrvUseBegin();
    if (audioDrv != nullptr) (audioDrv->*finish)();
    if (mute && speakerDrv != nullptr) speakerDrv->Mute();
    DeviceDrvUseEnd();
    return 1;
}

int AppPlayStopWait(int mute)
{
    return AppPlayStop("AppPlayStopWait", mute, &CAudio::WaitEnd);
}

int AppPowerOffPlayStopWait(int mute)
{
    return AppPlayStop("AppPowerOffPlayStopWait", mute, &CAudio::WaitPowerOffEnd);
}

int AppPlayStopNoWait(int mute)
{
    return AppPlayStop("AppPlayStopNoWait", mute, &CAudio::Stop);
}

static int AppDeleteQueued(int index, int all)
{
    if (!AppWavIndexValid(index)) {
        AppDebug(-1, "AppDeleteWav refused. id:%d is not a prompt\n", index);
        return -1;
    }
    DeviceDrvUseBegin();
    WAV_FILE wav = {index, -1, -1, 0};
    // -1 also stands for a missing audio driver, so a caller cannot tell that from a refused
    // index.
    int result = audioDrv == nullptr ? -1 : all ? audioDrv->DeleteAll(wav) : audioDrv->Delete(wav);
    DeviceDrvUseEnd();
    return result;
}

int AppDeleteWav(int index)
{
    return AppDeleteQueued(index, 0);
}

int AppDeleteAllWav(int index)
{
    return AppDeleteQueued(index, 1);
}
