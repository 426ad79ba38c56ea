// The rebuild: RIFF walk, stream headers, "movi" chunk walk, new index,
// counters and sizes, trailer, and the cover of the stale tail.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "avimend.h"
#include "riff_avi.h"

// Kind of the last stream header or of a "movi" chunk. NONE makes a "strf" be ignored, and it ends
// the "movi" walk.
#define AVIMEND_STRH_NONE 0
#define AVIMEND_STRH_VIDS 1
#define AVIMEND_STRH_AUDS 2
#define AVIMEND_STRH_TXTS 3

#define AVIMEND_AVIH_SIZE 56   // 14 fields
#define AVIMEND_STRH_SIZE 48   // two codes and 10 fields
// Bytes fetched by one pread. A window must hold at least the 13 bytes that parse_movi asks for at
// once.
#define AVIMEND_PEEK_WINDOW 2048

// Totals of kept chunks. bytes sums the payload sizes only, without chunk headers or pad bytes;
// present stays 0 or 1, so that it can be added up as a stream count.
struct AVIMEND_COUNTER {
    int present;
    uint32_t frames;
    uint64_t bytes;
};

// The latest plausible chunk of "movi", held back until the header after it is read. It enters
// neither the index nor a counter before then, because a recording may have stopped in the middle
// of its payload.
struct AVIMEND_PENDING {
    int valid;
    char fourcc[4];
    uint8_t flags;
    int64_t position;
    uint32_t size;
    int pad;
    int kind;     // AVIMEND_STRH_VIDS, _AUDS or _TXTS
    int stream;
};

// State of one rebuild, filled by the parse routines and then used by AvimendRewrite. The offsets
// are absolute file positions of header data, and 0 means not found, which is unambiguous because
// the walk starts at offset 12.
struct AVIMEND_WALK {
    int64_t length;
    int64_t avih;
    int64_t videoStrh[AVIMEND_VIDEO_SLOTS];
    // Advances at a video "strf", while videoHeaders advances at the "strh". The slot therefore
    // stays put until the format of its stream has been met.
    int videoSlot;
    int videoHeaders;
    int64_t audioStrh[AVIMEND_AUDIO_SLOTS];
    int audioSlot;
    int64_t textStrh;
    // Kind of the "strh" whose "strf" is awaited; this is how a format chunk learns which stream
    // type it describes.
    int lastStrh;
    int misfits;             // main or stream headers that do not fit their list
    AVIMEND_COUNTER video[AVIMEND_VIDEO_STREAMS];
    AVIMEND_COUNTER audio;
    AVIMEND_COUNTER text;
    int64_t moviList;
    uint8_t* index;
    size_t indexUsed;        // bytes
    size_t indexCapacity;    // bytes
    // Bytes of the kept chunks with their headers and pads, not counting the "movi" type code. The
    // list header plus this length gives the place where the new index starts.
    uint64_t moviLength;
    AVIMEND_PENDING pending;
    uint8_t peek[AVIMEND_PEEK_WINDOW];   // bytes of the file from peekStart on
    int64_t peekStart;
    ssize_t peekLength;
};

// Each code has a fifth byte, which the clearing in read_stream_header leaves zero, so the four
// characters read end as a C string.
struct AVIMEND_STRH {
    char fccType[5];
    char fccHandler[5];
    int64_t fields[10];
};

struct AVIMEND_STRF {
    int64_t size, width, height;
    int planes, bitCount;
    int64_t compression, imageSize, xResolution, yResolution, colorsUsed, colorsImportant;
};

struct AVIMEND_STRF_AUDS {
    int formatTag, channels;
    int64_t sampleRate, bytesPerSecond;
    int blockAlign, bitsPerSample;
};

// Shared by all routines of the rebuild, so two rebuilds must not run at the same time.
// AvimendRebuild clears it at the start of each run.
static AVIMEND_WALK aviWalk;
// Kept outside aviWalk so that clearing the walk does not reset a limit set beforehand.
static uint32_t aviIndexLimit = AVIMEND_MAX_INDEX_ENTRIES;

void AvimendSetIndexLimit(uint32_t entries)
{
    aviIndexLimit = entries ? entries : AVIMEND_MAX_INDEX_ENTRIES;
}

