// Media pipeline configuration: the recorder record turned into the media
// framework's channel, display and audio set-up, the per-channel bit rates
// and the frame-buffer facts.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "board_display.h"
#include "qmrbb.h"
#include "record.h"
#include "record_option.h"
#include "record_vvr.h"

// Builds the capture, encoder, preview and audio settings and passes them to the framework with
// QMRBB_SetMedia and QMRBB_SetDisplay. Data moves in two steps: the start arguments and the record
// from GetRecordInfo fill the parameter block behind RECORD_VVR_GetParam, and that block then
// fills the static records kept here. RECORD_VVR_MediaReconfig has to store the bit rates before
// RECORD_VVR_MediaInit copies them into the media record. RECORD_VVR_DisplayReconfig belongs after
// RECORD_VVR_MediaInit, because it takes the channel count and the capture rates from what that
// call left behind. Later bit rate and display changes work on the same static records.
#define RECORD_VVR_FRONT_CAPTURE "/dev/video0"
#define RECORD_VVR_FRONT_DISPLAY "/dev/video1"
#define RECORD_VVR_REAR_CAPTURE "/dev/video2"
#define RECORD_VVR_REAR_DISPLAY "/dev/video3"
#define RECORD_VVR_FRAMEBUFFER_DEVICE "/dev/fb0"
#define RECORD_VVR_OSD_FONT "/mnt/blackbox/res/lumo_kp2210_zr_800x480/font/osd.ttf"
#define RECORD_VVR_AUDIO_DEVICE "default"
// The preview size is the same for front and rear channels and does not follow the capture size.
#define RECORD_VVR_PREVIEW_WIDTH 800
#define RECORD_VVR_PREVIEW_HEIGHT 480
#define RECORD_VVR_CODEC_CLOCK 510
#define RECORD_VVR_DISPLAY_ROTATE 270
// Width assumed for one character when RECORD_VVR_MediaInit centres the overlay line. It depends
// on the font file and on the font size of 20 set there, so a change to either needs a new value
// here.
#define RECORD_VVR_OSD_GLYPH_WIDTH 14
#define RECORD_VVR_OSD_LINE_MAX 256

// Zeroed and refilled by each RECORD_VVR_MediaInit and kept afterwards: RECORD_VVR_SetBitrate
// updates the rates in it, RECORD_VVR_DisplayReconfig reads the capture rates from it, and
// RecordSelectIspData may send it again. A totalvideo of 0 means that no start has filled it yet.
static QMRBB_MEDIA_PARAM recordMediaParam;
// Display entries in the framework's form, as last built by RECORD_VVR_DisplayReconfig. They hold
// the wanted state even while the display is stopped.
static QMRBB_DISPLAY recordDisplay[KDCAPTURE_CHANNEL_MAX];
// The sizes stay 0 until RECORD_VVR_SetFrameBuffer succeeds, so a reader can tell an unread frame
// buffer by its zero width.
static RECORD_VVR_FRAMEBUFFER recordFrameBuffer = {RECORD_VVR_FRAMEBUFFER_DEVICE, 0, 0, 0, 0};

// Hands out the live record, not a copy. A caller's change reaches the framework only with the
// next QMRBB_SetMedia, and the next RECORD_VVR_MediaInit wipes it.
QMRBB_MEDIA_PARAM* RECORD_VVR_GetMediaParam()
{
    return &recordMediaParam;
}

const QMRBB_DISPLAY* RECORD_VVR_GetDisplayEntries()
{
    return recordDisplay;
}

const RECORD_VVR_FRAMEBUFFER* RECORD_VVR_GetFrameBuffer()
{
    return &recordFrameBuffer;
}

// Sets a provisional channel count, the rear cameras plus one for the front: 2 rear cameras give
// 3. RECORD_VVR_MediaInit later replaces it with the number of channels it really filled.
int RECORD_VVR_ChReconfig(const RECORD_REAR_STATUS* rearStatus)
{
    RECORD_VR_PARAM* param = RECORD_VVR_GetParam();
    param->totalvideo = rearStatus->count + 1;
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++)
        RECORD_VVR_Debug(0, "Init Total Channel:%d, rearStatus.rearIndex[%d]:%d,rearResolution[%d]:%d\n",
                         param->totalvideo, k, rearStatus->rearIndex[k], k, rearStatus->rearResolution[k]);
    return 0;
}

