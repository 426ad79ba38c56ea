// The recorder's service and debug options: marker and option files in the
// card's ".CONFIG" folder, the ISP tuning version, the recording script of
// the service options and the record dump.
#pragma once

#define RECORD_CONFIG_ROOT "/mnt/mmc"
#define RECORD_CONFIG_FOLDER ".CONFIG"
#define RECORD_ISP_VERSION_MAX 32
#define RECORD_CODEC_CLK_MAX 4

// Reads "isp_debug.txt", "ahd_debug.txt" and "codec-clk.txt" once at start.
void RecordStartOptionCheck();

int Record_get_isp_debug_mode();
void Record_set_isp_debug_mode(int value);
int Record_get_ahd_debug_mode();
int RecordIsCustomClockSet();
// Entry i of the codec clocks; entry 0 for any other i.
int RecordGetCustomCodecCLK(int i);

// Re-reads the tuning version of the ISP files (wdr or linear) while the ISP
// debug mode is on; the text, or null.
const char* Record_isp_tuning_ver_reload(int wdr);
const char* Record_isp_tuning_ver_get();

int RecordTestROIGetNum();
// 0 with entry n copied, -1 when there is none.
int RecordTestROIGetNth(int n, int* a, int* b, int* c);

// The recording script: copied and run by its own thread while the command
// thread runs. A new script replaces a running one.
void RecordAutoRecChangeStart(const void* data, int size);
void RecordAutoRecChangeStop();

void RecordDumpInfo();
void RecordPrintInfo();