// Returns 1 on success, the opposite sense of fseeko. On a stream open for update, this
// positioning is also what stdio requires when the code turns from reading to writing.
static int AvimendSeek(FILE* file, int64_t position)
{
    return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0 ? 1 : 0;
}

// Steps through 14 fields of 4 bytes, the 56 bytes of AVIMEND_AVIH_SIZE, from the current
// position. The values are not kept; the result tells only whether all of them could be read.
static int read_avi_header(FILE* file)
{
    int fail = 0;
    for (int i = 0; i < 14; i++) {
        read_long(file, &fail);
        if (fail) {
            AvimendLogReadFail("read_avi_header", __LINE__, "read_long", file);
            return -1;
        }
    }
    return 0;
}

// Expects the file at the first byte of the "strh" data and reads 4 + 4 + 10 * 4 = 48 bytes, the
// minimum that parse_hdrl_list demands before calling it.
static int read_stream_header(FILE* file, AVIMEND_STRH* strh)
{
    memset(strh, 0, sizeof(*strh));
    if (read_chars(file, strh->fccType, 4) != 0 || read_chars(file, strh->fccHandler, 4) != 0) {
        AvimendLogReadFail("read_stream_header", __LINE__, "read_chars", file);
        return -1;
    }
    int fail = 0;
    for (int i = 0; i < 10; i++) {
        strh->fields[i] = read_long(file, &fail);
        if (fail) {
            AvimendLogReadFail("read_stream_header", __LINE__, "read_long", file);
            return -1;
        }
    }
    return 0;
}

// Reads the fields in file order, since nothing here seeks. The failure flag is tested after each
// run of equally wide fields, so the log can name the reader that failed.
static int read_stream_format(FILE* file, AVIMEND_STRF* strf)
{
    int fail = 0;
    strf->size = read_long(file, &fail);
    strf->width = read_long(file, &fail);
    strf->height = read_long(file, &fail);
    if (fail) {
        AvimendLogReadFail("read_stream_format", __LINE__, "read_long", file);
        return -1;
    }
    strf->planes = read_word(file, &fail);
    strf->bitCount = read_word(file, &fail);
    if (fail) {
        AvimendLogReadFail("read_stream_format", __LINE__, "read_word", file);
        return -1;
    }
    strf->compression = read_long(file, &fail);
    strf->imageSize = read_long(file, &fail);
    strf->xResolution = read_long(file, &fail);
    strf->yResolution = read_long(file, &fail);
    strf->colorsUsed = read_long(file, &fail);
    strf->colorsImportant = read_long(file, &fail);
    if (fail) {
        AvimendLogReadFail("read_stream_format", __LINE__, "read_long", file);
        return -1;
    }
    return 0;
}

static int read_stream_format_auds(FILE* file, AVIMEND_STRF_AUDS* strf)
{
    int fail = 0;
    strf->formatTag = read_word(file, &fail);
    strf->channels = read_word(file, &fail);
    if (fail) {
        AvimendLogReadFail("read_stream_format_auds", __LINE__, "read_word", file);
        return -1;
    }
    strf->sampleRate = read_long(file, &fail);
    strf->bytesPerSecond = read_long(file, &fail);
    if (fail) {
        AvimendLogReadFail("read_stream_format_auds", __LINE__, "read_long", file);
        return -1;
    }
    strf->blockAlign = read_word(file, &fail);
    strf->bitsPerSample = read_word(file, &fail);
    if (fail) {
        AvimendLogReadFail("read_stream_format_auds", __LINE__, "read_word", file);
        return -1;
    }
    return 0;
}

// A main or stream header too short for its fields or reaching past the
// list that holds it: the rebuild writes its counters into these headers, and
// no counters can make a file with such a header readable, so it is refused.
static void AvimendLogMisfit(const char* routine, int line, const char* id, int64_t size, int64_t position)
{
    printf("[%s:%d] %.4s of %lld bytes does not fit its list pos(%llx)\n", routine, line, id,
           static_cast<long long>(size), static_cast<unsigned long long>(position));
    aviWalk.misfits++;
}