// Only stores the rates; nothing is sent to the encoder here. RECORD_VVR_MediaInit picks one of
// the two per channel when it fills the media record, and RECORD_VVR_SetBitrate switches between
// them while running. RECORD_VVR_FillVideo leaves both fields alone, so the values last until the
// next call.
void RECORD_VVR_MediaReconfig(const int driveBitrates[KDCAPTURE_CHANNEL_MAX],
                              const int parkBitrates[KDCAPTURE_CHANNEL_MAX])
{
    RECORD_VR_PARAM* param = RECORD_VVR_GetParam();
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        param->video[ch].driveBitrate = driveBitrates[ch];
        param->video[ch].parkBitrate = parkBitrates[ch];
    }
    RECORD_VVR_Debug(0, "\033[1m\033[31mMedia Reconfig - Bitrate ch0:%d(%d)\n\033[0m", driveBitrates[0],
                     parkBitrates[0]);
    for (int ch = 1; ch < KDCAPTURE_CHANNEL_MAX; ch++)
        RECORD_VVR_Debug(0, "\033[1m\033[31mMedia Reconfig - Bitrate ch%d:%d(%d)\n\033[0m", ch, driveBitrates[ch],
                         parkBitrates[ch]);
}

// The settings of channel `ch` from entry c of the record's per-channel arrays.
static void RECORD_VVR_FillVideo(RECORD_VVR_VIDEO* v, int ch, int c, int recordType, const KDCAPTURE_FPS* fps,
                                 const KDCAPTURE_RESOLUTION* resolution, const KDCAPTURE_TIMELAPSE* timelapse)
{
    // Record type 64 is a live start and 1 is driving. Any other type is handled as parking, and a
    // live start mostly follows the parking branch too.
    int live = recordType == 64;
    int drive = recordType == 1;
    // `ch` and `c` differ when a rear slot is empty. With only rear slot 2 connected, the camera
    // becomes channel 1 but reads entry 3 of the per-channel arrays, since entry 0 belongs to the
    // front.
    v->channel = ch;
    v->width = static_cast<int>(resolution->captureWidth[c]);
    v->height = static_cast<int>(resolution->captureHeight[c]);
    if (drive) {
        v->encWidth = static_cast<int>(resolution->driveEncWidth[c]);
        v->encHeight = static_cast<int>(resolution->driveEncHeight[c]);
    } else if (!live || ch != 0) {
        v->encWidth = static_cast<int>(resolution->parkEncWidth[c]);
        v->encHeight = static_cast<int>(resolution->parkEncHeight[c]);
    } else {
        // A live start leaves the front's encode size to the framework,
        // whatever the recording before it used.
        v->encWidth = 0;
        // The zeros must be written out because the parameter block outlives a recording and would
        // otherwise keep the size of the last one.
        v->encHeight = 0;
    }
    // Time-lapse is decided separately for driving and parking, and both sets of rates are stored
    // whatever the record type. The choice between them is made later, in
    // RECORD_VVR_FillMediaChannel.
    int driveTimelapse = timelapse->timelapseDrive > 0;
    int parkTimelapse = timelapse->timelapsePark > 0;
    v->driveFramerate = driveTimelapse ? timelapse->timelapseDriveCapFPS[c] : fps->driveCapFPS[c];
    v->parkFramerate = parkTimelapse ? timelapse->timelapseParkCapFPS[c] : fps->parkCapFPS[c];
    v->driveEncFramerate = driveTimelapse ? timelapse->timelapseDriveEncFPS[c] : fps->driveEncFPS[c];
    v->parkEncFramerate = parkTimelapse ? timelapse->timelapseParkEncFPS[c] : fps->parkEncFPS[c];
    // A live start takes the parking values.
    int gop = drive ? timelapse->timelapseDriveGOP[c] : timelapse->timelapseParkGOP[c];
    int pcnt = drive ? timelapse->timelapseDrivePCnt[c] : timelapse->timelapseParkPCnt[c];
    // The capture rate of the active mode, which already includes the time-lapse choice above. The
    // GOP rules below compare against it.
    int capture = drive ? v->driveFramerate : v->parkFramerate;
    // A GOP of 0 means "not configured": the capture rate is used instead, so 30 frames per second
    // give a GOP of 30, one second of captured frames, with both time-lapse values off.
    if (gop == 0) {
        v->gop = capture;
        v->pcnt = 0;
        v->timelapseGop = 0;
    } else {
        v->gop = gop;
        v->pcnt = pcnt;
        // The separate time-lapse GOP is passed on only if pcnt is set and the GOP differs from
        // the capture rate. With gop 30, pcnt 1 and a capture rate of 2 it becomes 30; with a
        // capture rate of 30 it stays 0.
        v->timelapseGop = pcnt != 0 && gop != capture ? gop : 0;
    }
    v->userdata = 0;
    // This flag and `raw` below are for the parameter block and its dump.
    // RECORD_VVR_FillMediaChannel does not read them: it takes motion from its own argument and
    // raw from whether the channel is the front.
    v->md = 1;
    v->raw = ch == 0 ? 1 : 0;
    v->rawDebug = 0;
    v->rawFps = 15;
    // The front's raw picture has the preview's 800x480 size; rear channels get 176x144.
    v->rawWidth = ch == 0 ? 800 : 176;
    v->rawHeight = ch == 0 ? 480 : 144;
    v->textoverlay = ch == 0 ? 1 : 0;
    v->jpeg = 0;
    v->eventjpeg = 0;
    v->userjpeg = 0;
    v->jpegText = 0;
    v->wifi = 0;
}

