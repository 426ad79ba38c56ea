// The codec's simple mixer: one handle, opened on first use and closed by
// any error, and the speaker and microphone levels put on it.
#pragma once

#include "hw_mixer.h"

#define ALSA_MIXER_MIC 0
#define ALSA_MIXER_LINEOUT 2

// 0 ok; 2 open failed; 3 attach failed; 4 element registration failed; 5 load failed.
int SetAlsaMixerOpen();
void SetAlsaMixerClose();
// 0 ok; 6 a control is missing; 7 or 8 a write failed (the mixer is then closed).
int SetAlsaMixerVolume(int type, long value);
// 1 for a type other than the microphone (0) and the line-out (2).
int SetAlsaVolume(int type, long value);

// The mixer every call uses; tests put in one of their own. Null restores the board's.
void SetAlsaMixerTransport(const HW_MIXER_TRANSPORT* transport);