// One "strl" list, from its first sub-chunk to end.
static void parse_hdrl_list(FILE* file, int64_t position, int64_t end)
{
    // A sub-chunk is looked at only when its whole 8-byte header lies inside the list.
    while (position + RIFF_CHUNK_HEADER_SIZE <= end) {
        char id[5] = {0};
        int fail = 0;
        if (!AvimendSeek(file, position) || read_chars(file, id, 4) != 0) {
            AvimendLogReadFail("parse_hdrl_list", __LINE__, "read_chars", file);
            return;
        }
        int64_t size = read_long(file, &fail);
        if (fail) {
            AvimendLogReadFail("parse_hdrl_list", __LINE__, "read_long", file);
            return;
        }
        int64_t data = position + RIFF_CHUNK_HEADER_SIZE;
        if (RiffFourccEqual(id, "strh") && (size < AVIMEND_STRH_SIZE || data + size > end)) {
            // Too short for its fields or reaching past its list: an unparsable
            // stream header, which ends the list.
            AvimendLogMisfit("parse_hdrl_list", __LINE__, id, size, position);
            // Forgets the previous stream header too, so that a later "strf" cannot advance a slot
            // on its behalf.
            aviWalk.lastStrh = AVIMEND_STRH_NONE;
            return;
        } else if (RiffFourccEqual(id, "strh")) {
            char type[5] = {0};
            if (read_chars(file, type, 4) != 0) {
                AvimendLogReadFail("parse_hdrl_list", __LINE__, "read_chars", file);
                return;
            }
            // Reading the type moved the file 4 bytes into the data. Going back lets
            // read_stream_header start with the type again; otherwise every field would be taken 4
            // bytes too late.
            AvimendSeek(file, data);
            AVIMEND_STRH strh;
            if (RiffFourccEqual(type, "vids")) {
                // The eleventh and later video headers are parsed and counted but not remembered,
                // which keeps the write inside the array. Their counters are not updated in the
                // file.
                if (aviWalk.videoSlot < AVIMEND_VIDEO_SLOTS) aviWalk.videoStrh[aviWalk.videoSlot] = data;
                if (read_stream_header(file, &strh) != 0) {
                    AvimendLogReadFail("parse_hdrl_list", __LINE__, "video read_stream_header", file);
                    return;
                }
                aviWalk.videoHeaders++;
                aviWalk.lastStrh = AVIMEND_STRH_VIDS;
            } else if (RiffFourccEqual(type, "auds")) {
                if (aviWalk.audioSlot < AVIMEND_AUDIO_SLOTS) aviWalk.audioStrh[aviWalk.audioSlot] = data;
                if (read_stream_header(file, &strh) != 0) {
                    AvimendLogReadFail("parse_hdrl_list", __LINE__, "audio read_stream_header", file);
                    return;
                }
                aviWalk.lastStrh = AVIMEND_STRH_AUDS;
            } else if (RiffFourccEqual(type, "txts")) {
                aviWalk.textStrh = data;
                if (read_stream_header(file, &strh) != 0) {
                    AvimendLogReadFail("parse_hdrl_list", __LINE__, "txts read_stream_header", file);
                    return;
                }
                aviWalk.lastStrh = AVIMEND_STRH_TXTS;
            } else {
                aviWalk.lastStrh = AVIMEND_STRH_NONE;
            }
        } else if (RiffFourccEqual(id, "strf")) {
            AVIMEND_STRF strf;
            AVIMEND_STRF_AUDS auds;
            // The file already stands at the format data, right after the size field. The kind
            // chosen by the preceding "strh" selects the layout, and for video and audio it
            // completes the slot, so the next header of that type goes into the next one.
            switch (aviWalk.lastStrh) {
            case AVIMEND_STRH_VIDS:
                aviWalk.videoSlot++;
                read_stream_format(file, &strf);
                break;
            case AVIMEND_STRH_AUDS:
                read_stream_format_auds(file, &auds);
                aviWalk.audioSlot++;
                break;
            case AVIMEND_STRH_TXTS:
                read_stream_format(file, &strf);
                break;
            default:
                break;
            }
            // One "strh" pairs with one "strf": a second format chunk in the same list finds NONE
            // and does not advance a slot again.
            aviWalk.lastStrh = AVIMEND_STRH_NONE;
        }
        position = data + size;   // each sub-chunk is left at its declared end
    }
}