// Sizes (capture, encode), frame rates and encode rates (drive, park), GOP.
static void RECORD_VVR_LogVideo(int k, const RECORD_VVR_VIDEO* v)
{
    if (k == 0)
        RECORD_VVR_Debug(-1, "<< FRONT(%dX%d)(%dX%d) FPS:%d(%d) ENC:%d(%d) GOP:%d P:%d >>\n", v->width, v->height,
                         v->encWidth, v->encHeight, v->driveFramerate, v->parkFramerate, v->driveEncFramerate,
                         v->parkEncFramerate, v->gop, v->pcnt);
    else
        RECORD_VVR_Debug(-1, "<< REAR%d(%dX%d)(%dX%d) FPS:%d(%d) ENC:%d(%d) GOP:%d P:%d >>\n", k, v->width, v->height,
                         v->encWidth, v->encHeight, v->driveFramerate, v->parkFramerate, v->driveEncFramerate,
                         v->parkEncFramerate, v->gop, v->pcnt);
}

static void RECORD_VVR_DumpVideo(const RECORD_VR_PARAM* param)
{
    RECORD_VVR_Debug(3, "recordVRParam.totalvideo        : %d\n", param->totalvideo);
    // Runs over all channel places, not just the connected ones, so places beyond totalvideo show
    // what an earlier start left in them.
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        const RECORD_VVR_VIDEO* v = &param->video[ch];
        // Pairing names with values lets one loop print them all; a new field needs only another
        // row. The table is built again for each channel because its values are read from `v`.
        const struct {
            const char* name;
            int value;
        } fields[] = {{"channel", v->channel},
                      {"devIndex", v->devIndex},
                      {"width", v->width},
                      {"height", v->height},
                      {"encWidth", v->encWidth},
                      {"encHeight", v->encHeight},
                      {"driveBitrate", v->driveBitrate},
                      {"parkBitrate", v->parkBitrate},
                      {"driveFramerate", v->driveFramerate},
                      {"parkFramerate", v->parkFramerate},
                      {"driveEncFramerate", v->driveEncFramerate},
                      {"parkEncFramerate", v->parkEncFramerate},
                      {"gop", v->gop},
                      {"pcnt", v->pcnt},
                      {"timelapseGop", v->timelapseGop},
                      {"md", v->md},
                      {"mdParam1", v->mdParam1},
                      {"mdParam2", v->mdParam2},
                      {"raw", v->raw},
                      {"textoverlay", v->textoverlay},
                      {"jpeg", v->jpeg},
                      {"eventjpeg", v->eventjpeg},
                      {"userjpeg", v->userjpeg},
                      {"wifi", v->wifi}};
        for (const auto& f : fields) RECORD_VVR_Debug(3, "recordVRParam.video[%d].%-14s : %d\n", ch, f.name, f.value);
    }
}

