// The board's video plane: the display layer under the user interface that
// the player and the recorder's live view show video on. On the board the
// display engine owns it; on a simulated board it is a shared frame in the
// board folder ("/sim/video.plane"): a 64-byte header, then the picture,
// 800 x 480 pixels of four bytes (blue, green, red, unused), rows top first.
// The screen's display composes it under its transparent pixels.
//
// Writers put whole pictures under an exclusive lock on the file, readers
// copy under a shared one, so no copy is ever half of one picture and half
// of the next; the header's sequence counts the pictures, and a writer wakes
// the readers that wait on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#define BOARD_PLANE_PATH "/sim/video.plane"
#define BOARD_PLANE_WIDTH 800
#define BOARD_PLANE_HEIGHT 480
#define BOARD_PLANE_HEADER_SIZE 64

struct BOARD_PLANE_HEADER {
    char magic[8];          //  0 "KDPLANE"
    uint32_t version;       //  8 1
    uint32_t width;         // 12
    uint32_t height;        // 16
    uint32_t stride;        // 20 bytes per row
    char format[4];         // 24 "BGRX"
    uint32_t sequence;      // 28 odd while a picture is written; 2 more per picture
    uint32_t shown;         // 32 1 while a writer shows a picture, 0 blank
    int32_t writer;         // 36 pid of the last writer
    int32_t presenter;      // 40 pid of the display that composes the plane, 0 none
    uint8_t reserved[20];   // 44
};
static_assert(sizeof(BOARD_PLANE_HEADER) == BOARD_PLANE_HEADER_SIZE, "the plane's header is 64 bytes");

class BoardVideoPlane {
public:
    BoardVideoPlane() = default;
    ~BoardVideoPlane();
    BoardVideoPlane(const BoardVideoPlane&) = delete;
    BoardVideoPlane& operator=(const BoardVideoPlane&) = delete;

    // Maps the plane, making it when missing. False on the board itself and
    // without a board folder (the caller then shows no video).
    bool Open();
    void Close();
    bool IsOpen() const { return header_ != nullptr; }
    int Width() const { return BOARD_PLANE_WIDTH; }
    int Height() const { return BOARD_PLANE_HEIGHT; }
    size_t Stride() const { return BOARD_PLANE_WIDTH * 4; }

    // Writes a whole picture (Stride() x Height() bytes) and marks it shown.
    void Write(const uint8_t* pixels);
    // Black and not shown: nothing is composed under the screen.
    void Blank();

    // Copies rows y..y+h-1, columns x..x+w-1 (w x 4 bytes a row) into out.
    // False when the plane shows nothing (or is not open). The header's
    // sequence as it stood for the copy goes to *sequence, shown or not.
    bool Read(int x, int y, int w, int h, std::vector<uint8_t>* out, uint32_t* sequence = nullptr) const;
    bool Shown() const;
    // Pictures written so far.
    uint32_t Frames() const;
    uint32_t Sequence() const;
    // Sleeps until the sequence is no longer `seen` (a writer began or ended
    // a picture, or blanked the plane), or timeoutMs passed, or Wake() was
    // called; the sequence then. A plane that does not change costs nothing.
    uint32_t WaitForChange(uint32_t seen, int timeoutMs) const;
    // Ends the waits of WaitForChange at once, in every process.
    void Wake() const;

    // The display that composes the plane says so; another display then
    // leaves the plane to it.
    void SetPresenter();
    bool HasPresenter() const;

private:
    void Put(const uint8_t* pixels, bool shown);

    int fd_ = -1;
    BOARD_PLANE_HEADER* header_ = nullptr;
    uint8_t* pixels_ = nullptr;
    size_t size_ = 0;
};