// The "hdrl" list: the main header, then its "strl" lists; position is the
// first chunk after the list type.
static void parse_hdrl(FILE* file, int64_t position, int64_t end)
{
    char id[5] = {0};
    int fail = 0;
    if (position + RIFF_CHUNK_HEADER_SIZE > end || !AvimendSeek(file, position) || read_chars(file, id, 4) != 0) {
        AvimendLogReadFail("parse_hdrl", __LINE__, "read_chars", file);
        return;
    }
    int64_t size = read_long(file, &fail);
    if (fail) {
        AvimendLogReadFail("parse_hdrl", __LINE__, "read_long", file);
        return;
    }
    // The main header is written to only when it holds its fields inside the list.
    int64_t data = position + RIFF_CHUNK_HEADER_SIZE;
    if (RiffFourccEqual(id, "avih") && (size < AVIMEND_AVIH_SIZE || data + size > end)) {
        // An unparsable main header: logged, and the walk goes on.
        AvimendLogMisfit("parse_hdrl", __LINE__, id, size, position);
    } else if (RiffFourccEqual(id, "avih")) {
        aviWalk.avih = data;
        read_avi_header(file);
    }
    // RIFF chunks start at even distances, so an odd size is followed by a pad byte. A size of 57
    // moves on by 8 + 57 + 1 = 66 bytes.
    position += RIFF_CHUNK_HEADER_SIZE + size + (size & 1);

    while (position + RIFF_CHUNK_HEADER_SIZE <= end) {
        if (!AvimendSeek(file, position) || read_chars(file, id, 4) != 0) {
            AvimendLogReadFail("parse_hdrl", __LINE__, "read_chars", file);
            return;
        }
        size = read_long(file, &fail);
        if (fail) {
            AvimendLogReadFail("parse_hdrl", __LINE__, "read_long", file);
            return;
        }
        int64_t chunkEnd = position + RIFF_CHUNK_HEADER_SIZE + size;
        if (RiffFourccEqual(id, "LIST")) {
            char type[5] = {0};
            if (read_chars(file, type, 4) != 0) {
                AvimendLogReadFail("parse_hdrl", __LINE__, "read_chars", file);
                return;
            }
            // A "strl" that claims to reach beyond "hdrl" is clipped to the end of "hdrl", so its
            // sub-chunks are not taken from whatever follows.
            if (RiffFourccEqual(type, "strl"))
                parse_hdrl_list(file, position + RIFF_LIST_HEADER_SIZE, chunkEnd < end ? chunkEnd : end);
        }
        position = chunkEnd + (size & 1);
    }
}

// Indexes and counts the pending chunk, now proven complete by its successor.
// 0 when the index cannot take it (the walk ends there).
static int AvimendKeepPending()
{
    AVIMEND_PENDING* chunk = &aviWalk.pending;
    // Nothing is pending before the first chunk, which counts as success so that the walk can
    // begin.
    if (!chunk->valid) return 1;
    size_t entries = aviWalk.indexUsed / RIFF_INDEX_ENTRY_SIZE;
    // Header, payload and pad together: a payload of 1001 bytes adds 8 + 1001 + 1 = 1010. The sum
    // goes into a local first, so a refusal below leaves the walk unchanged.
    uint64_t length = aviWalk.moviLength + RIFF_CHUNK_HEADER_SIZE + chunk->size + chunk->pad;
    // The rebuilt file must still fit a 32-bit RIFF size.
    uint64_t end = static_cast<uint64_t>(aviWalk.moviList) + RIFF_LIST_HEADER_SIZE + length + RIFF_CHUNK_HEADER_SIZE +
                   (entries + 1) * RIFF_INDEX_ENTRY_SIZE + RIFF_TRAILER_SIZE;
    // Refusing ends the walk but not the rebuild: the chunks kept so far still get their index.
    // The size limit also ensures that the chunk position stored below fits its 32-bit field.
    if (entries >= aviIndexLimit || end - 8 > AVIMEND_RIFF_LIMIT) return 0;
    if (aviWalk.indexUsed == aviWalk.indexCapacity) {
        // Starts at 10240 bytes, room for 640 entries of 16 bytes, and then doubles. Both are
        // whole multiples of an entry, so the equality test above catches a full buffer exactly.
        size_t capacity = aviWalk.indexCapacity ? aviWalk.indexCapacity * 2 : AVIMEND_INDEX_STEP;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // allocated; it still holds the earlier entries and is freed by AvimendRebuild.
        uint8_t* grown = static_cast<uint8_t*>(realloc(aviWalk.index, capacity));
        if (!grown) return 0;
        aviWalk.index = grown;
        aviWalk.indexCapacity = capacity;
    }
    RiffIndexEntry entry;
    memcpy(entry.fourcc, chunk->fourcc, 4);
    entry.flags = chunk->flags;
    // Offset of the chunk header from the start of the file, not from the "movi" list.
    entry.offset = static_cast<uint32_t>(chunk->position);
    entry.size = chunk->size;
    RiffPackIndexEntry(entry, aviWalk.index + aviWalk.indexUsed);
    aviWalk.indexUsed += RIFF_INDEX_ENTRY_SIZE;

    // Video is counted per stream number, while audio and text each have one counter for all their
    // stream numbers. The number indexes video directly, which parse_movi permits by accepting
    // only 0 to 10.
    AVIMEND_COUNTER* counter = chunk->kind == AVIMEND_STRH_VIDS   ? &aviWalk.video[chunk->stream]
                               : chunk->kind == AVIMEND_STRH_AUDS ? &aviWalk.audio
                                                                  : &aviWalk.text;
    counter->present = 1;
    counter->frames++;
    counter->bytes += chunk->size;
    aviWalk.moviLength = length;
    chunk->valid = 0;
    return 1;
}