// The media record's part of one channel; `slot` is the rear camera's slot
// (-1 for the front), `rearCount` the connected rear cameras.
static void RECORD_VVR_FillMediaChannel(QMRBB_VIDEO_PARAM* m, const RECORD_VVR_VIDEO* v, int k, int slot,
                                        int rearCount, int recordType, int motionOn)
{
    const KDCAPTURE_INFO* info = GetRecordInfo();
    int front = slot < 0;
    int drive = recordType == 1;
    int live = recordType == 64;
    // The front counts as previewed when its picture-in-picture window has a real size. The
    // window's enable flag plays no part in this.
    int frontPreview = info->pip.front.width > 0 && info->pip.front.height > 0;
    if (front) {
        m->captureDevice = RECORD_VVR_FRONT_CAPTURE;
        m->displayDevice = RECORD_VVR_FRONT_DISPLAY;
    } else {
        // Only rear slot 0 has a capture device of its own; the other slots pass null. The rear
        // display device is used only when the camera in slot 0 is the sole rear camera, so adding
        // a second one takes it away from the first.
        m->captureDevice = slot == 0 ? RECORD_VVR_REAR_CAPTURE : nullptr;
        m->displayDevice = slot == 0 && rearCount == 1 ? RECORD_VVR_REAR_DISPLAY : nullptr;
    }
    m->captureWidth = v->width;
    m->captureHeight = v->height;
    m->encodeWidth = v->encWidth;
    m->encodeHeight = v->encHeight;
    m->previewWidth = RECORD_VVR_PREVIEW_WIDTH;
    m->previewHeight = RECORD_VVR_PREVIEW_HEIGHT;
    m->channel = front ? 0 : k;
    // Driving takes the drive rate, while parking and live take the parking rate. Both must have
    // been stored by RECORD_VVR_MediaReconfig before this runs.
    m->bitrate = drive ? v->driveBitrate : v->parkBitrate;
    m->qpRange[0] = 30;
    m->qpRange[1] = 45;
    m->rcWindow[0] = 3;
    m->rcWindow[1] = 50;
    if (front) {
        m->capencbufs = 6;
        // A previewed front gets one display buffer more, 5 instead of 4.
        m->capdispbufs = frontPreview ? 5 : 4;
    } else {
        // Windows are counted by channel, not by slot: channel 1 uses rear window 0 whichever slot
        // its camera sits in. RECORD_VVR_DisplayReconfig pairs them the same way, and the two must
        // stay in step.
        const PIP_WINDOW* own = &info->pip.rear[k - 1];
        int ownSize = own->width > 0 && own->height > 0;
        // A rear channel without a display device gets a seventh buffer when both its own window
        // and the front's have a size. In the remaining cases it has 6.
        m->capencbufs = ownSize && frontPreview && m->displayDevice == nullptr ? 7 : 6;
        // Display buffers are given only to a rear channel that has a display device, so with two
        // rear cameras each of them gets 0.
        m->capdispbufs = m->displayDevice != nullptr ? 4 : 0;
    }
    // A live start passes 0 as the front's capture rate. RECORD_VVR_DisplayReconfig copies this
    // field, so the front's display entry then carries 0 as well.
    m->captureFramerate = front && live ? 0 : (drive ? v->driveFramerate : v->parkFramerate);
    m->encodeFramerate = drive ? v->driveEncFramerate : v->parkEncFramerate;
    m->gop = v->gop;
    m->timelapseGop = v->timelapseGop;
    // These are four-character codes: exactly four bytes are copied, without a terminating zero,
    // so the fields must not be read as C strings.
    memcpy(m->inputFormat, "NV21", 4);
    memcpy(m->codec, "H264", 4);
    m->streamType = front ? 0 : 2;
    // Chip 2 gets the fixed codec clock and other chips 0. A custom clock set for this channel
    // then overrides either value, but only if it is above 0.
    m->customclk = RecordGetChipID() == 2 ? RECORD_VVR_CODEC_CLOCK : 0;
    if (RecordIsCustomClockSet() && RecordGetCustomCodecCLK(k) > 0) m->customclk = RecordGetCustomCodecCLK(k);
    m->md = motionOn ? 1 : 0;
    m->motionCallback = RECORD_VVR_Motion_Callback;
    m->eventjpeg = static_cast<unsigned char>(v->eventjpeg);
    m->userjpeg = static_cast<unsigned char>(v->userjpeg);
    // Rear channels follow the front's jpeg setting, not their own.
    m->jpeg = static_cast<unsigned char>(front ? v->jpeg : RECORD_VVR_GetParam()->video[0].jpeg);
    m->jpegQuality = front ? 70 : 80;
    m->textoverlay = static_cast<unsigned char>(v->textoverlay);
    // The callback that draws the debug text is installed only in ISP debug mode.
    // RecordSelectIspData installs the same one when that mode is switched on after this record
    // was filled.
    m->textCallback = Record_get_isp_debug_mode() ? RECORD_VVR_TextISPDebugCallBack : nullptr;
    // The status line, the raw frames and the stop-and-go callback belong to the front alone; rear
    // channels pass null for all three.
    m->fontOverlayCallback = front ? RECORD_VVR_FontOverlayCallBack : nullptr;
    m->raw = front ? 1 : 0;
    m->rawCallback = front ? RECORD_VVR_RawCallback : nullptr;
    m->stopngo = front ? 1 : 0;
    m->stopNGoCallback = front ? RECORD_VVR_StopNGoCallback : nullptr;
    m->option960 = 2;
    m->capErrCallback = RECORD_VVR_CapErrCallback;
    if (front) {
        m->ispDebug = Record_get_isp_debug_mode();
        m->option1176 = 1;
        m->wdr = info->frontWdr;
    }
    RECORD_VVR_Debug(-1, "[%d] capencbufs: %d, capdispbufs: %d (dispdev: %s, preview_en: %d)\n", k, m->capencbufs,
                     m->capdispbufs, m->displayDevice != nullptr ? m->displayDevice : "none", frontPreview);
    RECORD_VVR_Debug(-1, "recordMediaParam.vparam[%d].customclk = %d\n", k, m->customclk);
}

