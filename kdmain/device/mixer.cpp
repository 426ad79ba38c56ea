/*
 * Puts speaker and microphone levels on the codec through a replaceable table of mixer calls. A
 * volume request takes the one lock, opens the device if no handle is held, then runs the
 * microphone or line-out routine. Routines ending in Locked expect the caller to hold that lock.
 * When a control fails they drop the handle, so the next request starts again from open.
 */
#include "mixer.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

#include "debug_print.h"

static pthread_mutex_t mixerLock = PTHREAD_MUTEX_INITIALIZER;
static const HW_MIXER_TRANSPORT* mixer = nullptr;
static HW_MIXER* handle = nullptr;

// Call with mixerLock held, since the first use fills in the board's table.
static const HW_MIXER_TRANSPORT* Mixer()
{
    if (mixer == nullptr) mixer = HwMixerBoardTransport();
    return mixer;
}

// An open handle belongs to the table that made it, so it is closed through the old one before the
// swap. Only the pointer is kept, so the caller's table must outlive its use here.
void SetAlsaMixerTransport(const HW_MIXER_TRANSPORT* transport)
{
    pthread_mutex_lock(&mixerLock);
    if (handle != nullptr) Mixer()->close(handle);
    handle = nullptr;
    mixer = transport;
    pthread_mutex_unlock(&mixerLock);
}

static int MixerOpenLocked()
{
    const HW_MIXER_TRANSPORT* m = Mixer();
    HW_MIXER* opened = nullptr;
    if (m->open(&opened) < 0 || opened == nullptr) return 2;
    int result = 0;
    if (m->attach(opened, "default") < 0) {
        result = 3;
    } else if (m->selemRegister(opened) < 0) {
        result = 4;
    } else if (m->load(opened) < 0) {
        result = 5;
    }
    if (result != 0) {
        m->close(opened);
        return result;
    }
    // Set only after all four steps succeeded, so a non-null handle means a loaded mixer.
    handle = opened;
    return 0;
}

// Error paths call this and not SetAlsaMixerClose, which would lock the non-recursive mutex a
// second time and hang.
static void MixerCloseLocked()
{
    printf("\033[1;37;44m[ALSA] snd_mixer close !!!!\033[1;37;40m\n");
    fflush(stdout);
    if (handle != nullptr) Mixer()->close(handle);
    handle = nullptr;
}

int SetAlsaMixerOpen()
{
    pthread_mutex_lock(&mixerLock);
    int result = handle != nullptr ? 0 : MixerOpenLocked();
    pthread_mutex_unlock(&mixerLock);
    return result;
}

void SetAlsaMixerClose()
{
    pthread_mutex_lock(&mixerLock);
    MixerCloseLocked();
    pthread_mutex_unlock(&mixerLock);
}

// The microphone path: the line-in switch and three capture levels, set in
// this order; any non-zero volume sets the same fixed levels.
static int MicrophoneLocked(long value)
{
    const HW_MIXER_TRANSPORT* m = Mixer();
    static const struct {
        const char* name;
        int kind;        // 0 playback switch, 1 capture volume
        long on;
        int pause;       // 10 ms after an "on" write
        int failCode;    // the code of a failed "on" write
    } controls[] = {
        {"LADC input Mixer LINEINL", 0, 1, 0, 7},
        {"ADC volume", 1, 160, 1, 7},
        {"ADC input gain control", 1, 3, 0, 8},
        {"AIF1 ADC timeslot 0 volume", 1, 160, 1, 7},
    };
    for (const auto& c : controls) {
        HW_MIXER_ELEM* elem = m->find(handle, c.name, 0);
        if (elem == nullptr) {
            printf("[ALSA MIC] selem id find failed.........\n");
            MixerCloseLocked();
            return 6;
        }
        // A request of 50 writes 1, 160, 3 and 160; a request of 0 writes four zeros.
        long level = value != 0 ? c.on : 0;
        int written = c.kind == 0 ? m->setPlaybackSwitchAll(elem, level != 0) : m->setCaptureVolumeAll(elem, level);
        if (written < 0) {
            printf("[ALSA MIC] %s set error........\n", c.name);
            MixerCloseLocked();
            return level != 0 ? c.failCode : 7;
        }
        if (level != 0 && c.pause) usleep(10 * 1000);
    }
    return 0;
}

static int LineoutLocked(long value)
{
    const HW_MIXER_TRANSPORT* m = Mixer();
    const char* name = "lineout volume";
    HW_MIXER_ELEM* elem = m->find(handle, name, 0);
    if (elem == nullptr) {
        printf("[ALSA SPK] selem id find failed.........\n");
        MixerCloseLocked();
        return 6;
    }
    long min = 0, max = 0;
    if (m->playbackVolumeRange(elem, &min, &max) < 0) {
        printf("[ALSA SPK] %s set error........\n", name);
        MixerCloseLocked();
        return 7;
    }
    // Multiplied before dividing to keep precision: max 31 and value 50 give 15, while 50 / 100
    // first would give 0. The value is not clamped, so callers pass 0 to 100.
    if (m->setPlaybackVolumeAll(elem, max * value / 100) < 0) {
        printf("[ALSA SPK] %s set error........\n", name);
        MixerCloseLocked();
        return 8;
    }
    return 0;
}

int SetAlsaMixerVolume(int type, long value)
{
    pthread_mutex_lock(&mixerLock);
    int result = handle != nullptr ? 0 : MixerOpenLocked();
    if (result == 0) result = type == ALSA_MIXER_MIC ? MicrophoneLocked(value) : LineoutLocked(value);
    pthread_mutex_unlock(&mixerLock);
    fflush(stdout);
    return result;
}

int SetAlsaVolume(int type, long value)
{
    // Checked here because SetAlsaMixerVolume treats whatever is not the microphone as line-out.
    if (type != ALSA_MIXER_MIC && type != ALSA_MIXER_LINEOUT) return 1;
    return SetAlsaMixerVolume(type, value);
}