// Compares plain characters, so a byte above 127 from a damaged header is simply no digit; isdigit
// is undefined for negative values.
static int AvimendIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Up to 13 bytes at position (a chunk header and the first payload bytes)
// through a small window: the walk visits thousands of chunks and needs only
// these bytes of each, and a short chunk's successor is often in the window.
static ssize_t AvimendPeek(int fd, int64_t position, uint8_t* out, size_t size)
{
    // Refills from position unless the whole request lies in the window. With a window from 1000
    // to 3048, 13 bytes at 3040 would end at 3053, so the window is read anew from 3040. The
    // cleared peekLength forces a read on the first call.
    if (position + static_cast<int64_t>(size) > aviWalk.peekStart + aviWalk.peekLength ||
        position < aviWalk.peekStart) {
        aviWalk.peekStart = position;
        aviWalk.peekLength = pread(fd, aviWalk.peek, sizeof aviWalk.peek, static_cast<off_t>(position));
        if (aviWalk.peekLength < 0) {
            // Leaves the window empty after a failed read, so that its old bytes cannot be served
            // for the new position.
            aviWalk.peekLength = 0;
            return -1;
        }
    }
    // Fewer bytes than asked for remain when the read came up short, as at the end of the file.
    // The caller gets the reduced count and must check it before using the bytes.
    int64_t available = aviWalk.peekStart + aviWalk.peekLength - position;
    size_t copied = available < static_cast<int64_t>(size) ? static_cast<size_t>(available) : size;
    memcpy(out, aviWalk.peek + (position - aviWalk.peekStart), copied);
    return static_cast<ssize_t>(copied);
}