int RECORD_VVR_MediaInit(int recordType, const RECORD_REAR_STATUS* rearStatus, const KDCAPTURE_FPS* fps,
                         const KDCAPTURE_RESOLUTION* resolution, const KDCAPTURE_TIMELAPSE* timelapse,
                         const KDCAPTURE_ADAS_PARAM* adasParam, int frontMotionSense,
                         const uint8_t rearMotionSense[KDCAPTURE_REAR_MAX], int adas, int volumeWord)
{
    RECORD_VR_PARAM* param = RECORD_VVR_GetParam();
    const KDCAPTURE_INFO* info = GetRecordInfo();
    RECORD_VVR_Debug(3, "Media Init - Start. fmd:%d, adas:%d, wdr:%d\n", frontMotionSense, adas, info->frontWdr);
    for (int i = 0; i < KDCAPTURE_REAR_MAX; i++)
        RECORD_VVR_Debug(3, "Media Init - Start. rmd%d:%d\n", i, rearMotionSense[i]);

    // Channel 0 is the front camera; then the connected rear cameras in slot order.
    RECORD_VVR_VIDEO* front = &param->video[0];
    // Fills the parameter block completely before the media record is touched, because
    // RECORD_VVR_FillMediaChannel reads its sizes, rates and GOP from there.
    RECORD_VVR_FillVideo(front, 0, 0, recordType, fps, resolution, timelapse);
    front->devIndex = 0;
    front->adas.ldwsLeftAngle = adasParam->ldwsLeftAngle;
    front->adas.ldwsRightAngle = adasParam->ldwsRightAngle;
    front->adas.heightOffset_init = adasParam->heightOffset_init;
    front->adas.vertex_box_vgap = adasParam->vertex_box_vgap;
    front->adas.vertex_box_hgap = adasParam->vertex_box_hgap;
    front->adas.ldwsDebug = adasParam->ldwsDebug;
    front->adas.bonnetY = adasParam->bonnetY;
    front->adas.centerX = adasParam->centerX;
    front->adas.stopngoDebug = adasParam->stopngoDebug;
    RECORD_VVR_LogVideo(0, front);

    // Remembers which slot each rear channel came from, as channels are packed without gaps while
    // devices are chosen by slot. Entry k - 1 belongs to channel k.
    int slots[KDCAPTURE_REAR_MAX] = {-1, -1, -1};
    // The reported count is capped so that the loop cannot fill more rear channels than there are
    // slots.
    int count = rearStatus->count > KDCAPTURE_REAR_MAX ? KDCAPTURE_REAR_MAX : rearStatus->count;
    int k = 1;
    // Stops at the reported count or at the last slot, whichever comes first. With a count of 2
    // and slots 0 and 2 connected, slot 0 becomes channel 1, slot 2 becomes channel 2, and k ends
    // at 3.
    for (int slot = 0; slot < KDCAPTURE_REAR_MAX && k <= count; slot++) {
        if (rearStatus->rearConnect[slot] != 1) continue;
        RECORD_VVR_VIDEO* v = &param->video[k];
        RECORD_VVR_FillVideo(v, k, slot + 1, recordType, fps, resolution, timelapse);
        // Device index 0 is the front's, so rear indexes are moved up by one.
        v->devIndex = rearStatus->rearIndex[slot] + 1;
        // The driver-assistance settings apply to the front only; clearing them here removes
        // values left in this place by an earlier start.
        memset(&v->adas, 0, sizeof(v->adas));
        slots[k - 1] = slot;
        RECORD_VVR_LogVideo(k, v);
        k++;
    }
    // Fewer connected slots than the count: only those that are connected record.
    param->totalvideo = k;
    RECORD_VVR_DumpVideo(param);

    RECORD_VVR_AUDIO* audio = &param->audio;
    audio->stereo = 0;
    audio->bits = 16;
    audio->samplerate = 16000;
    // One word carries two settings: the low byte is the volume and the next byte the second
    // value. 0x0150 gives a volume of 0x50, which is 80, and a second value of 1.
    audio->volume = volumeWord & 0xff;
    audio->bitrate = (volumeWord >> 8) & 0xff;
    RECORD_VVR_Debug(3, "recordVRParam.audio.stereo      : %d\n", audio->stereo);
    RECORD_VVR_Debug(3, "recordVRParam.audio.bits        : %d\n", audio->bits);
    RECORD_VVR_Debug(3, "recordVRParam.audio.samplerate  : %d\n", audio->samplerate);
    RECORD_VVR_Debug(3, "recordVRParam.audio.volume      : %d\n", audio->volume);
    RECORD_VVR_Debug(3, "recordVRParam.audio.bitrate     : %d\n", audio->bitrate);
    RecordUserDataRateSet(20);

    QMRBB_MEDIA_PARAM* m = &recordMediaParam;
    // Clearing first means that channels beyond totalvideo and options not set below are 0 or
    // null, and nothing of an earlier start remains, such as a callback or a rear device.
    memset(m, 0, sizeof(*m));
    m->totalvideo = param->totalvideo;
    m->option4 = 1;
    m->option8 = 1;
    // Slot -1 marks the front. The rear count given here has no effect, since only the rear branch
    // looks at it.
    RECORD_VVR_FillMediaChannel(&m->vparam[0], front, 0, -1, count, recordType, frontMotionSense != 0);
    for (int ch = 1; ch < param->totalvideo; ch++)
        RECORD_VVR_FillMediaChannel(&m->vparam[ch], &param->video[ch], ch, slots[ch - 1], param->totalvideo - 1,
                                    recordType, rearMotionSense[ch - 1] != 0);

    int channels = audio->stereo ? 2 : 1;
    m->audioDevice = RECORD_VVR_AUDIO_DEVICE;
    m->audioPeriod = 2400;
    m->sampleRate = audio->samplerate;
    m->bits = audio->bits;
    m->channels = channels;
    // The rate of uncompressed sound: 1 channel x 16000 samples x 16 bits = 256000 bits per
    // second. The second byte of the volume word does not enter into it.
    m->audioBitrate = channels * audio->samplerate * audio->bits;
    m->audioOption = 1;
    m->audioDumpCallback = RECORD_VVR_AudioDumpCallBack;
    m->option6588[0] = 20;
    m->option6588[1] = 45;

    // The overlay line of this start places the text in the middle.
    char line[RECORD_VVR_OSD_LINE_MAX];
    // This text is made only to measure its length and is not passed on; the framework asks for
    // the current text through the font overlay callback.
    RECORD_OSD_MakeString(line, sizeof(line), 0, 0, info->tempOn, RecordGetOffReason());
    int length = static_cast<int>(strlen(line));
    QMRBB_VIDEO_PARAM* f = &m->vparam[0];
    f->fontPath = RECORD_VVR_OSD_FONT;
    f->fontSize = 20;
    // Half of the width left over beside the text, less a 2 pixel margin. A 1920 wide picture and
    // 80 characters give (1920 - 2 - 1120) / 2 = 399. It is worked out once per start, so the line
    // should keep its length while recording.
    f->textX = (f->captureWidth - 2 - RECORD_VVR_OSD_GLYPH_WIDTH * length) / 2;
    f->textY = 4;
    f->textOn = 1;

    // Sent last, when the channels, audio and overlay are all in place. A failure is logged and
    // returned, but the filled record stays.
    int result = QMRBB_SetMedia(RECORD_VVR_GetHandle(), m);
    if (result != 0) RECORD_VVR_Debug(-1, "QMRBB_SetMedia failed ret(%d)\n", result);
    RECORD_VVR_Debug(0, "Media Init - End\n");
    return result;
}

