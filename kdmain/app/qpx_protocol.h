// The framed serial link to a companion device: STX, code, big-endian length,
// payload, CRC-32, ETX. Whoever owns the descriptor binds it with
// _qpx_init_module(fd), feeds received bytes into a 4,096-byte buffer and
// calls _qpx_parse_packet; the senders write whole frames to it.
#pragma once

#include <cstdint>

#define QPX_STX 0x02
#define QPX_ETX 0x03
#define QPX_FRAME_OVERHEAD 11
#define QPX_SEND_BUFFER 512
#define QPX_MAX_PAYLOAD (QPX_SEND_BUFFER - QPX_FRAME_OVERHEAD)   // 501
#define QPX_MAX_RECEIVE_LENGTH 512
#define QPX_READ_BUFFER 4096

#define REQ_QPX_HEALTH_STATUS 3
#define REQ_QPX_SMARTPHONE_CHANGE_SETUP 7
#define REQ_QPX_GPS_DATA 14
#define REQ_QPX_SPEEDCAM_DOWNLOAD 17
#define REQ_QPX_REMOCON_SETUP 21
#define QPX_TEST_CODE 255

// kdmain's notices; their answers come back as (code & 0x7E) | 0x80.
#define QPX_BOOT_NOTI 63
#define QPX_REC_MODE_CHANGE_NOTI 65
#define QPX_BLACKBOX_CHANGE_SETUP_NOTI 67
#define QPX_ALARM_NOTI 69
#define QPX_CAPTURE_IMAGE_START 71
#define QPX_CAPTURE_IMAGE_END 73

// Error answers' one payload byte.
#define QPX_ERROR_CHECK 1   // CRC or ETX
#define QPX_ERROR_SIZE 3    // wrong length for the code

#define QPX_MODEM_INFO_SIZE 65
#define QPX_HEALTH_STATUS_SIZE 30
#define QPX_CHANGE_SETUP_SIZE 180
#define QPX_BOOT_NOTI_SIZE 210
#define QPX_REC_MODE_CHANGE_NOTI_SIZE 27
#define QPX_BLACKBOX_CHANGE_SETUP_NOTI_SIZE 180
#define QPX_ALARM_NOTI_SIZE 25
#define QPX_SPEEDCAM_DOWNLOAD_SIZE 310
#define QPX_REMOCON_SETUP_SIZE 2
#define QPX_GPS_BUF_SIZE 1024
#define QPX_NOTI_WORDS 41

#define QPX_IMAGE_KINDS 5
#define QPX_IMAGE_ENTRIES 6
#define QPX_FILE_NAME_SIZE 30

// The records are kept in wire order (big-endian numbers) unless a setter
// says it converts received words to host order.
typedef struct {
    unsigned char data[QPX_REC_MODE_CHANGE_NOTI_SIZE];
} _QPX_REC_MODE_CHANGE_NOTI;

typedef struct {
    unsigned char data[QPX_BLACKBOX_CHANGE_SETUP_NOTI_SIZE];
} _QPX_BLACKBOX_CHANGE_SETUP_NOTI;

typedef struct {
    unsigned char data[QPX_ALARM_NOTI_SIZE];
} _QPX_ALARM_NOTI;

#pragma pack(push, 1)
typedef struct {
    uint32_t ulEventTime;
    uint8_t ucImageType;
    int16_t ssAccelImpulse;
    char scFileName[QPX_FILE_NAME_SIZE];
    uint8_t ucFileSeq;
    uint8_t ucFileTotal;
    uint32_t ulFileSize;
    uint32_t ulFileCrc;
    uint32_t ulPacketTotal;
} _QPX_CAPTURE_IMAGE_START;
#pragma pack(pop)

typedef struct {
    char scFileName[QPX_FILE_NAME_SIZE];
} _QPX_CAPTURE_IMAGE_END;

/* Link and framing */
void _qpx_init_module(int fd);
void _qpx_deinit();
uint32_t _qpx_make_crc(const unsigned char* buf, int len);
uint32_t _qpx_make_crc2(const unsigned char* buf, int len, uint32_t crc);
int _qpx_make_packet(unsigned char* out, int code, const unsigned char* payload, int n);
// 1 when the whole frame was written; a payload over 501 bytes is refused (0).
int _qpx_send_packet(int code, const unsigned char* payload, int n);
int _qpx_send_packet2(const unsigned char* data, int n);
int _qpx_send_test_packet();