// The chunks of "movi" from position on, while their headers stay plausible.
static void parse_movi(FILE* file, int64_t position)
{
    // pread works on the descriptor and bypasses the stdio buffer, so buffered output has to reach
    // the file first.
    fflush(file);
    int fd = fileno(file);
    // The bound is the real file length; the size stored in the "movi" list is not consulted. In a
    // file of 5000 bytes, a chunk at 4000 claiming 2000 puts the next header at 6008, so the loop
    // ends and that chunk stays pending.
    while (position + RIFF_CHUNK_HEADER_SIZE <= aviWalk.length) {
        uint8_t head[RIFF_CHUNK_HEADER_SIZE + 5] = {0};
        ssize_t got = AvimendPeek(fd, position, head, sizeof head);
        if (got < RIFF_CHUNK_HEADER_SIZE) {
            AvimendLogReadFailAt("parse_movi", __LINE__, "read_chars", position);
            break;
        }
        const char* id = reinterpret_cast<const char*>(head);
        int64_t size = RiffGetLe32(head + 4);
        int kind = AVIMEND_STRH_NONE;
        if (memcmp(id + 2, "dc", 2) == 0) {
            kind = AVIMEND_STRH_VIDS;
        } else if (memcmp(id + 2, "wb", 2) == 0) {
            kind = AVIMEND_STRH_AUDS;
        } else if (memcmp(id + 2, "tx", 2) == 0) {
            kind = AVIMEND_STRH_TXTS;
        }
        // An unknown type, an empty payload or one above 5 MiB marks the end of usable data.
        // Nothing is skipped to search for later chunks, since without a believable size the next
        // header cannot be located.
        if (kind == AVIMEND_STRH_NONE || size < 1 || size > AVIMEND_MAX_CHUNK_SIZE) break;
        if (!AvimendIsDigit(id[0]) || !AvimendIsDigit(id[1])) break;
        // Two digits give the stream number: "03dc" is video stream 3, and "10dc" is the highest
        // accepted. "11dc" ends the walk, because the counters stop at 10.
        unsigned stream = static_cast<unsigned>(id[0] - '0') * 10 + static_cast<unsigned>(id[1] - '0');
        if (stream > 10) break;

        // This header proves the chunk before it complete.
        if (!AvimendKeepPending()) break;

        // Audio and text chunks keep this flag; only video is examined further.
        uint8_t flags = RIFF_INDEX_KEYFRAME;
        if (kind == AVIMEND_STRH_VIDS) {
            // Start code and type byte take 5 bytes. A shorter payload is read as far as it goes
            // and is never marked as a key frame.
            int want = size < 5 ? static_cast<int>(size) : 5;
            if (got < RIFF_CHUNK_HEADER_SIZE + want) {
                AvimendLogReadFailAt("parse_movi", __LINE__, "read_chars_bin", position + got);
                break;
            }
            // A key frame begins with a sequence (H.264) or video (H.265) parameter set.
            const uint8_t* payload = head + RIFF_CHUNK_HEADER_SIZE;
            int key = want == 5 && payload[0] == 0 && payload[1] == 0 && payload[2] == 0 && payload[3] == 1 &&
                      (payload[4] == 0x67 || payload[4] == 0x40);
            flags = key ? RIFF_INDEX_KEYFRAME : 0;
        }
        AVIMEND_PENDING* chunk = &aviWalk.pending;
        // Takes the place of the chunk just kept. The one still pending when the loop ends is
        // never indexed, even if it was whole, and the rebuilt index is written from its position
        // on.
        chunk->valid = 1;
        memcpy(chunk->fourcc, id, 4);
        chunk->flags = flags;
        chunk->position = position;
        chunk->size = static_cast<uint32_t>(size);
        chunk->pad = static_cast<int>(size & 1);
        chunk->kind = kind;
        chunk->stream = static_cast<int>(stream);
        position += RIFF_CHUNK_HEADER_SIZE + size + (size & 1);
    }

    // Adds up kept chunks only, so the last chunk seen is missing from the printed numbers.
    uint32_t videoFrames = 0;
    for (int i = 0; i < AVIMEND_VIDEO_STREAMS; i++) videoFrames += aviWalk.video[i].frames;
    printf("\n");
    printf("recovery frame information\n");
    printf("video frame : %u\n", videoFrames);
    printf("audio frame : %u\n", aviWalk.audio.frames);
    printf("data frame : %u\n", aviWalk.text.frames);
    printf("\n");
    printf("parse done\n");
}