// Rounds up to a multiple of 16 by integer division: 120 becomes 135 / 16 * 16 = 128, and 128
// stays 128. It is meant for values of 0 or more.
static int RECORD_VVR_Up16(int value)
{
    return (value + 15) / 16 * 16;
}

// Cuts 15 percent from each side, 25 percent from the top and 5 percent from the bottom, each
// margin rounded up to 16. For 800x480 the side margin is 120, rounded to 128, the top likewise
// 128 and the bottom 24, rounded to 32, which leaves 544x320 at 128,128.
void RECORD_VVR_ZoomCrop(int w, int h, int* x, int* y, int* width, int* height)
{
    *x = RECORD_VVR_Up16(15 * w / 100);
    *y = RECORD_VVR_Up16(25 * h / 100);
    *width = w - 2 * *x;
    *height = h - *y - RECORD_VVR_Up16(5 * h / 100);
}

// Copies each window twice: into the parameter block, which also keeps lr and zoom for the log,
// and into the framework's entry, where zoom appears only as a crop rectangle.
int RECORD_VVR_DisplayReconfig()
{
    RECORD_VR_PARAM* param = RECORD_VVR_GetParam();
    const KDCAPTURE_INFO* info = GetRecordInfo();
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        const PIP_WINDOW* w = ch == 0 ? &info->pip.front : &info->pip.rear[ch - 1];
        RECORD_VVR_DISPLAY* d = &param->display[ch];
        d->enable = w->enable;
        d->startx = w->startx;
        d->starty = w->starty;
        d->width = w->width;
        d->height = w->height;
        d->toporder = w->top;
        d->flip = w->flip;
        d->channel = ch;
        d->lr = w->lr;
        d->zoom = w->zoom;
        if (ch == 0)
            RECORD_VVR_Debug(3,
                             "Display Reconfig 0 - enable:%d, toporder:%d, startx:%d, starty:%d, width:%d, height:%d, "
                             "flip:%d, lr:%d, zoom:%d\n",
                             d->enable, d->toporder, d->startx, d->starty, d->width, d->height, d->flip, d->lr,
                             d->zoom);
        else
            RECORD_VVR_Debug(3,
                             "Display Reconfig %d - enable:%d, toporder:%d, startx:%d, starty:%d, width:%d, "
                             "height:%d, flip:%d, lr:%d, zoom:%d\n",
                             ch, d->enable, d->toporder, d->startx, d->starty, d->width, d->height, d->flip, d->lr,
                             d->zoom);

        QMRBB_DISPLAY* e = &recordDisplay[ch];
        // Without zoom the crop fields stay at the 0 written here, so a crop from an earlier call
        // does not linger once zoom is switched off.
        memset(e, 0, sizeof(*e));
        e->startx = d->startx;
        e->starty = d->starty;
        e->width = d->width;
        e->height = d->height;
        e->toporder = d->toporder;
        e->enable = d->enable;
        e->rotate = RECORD_VVR_DISPLAY_ROTATE;
        e->flip = d->flip;
        e->channel = ch;
        if (d->zoom) RECORD_VVR_ZoomCrop(d->width, d->height, &e->cropX, &e->cropY, &e->cropWidth, &e->cropHeight);
        // Read from the media record, so RECORD_VVR_MediaInit must have run for this to be a real
        // rate; before that, and for unused channels, it is 0.
        e->framerate = recordMediaParam.vparam[ch].captureFramerate;
    }
    // All entries are built but only the active ones are sent. Before any start the count is 0,
    // and the front is still sent.
    int count = param->totalvideo > 0 ? param->totalvideo : 1;
    int result = QMRBB_SetDisplay(RECORD_VVR_GetHandle(), recordDisplay, count);
    if (result != 0) RECORD_VVR_Debug(-1, "QMRBB_SetDisplay failed ret(%d)\n", result);
    return result;
}

