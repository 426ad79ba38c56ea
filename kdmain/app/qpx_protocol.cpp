/*
 * Builds and sends the frames of a serial link, cuts received frames out of a byte buffer, and
 * keeps the exchanged records in static memory. On the way in, _qpx_parse_packet finds a frame,
 * checks it, takes it out of the buffer and hands the payload to a setter; the caller then reads
 * the record through its getter. On the way out, a setter fills a record in wire order and a send
 * function wraps it through _qpx_send_packet. _qpx_init_module has to bind the descriptor first.
 * The getters return pointers into the shared records, which have no lock, so a pointer kept
 * earlier shows whatever is set next.
 */
#include "qpx_protocol.h"

#include <arpa/inet.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "debug_print.h"

#define QPX_COLOR_CYAN "\033[1;36m"
#define QPX_COLOR_END "\033[0m"

// -1 means no link: write then fails and the senders return 0.
static int g_Uart_Handle = -1;
static unsigned char g_modem_info[QPX_MODEM_INFO_SIZE];
static unsigned char g_health_status[QPX_HEALTH_STATUS_SIZE];
static unsigned char g_smartphone_change_setup[QPX_CHANGE_SETUP_SIZE];
static unsigned char g_boot_noti[QPX_BOOT_NOTI_SIZE];
static _QPX_REC_MODE_CHANGE_NOTI g_rec_mode_change_noti;
static _QPX_BLACKBOX_CHANGE_SETUP_NOTI g_blackbox_change_setup_noti;
static _QPX_ALARM_NOTI g_alarm_noti;
// One slot per image kind and file sequence number. An event time of 0 marks a slot as empty for
// _qpx_has_capture_image_more.
static _QPX_CAPTURE_IMAGE_START g_capture_image_start[QPX_IMAGE_KINDS][QPX_IMAGE_ENTRIES];
// The slot of each kind that the start and end functions work on; the caller moves it on with
// _qpx_set_capture_image_index.
static int g_capture_image_index[QPX_IMAGE_KINDS];
static _QPX_CAPTURE_IMAGE_END g_capture_image_end[QPX_IMAGE_KINDS];
static unsigned char g_speedcam_download_rcv[QPX_SPEEDCAM_DOWNLOAD_SIZE];
static unsigned char g_remocon_setup_req[QPX_REMOCON_SETUP_SIZE];
static unsigned char g_gps_buf[QPX_GPS_BUF_SIZE];
// Valid bytes in g_gps_buf, at most 1,023, so at least one zero byte follows the data.
static int g_gps_len;
// Scratch space of _qpx_clear_read_buf, shared by all its calls, so two of them must not overlap.
static unsigned char g_tempBuf[QPX_READ_BUFFER];

static void QpxPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void QpxPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DebugVPrint("", format, args);
    va_end(args);
}