// The top-level chunks from offset 12 until the "movi" list.
static void parse_riff(FILE* file)
{
    // Skips "RIFF", the size and the form type, 4 bytes each.
    int64_t position = 12;
    // The arithmetic is signed, so a file shorter than 8 bytes gives a negative bound and the loop
    // does not run.
    while (position < aviWalk.length - 8) {
        char id[5] = {0};
        int fail = 0;
        if (!AvimendSeek(file, position) || read_chars(file, id, 4) != 0) {
            AvimendLogReadFail("parse_riff", __LINE__, "read_chars", file);
            return;
        }
        int64_t size = read_long(file, &fail);
        if (fail) {
            AvimendLogReadFail("parse_riff", __LINE__, "read_long", file);
            return;
        }
        int64_t next = position + RIFF_CHUNK_HEADER_SIZE + size;
        if (RiffFourccEqual(id, "LIST")) {
            char type[5] = {0};
            if (read_chars(file, type, 4) != 0) {
                AvimendLogReadFail("parse_riff", __LINE__, "read_chars", file);
                return;
            }
            if (RiffFourccEqual(type, "hdrl")) {
                // Clipped to the file length, so that a "hdrl" with an excessive size is still
                // parsed as far as the file goes.
                parse_hdrl(file, position + RIFF_LIST_HEADER_SIZE, next < aviWalk.length ? next : aviWalk.length);
            } else if (RiffFourccEqual(type, "movi")) {
                // The walk stops after this list, so the headers have to come before it to be
                // found.
                aviWalk.moviList = position;
                parse_movi(file, position + RIFF_LIST_HEADER_SIZE);
                return;
            }
        } else if (!RiffFourccEqual(id, "JUNK") && !RiffFourccEqual(id, "PAD ")) {
            // An empty chunk of another type is taken as the end of written data, as in a
            // zero-filled stretch. "JUNK", "PAD " and "idx1" may be empty, and the walk passes
            // over them.
            if (size == 0 && !RiffFourccEqual(id, "idx1")) return;
        }
        if (next > aviWalk.length && !RiffFourccEqual(id, "LIST")) {
            // A chunk reaching past the end: nothing after it can be found.
            printf("[%s:%d] invalid chunk size (%lld)\n", "parse_riff", __LINE__, static_cast<long long>(size));
            return;
        }
        position = next;
    }
}

// The values of the rebuilt file, written in place; 0 when every write went through.
static int AvimendRewrite(FILE* file, const char* path, int junkFill, int64_t* end)
{
    int failed = 0;
    // Writes one 32-bit value at an absolute position. A failure is remembered rather than
    // returned, so a group of calls can be followed by a single test of failed.
    auto put = [&](int64_t position, uint32_t value) {
        if (!AvimendSeek(file, position) || write_long(file, value) != 0) failed = 1;
    };
    printf("Start\n");
    printf("Start 1\n");

    // Audio and text add at most one stream each, and every video number with frames adds one:
    // chunks of "00dc", "01dc" and "02wb" make 3.
    uint32_t streams = aviWalk.audio.present + aviWalk.text.present;
    for (int i = 0; i < AVIMEND_VIDEO_STREAMS; i++) streams += aviWalk.video[i].frames ? 1 : 0;
    if (aviWalk.avih) {
        put(aviWalk.avih + 12, 0x110);   // index present, interleaved
        // The main header gets the frame count of video stream 0 alone, not the sum over all
        // streams.
        put(aviWalk.avih + 16, aviWalk.video[0].frames);
        put(aviWalk.avih + 24, streams);
    }
    // Slot i takes the count of stream number i, so the video headers must stand in the file in
    // the order of their stream numbers. Unused slots hold 0 and are skipped, which protects the
    // start of the file.
    for (int i = 0; i < AVIMEND_VIDEO_SLOTS; i++)
        if (aviWalk.videoStrh[i]) put(aviWalk.videoStrh[i] + 32, aviWalk.video[i].frames);
    // The length is counted in units of 2 bytes: 16000 payload bytes give 8000. Every remembered
    // audio header gets the same total, since audio has one counter.
    for (int i = 0; i < AVIMEND_AUDIO_SLOTS; i++)
        if (aviWalk.audioStrh[i]) put(aviWalk.audioStrh[i] + 32, static_cast<uint32_t>(aviWalk.audio.bytes / 2));
    if (aviWalk.textStrh) {
        put(aviWalk.textStrh + 20, 1);
        put(aviWalk.textStrh + 24, 50);
        put(aviWalk.textStrh + 28, 0);
        put(aviWalk.textStrh + 32, aviWalk.text.frames);
    }
    // Stops before the list, index and trailer are touched when a header value could not be
    // written.
    if (failed) return 1;

    // The list size covers the 4-byte type code plus the kept chunks, so a moviLength of 1010 is
    // stored as 1014.
    if (!AvimendSeek(file, aviWalk.moviList) || write_chars_bin(file, "LIST", 4) != 0 ||
        write_long(file, static_cast<uint32_t>(4 + aviWalk.moviLength)) != 0 || write_chars_bin(file, "movi", 4) != 0)
        return 1;
    int64_t position = aviWalk.moviList + RIFF_LIST_HEADER_SIZE + static_cast<int64_t>(aviWalk.moviLength);
    if (!AvimendSeek(file, position)) return 1;
    if (aviWalk.indexUsed) {
        // The index follows the last kept chunk directly and overwrites what was there. That is
        // possible because the walk has finished and its result is held in memory.
        if (write_chars_bin(file, "idx1", 4) != 0 || write_long(file, static_cast<uint32_t>(aviWalk.indexUsed)) != 0 ||
            write_chars_bin(file, aviWalk.index, static_cast<int>(aviWalk.indexUsed)) != 0)
            return 1;
        position += RIFF_CHUNK_HEADER_SIZE + static_cast<int64_t>(aviWalk.indexUsed);
    }
    std::vector<uint8_t> trailer = RiffBuildTrailer(path);
    if (write_chars_bin(file, trailer.data(), RIFF_TRAILER_SIZE) != 0) return 1;
    position += RIFF_TRAILER_SIZE;
    *end = position;
    // The RIFF size leaves out the 8 bytes of "RIFF" and the size itself. It is put after the
    // list, index and trailer, so a failure in one of those leaves the old value in place.
    put(4, static_cast<uint32_t>(position - 8));
    if (failed) return 1;

    // Stale bytes behind the new end become the payload of a chunk outside the
    // RIFF size; a short leftover is left as it is.
    if (junkFill && aviWalk.length > position + 128) {
        // The payload size excludes the new 8-byte header: with an old length of 10000 and a new
        // end at 9000, the chunk declares 992 and ends exactly at the old length. A remainder too
        // large for 32 bits is left uncovered without failing the rebuild.
        uint64_t junk = static_cast<uint64_t>(aviWalk.length - position - RIFF_CHUNK_HEADER_SIZE);
        if (junk <= AVIMEND_RIFF_LIMIT) {
            if (!AvimendSeek(file, position) || write_chars_bin(file, "JUNK", 4) != 0 ||
                write_long(file, static_cast<uint32_t>(junk)) != 0)
                return 1;
        }
    }
    printf("recovery done\n");
    return 0;
}