// Sends nothing to the framework; it only logs the entries in the parameter block.
// RECORD_VVR_SetDisplay therefore runs RECORD_VVR_DisplayReconfig first, so that the log shows the
// new values.
int RECORD_VVR_DisplayInit()
{
    const RECORD_VR_PARAM* param = RECORD_VVR_GetParam();
    RECORD_VVR_Debug(0, "Display Init - Start. totalvideo:%d\n", param->totalvideo);
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        const RECORD_VVR_DISPLAY* d = &param->display[ch];
        RECORD_VVR_Debug(3, "recordVRParam.display[%d].enable   : %d\n", ch, d->enable);
        RECORD_VVR_Debug(3, "recordVRParam.display[%d].startx   : %d\n", ch, d->startx);
        RECORD_VVR_Debug(3, "recordVRParam.display[%d].starty   : %d\n", ch, d->starty);
        RECORD_VVR_Debug(3, "recordVRParam.display[%d].width    : %d\n", ch, d->width);
        RECORD_VVR_Debug(3, "recordVRParam.display[%d].height   : %d\n", ch, d->height);
        RECORD_VVR_Debug(3, "recordVRParam.display[%d].toporder : %d\n", ch, d->toporder);
        RECORD_VVR_Debug(3, "recordVRParam.display[%d].flip     : %d\n", ch, d->flip);
        RECORD_VVR_Debug(3, "recordVRParam.display[%d].channel  : %d\n", ch, d->channel);
        RECORD_VVR_Debug(3, "recordVRParam.display[%d].lr       : %d\n", ch, d->lr);
        RECORD_VVR_Debug(3, "recordVRParam.display[%d].zoom     : %d\n", ch, d->zoom);
    }
    RECORD_VVR_Debug(0, "Display Init - End\n");
    return 0;
}

