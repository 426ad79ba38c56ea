// The codec's simple mixer as the mixer functions reach it: the steps of
// alsa-lib's simple-mixer interface. On the board they are alsa-lib's calls on
// the card "default"; on a PC they reach the mixer model of the board folder
// ("sim/mixer.conf", docs/board.md), which keeps the controls' values and can
// be told that a control is missing or that a write fails.
#pragma once

typedef struct HW_MIXER HW_MIXER;          // an open mixer
typedef struct HW_MIXER_ELEM HW_MIXER_ELEM;   // one simple element of it

typedef struct {
    // Each returns 0 on success and a negative error code otherwise.
    int (*open)(HW_MIXER** mixer);
    int (*attach)(HW_MIXER* mixer, const char* card);
    int (*selemRegister)(HW_MIXER* mixer);
    int (*load)(HW_MIXER* mixer);
    void (*close)(HW_MIXER* mixer);
    // The element of that name and index, or null.
    HW_MIXER_ELEM* (*find)(HW_MIXER* mixer, const char* name, unsigned index);
    int (*playbackVolumeRange)(HW_MIXER_ELEM* elem, long* min, long* max);
    int (*setPlaybackVolumeAll)(HW_MIXER_ELEM* elem, long value);
    int (*setPlaybackSwitchAll)(HW_MIXER_ELEM* elem, int on);
    int (*setCaptureVolumeAll)(HW_MIXER_ELEM* elem, long value);
} HW_MIXER_TRANSPORT;

// alsa-lib's simple mixer on the board, the model on a PC.
const HW_MIXER_TRANSPORT* HwMixerBoardTransport();
// alsa-lib's simple mixer, whatever the build (a PC with a sound card).
const HW_MIXER_TRANSPORT* HwMixerAlsaTransport();