int AvimendRebuild(FILE* file, const char* path, int junkFill, int64_t* end)
{
    *end = 0;
    // Zero is the starting value of every field, including the offsets that mean not found. The
    // index pointer can be overwritten because the previous run freed it.
    memset(&aviWalk, 0, sizeof(aviWalk));
    struct stat info;
    // Flushing first makes the size from fstat include anything still buffered. A return here
    // comes before any index is allocated.
    if (fflush(file) != 0 || fstat(fileno(file), &info) != 0) return 1;
    aviWalk.length = static_cast<int64_t>(info.st_size);

    parse_riff(file);

    int result = 1;
    // All checks come before AvimendRewrite, so a file refused here has not been changed by the
    // rebuild.
    if (aviWalk.misfits) {
        printf("invalid header: %d main or stream header(s) do not fit their list\n", aviWalk.misfits);
    } else if (!aviWalk.video[0].present || aviWalk.video[0].frames == 0 || aviWalk.video[0].bytes == 0) {
        printf("invalid movi parsing data\n");
    } else {
        result = 0;
        // Each declared video stream must have at least one kept frame under its own number. With
        // two headers but only "00dc" chunks, i = 1 fails and nothing is written. The first test
        // keeps i inside the counter array when there are more than 11 headers.
        for (int i = 0; i < aviWalk.videoHeaders; i++) {
            if (i >= AVIMEND_VIDEO_STREAMS || aviWalk.video[i].frames == 0) {
                printf("ch[%d] has no video!\n", i);
                result = 1;
                break;
            }
        }
        if (result == 0) result = AvimendRewrite(file, path, junkFill, end);
    }
    // Reached whether the file was refused, failed or was rewritten; free accepts the null pointer
    // left when no chunk was kept.
    free(aviWalk.index);
    aviWalk.index = nullptr;
    return result;
}