void RECORD_VVR_SetDisplay(int set)
{
    RECORD_VVR_Debug(0, "SetDisplay - Start.set:%d\n", set);
    RECORD_VVR_DisplayReconfig();
    RECORD_VVR_DisplayInit();
    RECORD_VVR_Debug(0, "SetDisplay - End\n");
}

// Stopping sends a copy with every entry disabled and leaves the kept entries alone. A later call
// with 0 sends those again, which restores the display without reading the windows anew.
int RECORD_VVR_Live_Display_Stop(int stop)
{
    const RECORD_VR_PARAM* param = RECORD_VVR_GetParam();
    int count = param->totalvideo > 0 ? param->totalvideo : 1;
    if (!stop) return QMRBB_SetDisplay(RECORD_VVR_GetHandle(), recordDisplay, count);
    QMRBB_DISPLAY hidden[KDCAPTURE_CHANNEL_MAX];
    memcpy(hidden, recordDisplay, sizeof(hidden));
    for (QMRBB_DISPLAY& e : hidden) e.enable = 0;
    return QMRBB_SetDisplay(RECORD_VVR_GetHandle(), hidden, count);
}

int RECORD_VVR_SetFrameBuffer()
{
    int width = 0, height = 0, rotation = 0, bits = 0;
    int result = BoardFrameBufferInfo(RECORD_VVR_FRAMEBUFFER_DEVICE, &width, &height, &rotation, &bits);
    // -1 means that the device could not be opened; any other nonzero result is reported as a
    // failed ioctl. In both cases the record keeps its former values.
    if (result == -1) {
        RECORD_VVR_Debug(0, "open (%s) failed!\n", RECORD_VVR_FRAMEBUFFER_DEVICE);
        return -1;
    }
    if (result != 0) {
        // errno is saved first because the logging call may change it.
        int error = errno;
        RECORD_VVR_Debug(0, "ioctl (FBIOGET_VSCREENINFO) failed! (%d:%s)\n", error, strerror(error));
        return -1;
    }
    recordFrameBuffer.width = width;
    recordFrameBuffer.height = height;
    recordFrameBuffer.rotation = rotation;
    recordFrameBuffer.bitsPerPixel = bits;
    return 0;
}

int RECORD_VVR_SetBitrate(int recordMode)
{
    RECORD_VR_PARAM* param = RECORD_VVR_GetParam();
    RECORD_VVR_Debug(0, "SetBitrate - Start(recordMode:%d)\n", recordMode);
    int result = 0;
    // Bounded by the array size as well as by totalvideo, since RECORD_VVR_ChReconfig stores the
    // reported count uncapped.
    for (int ch = 0; ch < param->totalvideo && ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        // Mode 1 selects the parking rate here, whereas a record type of 1 means driving in the
        // fill functions. The two numberings must not be mixed up.
        int rate = recordMode == 1 ? param->video[ch].parkBitrate : param->video[ch].driveBitrate;
        // The media record is kept in step with the encoder, so that sending it again later does
        // not bring back the old rate.
        recordMediaParam.vparam[ch].bitrate = rate;
        result = QMRBB_SetVBitRate(RECORD_VVR_GetHandle(), ch, rate);
        if (result != 0) RECORD_VVR_Debug(-1, "QMRBB_SetVBRate (%d)ch failed ret(%d)\n", ch, result);
    }
    RECORD_VVR_Debug(0, "SetBitrate - End\n");
    return result;
}

int RECORD_VVR_ClockChange(int up)
{
    return 1;
}

int RECORD_VVR_SetAudioEncoder(int volumeWord)
{
    RECORD_VVR_Debug(0, "SetAudioEncoder - volume:%d, mute:%d\n", volumeWord & 0xff, (volumeWord >> 8) & 0xff);
    return 1;
}

void RECORD_VVR_ConfigInit()
{
    RECORD_VVR_Debug(4, "Config Init - Start\n");
    RECORD_VVR_Debug(4, "Config Init - End\n");
}