/* Receiving */
// The code of the frame handled (0: none, an incomplete or a refused one); the
// consumed bytes leave the buffer and *count shrinks. For the answers to the
// notices (190-200) *result is the first payload byte.
int _qpx_parse_packet(unsigned char* buf, int* count, int* result);
int _qpx_find_cmd_packet_cnt(const unsigned char* buf, const int* count);
int _qpx_valid_code(int code);
void _qpx_clear_read_buf(int offset, int n, unsigned char* buf, int* count, unsigned char whole);

/* Records */
void _qpx_set_modem_info(const unsigned char* data, int n);
unsigned char* _qpx_get_modem_info();
void _qpx_set_health_status(int b0, int b1, uint32_t w2, uint32_t w6, uint32_t w10, uint32_t w14);
unsigned char* _qpx_get_health_status();
int _qpx_resp_health_status();
void _qpx_set_smartphone_change_setup(const unsigned char* data, int n);
unsigned char* _qpx_get_smartphone_change_setup();
void _qpx_set_boot_noti(const char* s0, const char* s1, const char* s2, const uint32_t words[QPX_NOTI_WORDS]);
unsigned char* _qpx_get_boot_noti();
int _qpx_send_boot_nofi();
void _qpx_set_rec_mode_change_noti(int b0, int b1, uint32_t w2, uint32_t w6, int b10, uint32_t w11, uint32_t w15);
_QPX_REC_MODE_CHANGE_NOTI* _qpx_get_rec_mode_change_noti();
int _qpx_send_mode_change_noti();
int _qpx_send_mode_change_noti(const _QPX_REC_MODE_CHANGE_NOTI* record);
void _qpx_set_blackbox_change_setup_noti(const uint32_t words[QPX_NOTI_WORDS]);
_QPX_BLACKBOX_CHANGE_SETUP_NOTI* _qpx_get_blackbox_change_setup_noti();
int _qpx_send_blackbox_change_setup_noti();
int _qpx_send_blackbox_change_setup_noti(const _QPX_BLACKBOX_CHANGE_SETUP_NOTI* record);
void _qpx_set_alarm_noti(uint32_t w0, int b4, int h5, int h7);
_QPX_ALARM_NOTI* _qpx_get_alarm_noti();
int _qpx_send_alarm_noti();
int _qpx_send_alarm_noti(const _QPX_ALARM_NOTI* record);
// GPS data of 1,024 bytes or more is refused and empties the kept data.
void _qpx_set_gps_data(const unsigned char* data, int n);
// Copies at most `capacity` bytes of the kept GPS data; the count copied is
// returned and stored in *n when given.
int _qpx_get_gps_data(unsigned char* out, int capacity, int* n);
void _qpx_set_speedcam_download_rcv(const unsigned char* data, int n);
unsigned char* _qpx_get_speedcam_download_rcv();
void _qpx_init_speedcam_download_variable();
void _qpx_set_remocon_setup_req(const unsigned char* data, int n);
unsigned char* _qpx_get_remocon_setup_req();

/* Captured images, per image kind 0..4 */
int _qpx_set_capture_image_start(uint32_t eventTime, unsigned kind, int accelImpulse, const char* fileName,
                                 unsigned fileSeq, int fileTotal, uint32_t fileSize, uint32_t fileCrc,
                                 uint32_t packetTotal);
int _qpx_get_capture_image_index(unsigned kind);
void _qpx_set_capture_image_index(unsigned kind, int index);
char* _qpx_get_capture_image_filepath(unsigned kind, unsigned index);
int _qpx_has_capture_image_more(unsigned kind);
_QPX_CAPTURE_IMAGE_START* _qpx_get_capture_image_start(unsigned kind);
int _qpx_send_capture_image_start(unsigned kind);
int _qpx_send_capture_image_data(const unsigned char* data, int n);
void _qpx_set_capture_image_end(unsigned kind);
_QPX_CAPTURE_IMAGE_END* _qpx_get_capture_image_end(unsigned kind);
int _qpx_send_capture_image_end(unsigned kind);
void _qpx_clear_capture_image_list(unsigned kind);