// Writes byte by byte because record fields sit at odd offsets such as 11 and 15, and so that the
// host's byte order does not matter: 0x12345678 becomes 12 34 56 78.
static void Put32(unsigned char* at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

// Keeps the low 16 bits in two's complement: -2 is stored as FF FE.
static void Put16(unsigned char* at, int value)
{
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

static uint32_t Get32(const unsigned char* at)
{
    // The casts come before the shifts because a byte is promoted to signed int, where 0x80 << 24
    // does not fit.
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

// A received big-endian word, rewritten in place in host order.
static void WordToHost(unsigned char* at)
{
    // The value is read in full before its own four bytes are overwritten. Converting the same
    // word twice on a little-endian host swaps it back, so each setter copies fresh wire data
    // first.
    uint32_t value = Get32(at);
    memcpy(at, &value, sizeof value);
}

/* Link and framing */

void _qpx_init_module(int fd)
{
    // The descriptor is only stored; opening and closing it stay with the caller. Records meant
    // for sending have to be filled after this call, since it zeroes them together with the image
    // lists and their indexes.
    g_Uart_Handle = fd;
    memset(g_modem_info, 0, sizeof g_modem_info);
    memset(g_health_status, 0, sizeof g_health_status);
    memset(g_smartphone_change_setup, 0, sizeof g_smartphone_change_setup);
    memset(g_speedcam_download_rcv, 0, sizeof g_speedcam_download_rcv);
    memset(g_boot_noti, 0, sizeof g_boot_noti);
    memset(&g_rec_mode_change_noti, 0, sizeof g_rec_mode_change_noti);
    memset(&g_blackbox_change_setup_noti, 0, sizeof g_blackbox_change_setup_noti);
    memset(&g_alarm_noti, 0, sizeof g_alarm_noti);
    memset(g_capture_image_start, 0, sizeof g_capture_image_start);
    memset(g_capture_image_index, 0, sizeof g_capture_image_index);
    memset(g_capture_image_end, 0, sizeof g_capture_image_end);
}

// Forgets the descriptor without closing it. The records stay readable, but sends fail until the
// next _qpx_init_module.
void _qpx_deinit()
{
    g_Uart_Handle = -1;
}

uint32_t _qpx_make_crc(const unsigned char* buf, int len)
{
    if (buf == nullptr || len <= 0) return 0;
    return static_cast<uint32_t>(crc32(0L, buf, static_cast<uInt>(len)));
}

// Continues a checksum over data that comes in pieces: start with 0 and pass each result into the
// next call. The final value equals _qpx_make_crc over all the pieces joined, and an empty piece
// leaves it unchanged.
uint32_t _qpx_make_crc2(const unsigned char* buf, int len, uint32_t crc)
{
    if (buf == nullptr || len <= 0) return crc;
    return static_cast<uint32_t>(crc32(crc, buf, static_cast<uInt>(len)));
}

// The caller provides n + 11 bytes at out; the size is not checked here. With n = 2, STX is at 0,
// the code at 1, the length at 2-5, the payload at 6-7, the CRC at 8-11 and ETX at 12, and 13 is
// returned. A null payload with n above 0 is sent as n zero bytes.
int _qpx_make_packet(unsigned char* out, int code, const unsigned char* payload, int n)
{
    if (n < 0) n = 0;
    out[0] = QPX_STX;
    out[1] = static_cast<unsigned char>(code);
    Put32(out + 2, static_cast<uint32_t>(n));
    if (n > 0 && payload != nullptr) memcpy(out + 6, payload, static_cast<size_t>(n));
    else if (n > 0) memset(out + 6, 0, static_cast<size_t>(n));
    // The CRC covers STX, code, length and payload, so all of them must be in place before this
    // line. ETX stays outside it.
    Put32(out + 6 + n, _qpx_make_crc(out, 6 + n));
    out[10 + n] = QPX_ETX;
    return n + QPX_FRAME_OVERHEAD;
}

int _qpx_send_packet(int code, const unsigned char* payload, int n)
{
    // The limit keeps the frame inside the stack buffer: 501 payload bytes plus 11 of overhead
    // make exactly 512.
    if (n < 0 || n > QPX_MAX_PAYLOAD) {
        QpxPrint("\t%s error [code: 0x%02x] payload %d > %d\r\n", "_qpx_send_packet", code, n, QPX_MAX_PAYLOAD);
        return 0;
    }
    unsigned char frame[QPX_SEND_BUFFER];
    memset(frame, 0, sizeof frame);
    int length = _qpx_make_packet(frame, code, payload, n);
    ssize_t written = write(g_Uart_Handle, frame, static_cast<size_t>(length));
    // A short write counts as a failure and the remaining bytes are not sent; calling again starts
    // a new frame from STX.
    if (written != length) {
        QpxPrint("\t%s error [code: 0x%02x] (%d/%d)\r\n", "_qpx_send_packet", code, static_cast<int>(written),
                 length);
        return 0;
    }
    return 1;
}

// Writes the bytes as they are, with no frame, CRC or size limit. Null data is treated as zero
// bytes.
int _qpx_send_packet2(const unsigned char* data, int n)
{
    if (data == nullptr || n < 0) n = 0;
    ssize_t written = write(g_Uart_Handle, data, static_cast<size_t>(n));
    if (written != n) {
        QpxPrint("\t%s error (%d/%d)\r\n", "_qpx_send_packet2", static_cast<int>(written), n);
        return 0;
    }
    return 1;
}

// An 11-byte frame without payload. _qpx_valid_code does not list its code, so the parser here
// would not accept it.
int _qpx_send_test_packet()
{
    return _qpx_send_packet(QPX_TEST_CODE, nullptr, 0);
}

/* Receiving */

int _qpx_valid_code(int code)
{
    // The parser uses this list as its second sign of a frame start, because the STX value may
    // also occur inside other data. The even codes 190 to 200 are the answers to the notices 63 to
    // 73.
    switch (code) {
    case 3: case 5: case 7: case 9: case 11: case 13: case 14: case 17: case 21: case 23: case 25:
    case 190: case 192: case 194: case 196: case 198: case 200:
        return 1;
    default:
        return 0;
    }
}

static int QpxAnswerCode(int code)
{
    // Clears bit 0 and sets bit 7: request 3 is answered with 130, and notice 63 gives 190. A code
    // that is already an answer, such as 190, maps to itself.
    return (code & 0x7E) | 0x80;
}

static int QpxSendError(int code, unsigned char error)
{
    return _qpx_send_packet(code, &error, 1);
}

// Drops everything up to offset + n, plus the 11 overhead bytes when whole is set, so noise in
// front of a frame leaves with it. With offset 3, n 2, whole set and 20 bytes held, 16 go and the
// last 4 move to the front. buf must have the full 4,096 bytes, since the unused part is zeroed.
void _qpx_clear_read_buf(int offset, int n, unsigned char* buf, int* count, unsigned char whole)
{
    long consumed = static_cast<long>(offset) + n + (whole ? QPX_FRAME_OVERHEAD : 0);
    if (consumed < 0) consumed = 0;
    if (consumed >= *count) {
        memset(buf, 0, QPX_READ_BUFFER);
        *count = 0;
        return;
    }
    int rest = *count - static_cast<int>(consumed);
    // The rest goes through g_tempBuf because its old and new places in buf may overlap, and the
    // memset in between would wipe it.
    memcpy(g_tempBuf, buf + consumed, static_cast<size_t>(rest));
    memset(buf, 0, QPX_READ_BUFFER);
    memcpy(buf, g_tempBuf, static_cast<size_t>(rest));
    *count = rest;
}

// Counts candidates without consuming them or checking CRC and ETX. The scan moves on by one byte
// even after a match, so a frame-like run inside a payload is counted too. The count stops at 255.
int _qpx_find_cmd_packet_cnt(const unsigned char* buf, const int* count)
{
    int found = 0;
    for (long i = 0; i + QPX_FRAME_OVERHEAD <= *count && found < 255; i++) {
        if (buf[i] != QPX_STX || !_qpx_valid_code(buf[i + 1])) continue;
        if (i + QPX_FRAME_OVERHEAD + static_cast<long>(Get32(buf + i + 2)) <= *count) found++;
    }
    return found;
}

// Handles at most one frame per call, so the caller repeats it while frames may remain. A refused
// frame also returns 0 although others may wait behind it; it does shrink *count, whereas waiting
// for more bytes leaves the buffer as it is.
int _qpx_parse_packet(unsigned char* buf, int* count, int* result)
{
    if (buf == nullptr || count == nullptr || *count < QPX_FRAME_OVERHEAD) return 0;
    // Has to come before the scan and the copies below, which all rely on *count staying within
    // the buffer.
    if (*count > QPX_READ_BUFFER) *count = QPX_READ_BUFFER;

    int start = -1;
    int n = 0;
    for (int i = 0; i + QPX_FRAME_OVERHEAD <= *count; i++) {
        if (buf[i] != QPX_STX || !_qpx_valid_code(buf[i + 1])) continue;
        uint32_t length = Get32(buf + i + 2);
        // No acceptable frame is this long, so the position is treated as noise and the search
        // goes on instead of waiting for bytes that may never come.
        if (length > QPX_MAX_RECEIVE_LENGTH) continue;
        // The first plausible start decides: later bytes are not searched while it is incomplete.
        // A length of 65, for example, needs 76 bytes from its STX.
        if (i + static_cast<int>(length) + QPX_FRAME_OVERHEAD > *count) return 0;   // wait for the rest
        start = i;
        n = static_cast<int>(length);
        break;
    }
    if (start < 0) return 0;

    const unsigned char* frame = buf + start;
    int code = frame[1];
    uint32_t received = Get32(frame + 6 + n);
    uint32_t computed = _qpx_make_crc(frame, 6 + n);
    unsigned char etx = frame[10 + n];
    if (received != computed || etx != QPX_ETX) {
        if (received != computed)
            QpxPrint(QPX_COLOR_CYAN "QPX ERR: crc not matched [code 0x%02x][len 0x%02x][rcv 0x%02x != cal 0x%02x]\r\n"
                     QPX_COLOR_END, code, n, received, computed);
        else
            QpxPrint(QPX_COLOR_CYAN "QPX ERR: etx not matched [code 0x%02x][len 0x%02x][etx? 0x%02x]\r\n" QPX_COLOR_END,
                     code, n, etx);
        // The bad frame has to leave the buffer, or the next call would find the same STX and fail
        // again.
        _qpx_clear_read_buf(start, n, buf, count, 1);
        // GPS and speedcam frames are dropped without an answer; other codes get an error answer,
        // for example 130 for request 3.
        if (code != REQ_QPX_GPS_DATA && code != REQ_QPX_SPEEDCAM_DOWNLOAD)
            QpxSendError(QpxAnswerCode(code), QPX_ERROR_CHECK);
        return 0;
    }

    // The payload outlives the frame, which leaves the buffer first.
    unsigned char payload[QPX_MAX_RECEIVE_LENGTH];
    // The length check above keeps n within the 512 bytes of payload.
    memcpy(payload, frame + 6, static_cast<size_t>(n));
    _qpx_clear_read_buf(start, n, buf, count, 1);

    switch (code) {
    case REQ_QPX_HEALTH_STATUS:
        // The setter would cut or zero-fill a wrong length without complaint, so the exact size is
        // enforced here, before the kept record is replaced.
        if (n != QPX_MODEM_INFO_SIZE) {
            QpxPrint("REQ_QPX_HEALTH_STATUS data size error\r\n");
            QpxSendError(QpxAnswerCode(code), QPX_ERROR_SIZE);
            return 0;
        }
        _qpx_set_modem_info(payload, n);
        return code;
    case REQ_QPX_SMARTPHONE_CHANGE_SETUP:
        if (n != QPX_CHANGE_SETUP_SIZE) {
            QpxPrint("REQ_QPX_SMARTPHONE_CHANGE_SETUP data size error\r\n");
            QpxSendError(QpxAnswerCode(code), QPX_ERROR_SIZE);
            return 0;
        }
        _qpx_set_smartphone_change_setup(payload, n);
        return code;
    case REQ_QPX_GPS_DATA:
        _qpx_set_gps_data(payload, n);
        return code;
    case REQ_QPX_SPEEDCAM_DOWNLOAD:
        // The length is free here: the setter cuts a payload above 310 bytes and zero-fills a
        // shorter one.
        _qpx_set_speedcam_download_rcv(payload, n);
        return code;
    case REQ_QPX_REMOCON_SETUP:
        if (n != QPX_REMOCON_SETUP_SIZE) {
            QpxPrint("REQ_QPX_REMOCON_SETUP data size error\r\n");
            QpxSendError(code, QPX_ERROR_SIZE);
            return 0;
        }
        _qpx_set_remocon_setup_req(payload, n);
        return code;
    case 190: case 192: case 194: case 196: case 198: case 200:
        // An empty answer gives 0, the same as a first byte of 0. For other codes *result is left
        // untouched, so the caller should not read it then.
        if (result != nullptr) *result = n > 0 ? payload[0] : 0;
        return code;
    // Codes 5, 9, 11, 13, 23 and 25 end here: the frame is consumed and its code reported, but the
    // payload is not kept.
    default:
        return code;
    }
}

/* Records */

static int Fit(int n, int size)
{
    // Limits a copy length to 0..size: 400 against 310 gives 310, and -1 gives 0.
    return n < 0 ? 0 : (n > size ? size : n);
}

// Only the words at offsets 39 and 45 are turned to host order; other bytes stay as received. Both
// offsets are unaligned, so read them with memcpy. Null or empty input leaves the record all zero.
void _qpx_set_modem_info(const unsigned char* data, int n)
{
    memset(g_modem_info, 0, sizeof g_modem_info);
    if (data == nullptr || n <= 0) return;
    memcpy(g_modem_info, data, static_cast<size_t>(Fit(n, QPX_MODEM_INFO_SIZE)));
    WordToHost(g_modem_info + 39);
    WordToHost(g_modem_info + 45);
}

unsigned char* _qpx_get_modem_info()
{
    return g_modem_info;
}

// Fills bytes 0 to 17 of the 30-byte record; the remaining 12 are not touched here but are sent as
// well.
void _qpx_set_health_status(int b0, int b1, uint32_t w2, uint32_t w6, uint32_t w10, uint32_t w14)
{
    g_health_status[0] = static_cast<unsigned char>(b0);
    g_health_status[1] = static_cast<unsigned char>(b1);
    Put32(g_health_status + 2, w2);
    Put32(g_health_status + 6, w6);
    Put32(g_health_status + 10, w10);
    Put32(g_health_status + 14, w14);
}

unsigned char* _qpx_get_health_status()
{
    return g_health_status;
}

// Answers a health request with code 130 and whatever the record holds, so _qpx_set_health_status
// should run first.
int _qpx_resp_health_status()
{
    return _qpx_send_packet(QpxAnswerCode(REQ_QPX_HEALTH_STATUS), g_health_status, QPX_HEALTH_STATUS_SIZE);
}

void _qpx_set_smartphone_change_setup(const unsigned char* data, int n)
{
    memset(g_smartphone_change_setup, 0, sizeof g_smartphone_change_setup);
    if (data == nullptr || n <= 0) return;
    memcpy(g_smartphone_change_setup, data, static_cast<size_t>(Fit(n, QPX_CHANGE_SETUP_SIZE)));
    // The first 168 bytes are 42 words and go to host order; the last 12 bytes stay as received.
    for (int offset = 0; offset < 168; offset += 4) WordToHost(g_smartphone_change_setup + offset);
}

unsigned char* _qpx_get_smartphone_change_setup()
{
    return g_smartphone_change_setup;
}

// Three text fields of 10 bytes, each holding up to 9 characters and a zero, are followed by 41
// words in bytes 30 to 193. The last 16 of the 210 bytes are not written here. A null text becomes
// an empty one, and null words become zeros.
void _qpx_set_boot_noti(const char* s0, const char* s1, const char* s2, const uint32_t words[QPX_NOTI_WORDS])
{
    const char* texts[3] = {s0, s1, s2};
    for (int i = 0; i < 3; i++)
        snprintf(reinterpret_cast<char*>(g_boot_noti + 10 * i), 10, "%s", texts[i] != nullptr ? texts[i] : "");
    for (int i = 0; i < QPX_NOTI_WORDS; i++) Put32(g_boot_noti + 30 + 4 * i, words != nullptr ? words[i] : 0);
}

unsigned char* _qpx_get_boot_noti()
{
    return g_boot_noti;
}

int _qpx_send_boot_nofi()
{
    return _qpx_send_packet(QPX_BOOT_NOTI, g_boot_noti, QPX_BOOT_NOTI_SIZE);
}

// The fields are packed without padding and end at byte 18; the last 8 of the 27 bytes are not
// written here.
void _qpx_set_rec_mode_change_noti(int b0, int b1, uint32_t w2, uint32_t w6, int b10, uint32_t w11, uint32_t w15)
{
    unsigned char* record = g_rec_mode_change_noti.data;
    record[0] = static_cast<unsigned char>(b0);
    record[1] = static_cast<unsigned char>(b1);
    Put32(record + 2, w2);
    Put32(record + 6, w6);
    record[10] = static_cast<unsigned char>(b10);
    Put32(record + 11, w11);
    Put32(record + 15, w15);
}

_QPX_REC_MODE_CHANGE_NOTI* _qpx_get_rec_mode_change_noti()
{
    return &g_rec_mode_change_noti;
}

int _qpx_send_mode_change_noti()
{
    // Byte 1 is logged as the old mode and byte 0 as the new one.
    QpxPrint("%s [%d -> %d]\r\n", "_qpx_send_mode_change_noti", g_rec_mode_change_noti.data[1],
             g_rec_mode_change_noti.data[0]);
    return _qpx_send_mode_change_noti(&g_rec_mode_change_noti);
}

// Sends a caller's record instead of the shared one. The bytes go out unchanged, so its numbers
// must already be big-endian.
int _qpx_send_mode_change_noti(const _QPX_REC_MODE_CHANGE_NOTI* record)
{
    if (record == nullptr) return 0;
    return _qpx_send_packet(QPX_REC_MODE_CHANGE_NOTI, record->data, QPX_REC_MODE_CHANGE_NOTI_SIZE);
}

void _qpx_set_blackbox_change_setup_noti(const uint32_t words[QPX_NOTI_WORDS])
{
    // The 41 words take bytes 0 to 163; the last 16 of the 180 bytes are not written here.
    for (int i = 0; i < QPX_NOTI_WORDS; i++)
        Put32(g_blackbox_change_setup_noti.data + 4 * i, words != nullptr ? words[i] : 0);
}

_QPX_BLACKBOX_CHANGE_SETUP_NOTI* _qpx_get_blackbox_change_setup_noti()
{
    return &g_blackbox_change_setup_noti;
}

int _qpx_send_blackbox_change_setup_noti()
{
    return _qpx_send_blackbox_change_setup_noti(&g_blackbox_change_setup_noti);
}

int _qpx_send_blackbox_change_setup_noti(const _QPX_BLACKBOX_CHANGE_SETUP_NOTI* record)
{
    if (record == nullptr) return 0;
    return _qpx_send_packet(QPX_BLACKBOX_CHANGE_SETUP_NOTI, record->data, QPX_BLACKBOX_CHANGE_SETUP_NOTI_SIZE);
}

// Fills bytes 0 to 8 of the 25; h5 and h7 keep only their low 16 bits.
void _qpx_set_alarm_noti(uint32_t w0, int b4, int h5, int h7)
{
    Put32(g_alarm_noti.data, w0);
    g_alarm_noti.data[4] = static_cast<unsigned char>(b4);
    Put16(g_alarm_noti.data + 5, h5);
    Put16(g_alarm_noti.data + 7, h7);
}

_QPX_ALARM_NOTI* _qpx_get_alarm_noti()
{
    return &g_alarm_noti;
}

int _qpx_send_alarm_noti()
{
    return _qpx_send_alarm_noti(&g_alarm_noti);
}

int _qpx_send_alarm_noti(const _QPX_ALARM_NOTI* record)
{
    if (record == nullptr) return 0;
    return _qpx_send_packet(QPX_ALARM_NOTI, record->data, QPX_ALARM_NOTI_SIZE);
}

void _qpx_set_gps_data(const unsigned char* data, int n)
{
    memset(g_gps_buf, 0, sizeof g_gps_buf);
    // Frames from the parser carry at most 512 bytes, so this refusal concerns direct callers.
    if (n >= QPX_GPS_BUF_SIZE) {
        QpxPrint("gpsLen is too long[%d]\r\n", n);
        g_gps_len = 0;
        return;
    }
    if (data == nullptr || n < 0) n = 0;
    if (n > 0) memcpy(g_gps_buf, data, static_cast<size_t>(n));
    g_gps_len = n;
}

// Reading does not consume the data: a second call returns the same bytes until the next set.
int _qpx_get_gps_data(unsigned char* out, int capacity, int* n)
{
    int copied = Fit(g_gps_len, capacity);
    if (out == nullptr) copied = 0;
    if (copied > 0) memcpy(out, g_gps_buf, static_cast<size_t>(copied));
    if (n != nullptr) *n = copied;
    return copied;
}

void _qpx_set_speedcam_download_rcv(const unsigned char* data, int n)
{
    memset(g_speedcam_download_rcv, 0, sizeof g_speedcam_download_rcv);
    if (data != nullptr && n > 0)
        memcpy(g_speedcam_download_rcv, data, static_cast<size_t>(Fit(n, QPX_SPEEDCAM_DOWNLOAD_SIZE)));
    // The three words at 42, 46 and 50 go to host order. After empty input they are zero, which
    // the conversion leaves as it is.
    WordToHost(g_speedcam_download_rcv + 42);
    WordToHost(g_speedcam_download_rcv + 46);
    WordToHost(g_speedcam_download_rcv + 50);
}

unsigned char* _qpx_get_speedcam_download_rcv()
{
    return g_speedcam_download_rcv;
}

void _qpx_init_speedcam_download_variable()
{
    memset(g_speedcam_download_rcv, 0, sizeof g_speedcam_download_rcv);
}

void _qpx_set_remocon_setup_req(const unsigned char* data, int n)
{
    memset(g_remocon_setup_req, 0, sizeof g_remocon_setup_req);
    if (data != nullptr && n > 0) memcpy(g_remocon_setup_req, data, static_cast<size_t>(Fit(n, QPX_REMOCON_SETUP_SIZE)));
}

unsigned char* _qpx_get_remocon_setup_req()
{
    return g_remocon_setup_req;
}

/* Captured images */

static void QpxPrintEntry(const _QPX_CAPTURE_IMAGE_START* entry, bool hexCrc, const char* seqEnd)
{
    QpxPrint("ulEventTime: %d\r\n", static_cast<int>(ntohl(entry->ulEventTime)));
    QpxPrint("ucImageType: %d\r\n", entry->ucImageType);
    // The value is swapped back as unsigned and then cast to int16_t, so that a negative one
    // prints with its sign.
    QpxPrint("ssAccelImpulse: %d\r\n", static_cast<int16_t>(ntohs(static_cast<uint16_t>(entry->ssAccelImpulse))));
    QpxPrint("scFileName: %.*s\r\n", QPX_FILE_NAME_SIZE, entry->scFileName);
    QpxPrint("ucFileSeq: %d\r\n%s", entry->ucFileSeq, seqEnd);
    QpxPrint("ucFileTotal: %d\r\n%s", entry->ucFileTotal, seqEnd);
    QpxPrint("ulFileSize: %d\r\n%s", static_cast<int>(ntohl(entry->ulFileSize)), seqEnd);
    if (hexCrc)
        QpxPrint("ulFileCrc: 0x%x\r\n", ntohl(entry->ulFileCrc));
    else
        QpxPrint("ulFileCrc: %d\r\n\r\n", static_cast<int>(ntohl(entry->ulFileCrc)));
    QpxPrint("ulPacketTotal: %d\r\n\r\n", static_cast<int>(ntohl(entry->ulPacketTotal)));
}

// Fills the slot [kind][fileSeq] without moving the kind's current index. Multi-byte fields are
// stored big-endian, so readers need ntohl or ntohs. Pass a nonzero eventTime, or
// _qpx_has_capture_image_more takes the slot for an empty one.
int _qpx_set_capture_image_start(uint32_t eventTime, unsigned kind, int accelImpulse, const char* fileName,
                                 unsigned fileSeq, int fileTotal, uint32_t fileSize, uint32_t fileCrc,
                                 uint32_t packetTotal)
{
    if (kind >= QPX_IMAGE_KINDS || fileSeq >= QPX_IMAGE_ENTRIES) {
        QpxPrint("[%s] kind %u, seq %u is over\r\n", "_qpx_set_capture_image_start", kind, fileSeq);
        return 0;
    }
    _QPX_CAPTURE_IMAGE_START* entry = &g_capture_image_start[kind][fileSeq];
    memset(entry, 0, sizeof *entry);
    entry->ulEventTime = htonl(eventTime);
    entry->ucImageType = static_cast<uint8_t>(kind);
    entry->ssAccelImpulse = static_cast<int16_t>(htons(static_cast<uint16_t>(accelImpulse)));
    // Keeps at most 29 characters and a zero; a longer name is cut, and
    // _qpx_get_capture_image_filepath returns the cut one.
    snprintf(entry->scFileName, sizeof entry->scFileName, "%s", fileName != nullptr ? fileName : "");
    entry->ucFileSeq = static_cast<uint8_t>(fileSeq);
    entry->ucFileTotal = static_cast<uint8_t>(fileTotal);
    entry->ulFileSize = htonl(fileSize);
    entry->ulFileCrc = htonl(fileCrc);
    entry->ulPacketTotal = htonl(packetTotal);
    QpxPrint("===%s===\r\n", "_qpx_set_capture_image_start");
    QpxPrintEntry(entry, false, "\r\n");
    return 1;
}

int _qpx_get_capture_image_index(unsigned kind)
{
    return kind < QPX_IMAGE_KINDS ? g_capture_image_index[kind] : -1;
}

// The index is stored without a range check; the functions that use it check it themselves.
void _qpx_set_capture_image_index(unsigned kind, int index)
{
    if (kind < QPX_IMAGE_KINDS) g_capture_image_index[kind] = index;
}

char* _qpx_get_capture_image_filepath(unsigned kind, unsigned index)
{
    if (kind >= QPX_IMAGE_KINDS || index >= QPX_IMAGE_ENTRIES) return nullptr;
    return g_capture_image_start[kind][index].scFileName;
}

int _qpx_has_capture_image_more(unsigned kind)
{
    if (kind >= QPX_IMAGE_KINDS) return 0;
    // Looks one slot ahead without moving the index: at 2 it tests slot 3, and at 5 there is no
    // next slot. An index of -1 wraps to 0 and so asks about the first slot.
    unsigned next = static_cast<unsigned>(g_capture_image_index[kind]) + 1;
    if (next >= QPX_IMAGE_ENTRIES) return 0;
    return g_capture_image_start[kind][next].ulEventTime != 0 ? 1 : 0;
}

_QPX_CAPTURE_IMAGE_START* _qpx_get_capture_image_start(unsigned kind)
{
    if (kind >= QPX_IMAGE_KINDS) return nullptr;
    // As unsigned, a negative index becomes a huge number, so the single comparison below rejects
    // it too.
    unsigned index = static_cast<unsigned>(g_capture_image_index[kind]);
    if (index >= QPX_IMAGE_ENTRIES) {
        QpxPrint("[%s] %d, idx is over\r\n", "_qpx_get_capture_image_start", g_capture_image_index[kind]);
        return nullptr;
    }
    return &g_capture_image_start[kind][index];
}

int _qpx_send_capture_image_start(unsigned kind)
{
    _QPX_CAPTURE_IMAGE_START* entry = _qpx_get_capture_image_start(kind);
    if (entry == nullptr) {
        QpxPrint("[%s] pkt == NULL\r\n", "_qpx_send_capture_image_start");
        return 0;
    }
    int year, month, day, hour, minute, second;
    char extension[QPX_FILE_NAME_SIZE] = {0};
    // One byte longer than the field, so that sscanf finds a terminating zero even when all 30
    // bytes are in use.
    char name[QPX_FILE_NAME_SIZE + 1] = {0};
    memcpy(name, entry->scFileName, QPX_FILE_NAME_SIZE);
    // Matches names of the form YYYYMMDD-HHhMMmSSs.ext. All seven fields must be read and the
    // extension must be exactly txt; then the image type becomes 4 in the kept entry itself, not
    // just in the frame. Other names keep the type stored by the setter, which is the kind.
    if (sscanf(name, "%04d%02d%02d-%02dh%02dm%02ds.%29s", &year, &month, &day, &hour, &minute, &second,
               extension) == 7 &&
        strcmp(extension, "txt") == 0)
        entry->ucImageType = 4;
    QpxPrint("\r\n\r\n===%s===\r\n", "_qpx_send_capture_image_start");
    QpxPrintEntry(entry, true, "");
    // The struct is packed, so its 51 bytes in memory are the wire format; adding or reordering
    // fields changes the protocol.
    return _qpx_send_packet(QPX_CAPTURE_IMAGE_START, reinterpret_cast<const unsigned char*>(entry), sizeof *entry);
}

// Image bytes travel outside frames, so nothing here adds a length or CRC to them.
int _qpx_send_capture_image_data(const unsigned char* data, int n)
{
    return _qpx_send_packet2(data, n);
}

// Takes the name from the current slot, so call it before the index moves on or the list is
// cleared, and before _qpx_send_capture_image_end. Without a valid slot the previous name stays.
void _qpx_set_capture_image_end(unsigned kind)
{
    _QPX_CAPTURE_IMAGE_START* entry = _qpx_get_capture_image_start(kind);
    if (entry == nullptr) return;
    memcpy(g_capture_image_end[kind].scFileName, entry->scFileName, QPX_FILE_NAME_SIZE);
}

_QPX_CAPTURE_IMAGE_END* _qpx_get_capture_image_end(unsigned kind)
{
    return kind < QPX_IMAGE_KINDS ? &g_capture_image_end[kind] : nullptr;
}

int _qpx_send_capture_image_end(unsigned kind)
{
    if (kind >= QPX_IMAGE_KINDS) return 0;
    const _QPX_CAPTURE_IMAGE_END* record = &g_capture_image_end[kind];
    QpxPrint("\r\n===%s===\r\n", "_qpx_send_capture_image_end");
    QpxPrint("scFileName: %.*s\r\n\r\n", QPX_FILE_NAME_SIZE, record->scFileName);
    // The field is sent at its full 30 bytes, including the zeros after a shorter name.
    return _qpx_send_packet(QPX_CAPTURE_IMAGE_END, reinterpret_cast<const unsigned char*>(record->scFileName),
                            QPX_FILE_NAME_SIZE);
}

// Empties one kind and sets its index back to 0; the other kinds keep their lists. Entry and file
// name pointers obtained earlier then read zeros.
void _qpx_clear_capture_image_list(unsigned kind)
{
    if (kind >= QPX_IMAGE_KINDS) return;
    memset(g_capture_image_start[kind], 0, sizeof g_capture_image_start[kind]);
    g_capture_image_index[kind] = 0;
    memset(&g_capture_image_end[kind], 0, sizeof g_capture_image_end[kind]);
}
