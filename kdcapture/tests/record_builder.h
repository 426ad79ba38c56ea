// The record kdmain sends with a start, for the recorder's tests and
// benchmarks.
#pragma once

#include <cstring>

#include "kdcapture_info.h"

namespace recordtest {

// Builds a complete start record that a test adjusts through a handful of options. Record() zeroes
// the whole KDCAPTURE_INFO, fills in cameras, rates, sizes, durations and windows, and returns it
// by value, so callers share no state. The options are copied without a range check, and those
// that go into narrow fields are cast.
struct RecordOptions {
    int mode = 0;              // 0 drive, 1 park
    int rearCount = 1;
    int timelapsePark = 0;     // 1: time-lapse parking
    uint32_t parkTimelapseSeconds = 3;
    uint32_t driveMs = 5000;   // drive file duration
    uint32_t eventPreMs = 2000;
    uint32_t eventMs = 3000;
    int motionThreshold = 6;
    int stillImages = 0;       // event still images on
    int returnMute = 0;
};

// The record kdmain sends with a start: small pictures so that the cameras
// keep up on any machine, every duration in milliseconds.
inline KDCAPTURE_INFO Record(const RecordOptions& o = RecordOptions())
{
    KDCAPTURE_INFO r;
    // Whatever is not set below stays 0, which is what lets the code further down fill only entry
    // 0 of the size and ratio arrays.
    memset(&r, 0, sizeof(r));
    r.recordMode = static_cast<uint32_t>(o.mode);
    r.recordStatus = -1;
    r.rearTotal = static_cast<uint8_t>(o.rearCount);
    // With rearCount 2 the first two slots get connect 1, index 1 and 2, and resolution 0; a slot
    // after them gets 0, 0 and -1. Used slots count from 1, so index 0 marks an empty one.
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) {
        r.rearConnect[k] = k < o.rearCount ? 1 : 0;
        r.rearIndex[k] = static_cast<uint8_t>(k < o.rearCount ? k + 1 : 0);
        r.rearResolution[k] = k < o.rearCount ? 0 : -1;
    }
    r.timelapse.timelapsePark = static_cast<uint8_t>(o.timelapsePark);
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        r.timelapse.timelapseDriveCapFPS[ch] = 15;
        r.timelapse.timelapseParkCapFPS[ch] = 15;
        r.timelapse.timelapseDriveEncFPS[ch] = 15;
        r.timelapse.timelapseParkEncFPS[ch] = 15;
        r.timelapse.timelapseDrivePlayFPS[ch] = 15;
        r.timelapse.timelapseParkPlayFPS[ch] = 15;
        r.fps.driveCapFPS[ch] = 15;
        r.fps.parkCapFPS[ch] = 15;
        r.fps.driveEncFPS[ch] = 15;
        r.fps.parkEncFPS[ch] = 15;
        r.resolution.captureWidth[ch] = 320;
        r.resolution.captureHeight[ch] = 240;
        r.resolution.driveEncWidth[ch] = 320;
        r.resolution.driveEncHeight[ch] = 240;
        r.resolution.parkEncWidth[ch] = 320;
        r.resolution.parkEncHeight[ch] = 240;
    }
    r.timelapse.timelapseParkDuration = o.parkTimelapseSeconds;
    r.motion.frontMotionSense = 1;
    r.motion.frontMotionParam[0] = static_cast<uint32_t>(o.motionThreshold);
    r.motion.frontMotionParam[1] = 10;
    r.bitrate.driveFrontBitrate = 600000;
    r.bitrate.driveRearBitrate = 400000;
    r.bitrate.parkFrontBitrate = 500000;
    r.bitrate.parkRearBitrate = 300000;
    // 32 MiB (32 * 1024 * 1024) for each kind except the jpeg entry, which gets 512 KiB.
    const uint32_t size = 33554432;
    r.fixedSize.fixedDrv[0] = size;
    r.fixedSize.fixedEvt[0] = size;
    r.fixedSize.fixedPark[0] = size;
    r.fixedSize.fixedUser[0] = size;
    r.fixedSize.fixedJpeg[0] = 524288;
    r.fixedSize.fixedParkEvt[0] = size;
    // One pre-time and one duration serve the event, park, user and park event fields alike, 2000
    // and 3000 ms by default.
    VIDEO_DURATION& d = r.duration;
    d.driveDuration = o.driveMs;
    d.eventPreDuration = o.eventPreMs;
    d.eventDuration = o.eventMs;
    d.parkPreDuration = o.eventPreMs;
    d.parkDuration = o.eventMs;
    d.userPreDuration = o.eventPreMs;
    d.userDuration = o.eventMs;
    d.parkEventPreDuration = o.eventPreMs;
    d.parkEventDuration = o.eventMs;
    r.userDataRate = 20;
    r.fixedEnable = 1;
    // The four ratio fields add up to 100 (60 + 10 + 20 + 10), so raising one means lowering
    // another to keep the sum.
    SD_RATIO& s = r.sdRatio[0];
    s.ratioDrive = 60;
    s.ratioPark = 10;
    s.ratioEvent = 20;
    s.numManual = 10;
    s.ratioParkEvent = 10;
    s.numEventJpeg = 10;
    s.infEnable = s.evtEnable = s.parkEnable = s.userEnable = s.parkEvtEnable = 1;
    s.ejpegEnable = static_cast<uint8_t>(o.stillImages);
    r.pip.pipPosition = 1;
    // The values bind to the members in declaration order; reordering the window struct would
    // silently change their meaning.
    r.pip.front = {0, 0, 800, 480, 1, 0, 1, 0, 0};
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) r.pip.rear[k] = {400, 0, 400, 240, 1, 0, 2, 0, 0};
    r.audioEncoder.micVolume = 100;
    r.returnMute = static_cast<uint8_t>(o.returnMute);
    return r;
}

}  // namespace recordtest
