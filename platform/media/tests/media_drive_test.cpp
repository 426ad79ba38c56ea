// Drive recording: files rolled over every infdur seconds, good for the repair
// tool and ffprobe, named and reported one by one, the stop waiting for the last.
#include "media_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <algorithm>
#include <set>
#include <thread>

namespace mediatest {
namespace {

// Adds nothing to BoardTest; it gives the drive tests a suite name of their own.
class DriveTest : public BoardTest {};

// Bytes of each video stream's chunks, from the index.
std::map<std::string, uint64_t> VideoBytes(const std::vector<IndexedChunk>& index)
{
    std::map<std::string, uint64_t> bytes;
    // The fourcc holds the stream number and then the kind, so "00dc" is video of stream 0 and the
    // audio and text chunks are passed over.
    for (const IndexedChunk& c : index)
        if (c.fourcc.compare(2, 2, "dc") == 0) bytes[c.fourcc] += c.size;
    return bytes;
}

// Ten seconds at three seconds per file should give three full files and a shorter last one. The
// files are checked against the call log, the reports, the folder, ffprobe and their own index.
TEST_F(DriveTest, TenSecondsOfTwoCamerasRollOverIntoGoodFiles)
{
    REQUIRE_TOOLS();
    ClientOptions options;
    options.cameras = {{1920, 1080, 30, 7000000}, {1280, 720, 30, 5000000}};
    options.infdur = 3;
    options.fixedDrv = 98795520;
    options.cardSize = 8ull << 30;
    StartClient(options);
    Sleep(10000);
    ASSERT_EQ(client_->Stop(), 0);

    // The stop returned after the last finished-file call.
    std::vector<std::string> log = MediaSimReadLog();
    size_t lastDone = 0, stop = 0;
    // Keeps the position of the last match of each kind, so the comparison below is between the
    // final finished-file call and the stop.
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].compare(0, 14, "callback done ") == 0) lastDone = i;
        if (log[i].compare(0, 10, "QMRBB_Stop") == 0) stop = i;
    }
    EXPECT_GT(stop, lastDone);

    // Every name is followed by its finished-file call, good ones all.
    std::vector<Report> reports = client_->Reports();
    std::vector<std::string> names = client_->Names();
    // These two are ASSERTs because the loop below indexes both lists with the same i.
    ASSERT_GE(reports.size(), 3u);
    ASSERT_EQ(names.size(), reports.size());
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].name, names[i]);
        EXPECT_EQ(reports[i].type, QMRBB_TYPE_INF);
        EXPECT_EQ(reports[i].bad, 0) << reports[i].name;
        EXPECT_NE(reports[i].final, "") << reports[i].name;
    }
    std::vector<std::string> files = ListFolder(Host("/mnt/mmc/Normal"), ".avi");
    // As many files in the folder as reports: no recording is left there without having been
    // reported.
    ASSERT_EQ(files.size(), reports.size());

    for (size_t i = 0; i < reports.size(); ++i) {
        std::string host = Host(reports[i].final);
        SCOPED_TRACE(reports[i].final);
        EXPECT_EQ(AvimendTest(host), 0);
        std::string error;
        std::vector<ProbeStream> streams = Probe(host, &error);
        EXPECT_EQ(error, "");
        // The stream counts must hold before streams[0] to streams[2] are read below.
        ASSERT_EQ(CountType(streams, "video"), 2);
        ASSERT_EQ(CountType(streams, "audio"), 1);
        EXPECT_EQ(streams[0].codec, "h264");
        EXPECT_EQ(streams[0].width, 1920);
        EXPECT_EQ(streams[0].height, 1080);
        EXPECT_EQ(streams[1].codec, "h264");
        EXPECT_EQ(streams[1].width, 1280);
        EXPECT_EQ(streams[1].height, 720);
        EXPECT_EQ(streams[2].codec, "pcm_s16le");
        EXPECT_EQ(streams[2].sampleRate, 16000);
        EXPECT_EQ(streams[2].channels, 1);
        // Full segments hold infdur times the frame rate; the last one is cut by the stop.
        for (int v = 0; v < 2; ++v) {
            // 3 seconds at 30 frames per second are 90 frames, with 2 either way for where the cut
            // falls. The last file has only the upper bound, 90 + 2, because the stop can come at
            // any point in it.
            if (i + 1 < reports.size()) {
                EXPECT_NEAR(streams[v].frames, 90, 2);
            } else {
                EXPECT_LE(streams[v].frames, 92);
            }
        }

        // Each stream opens with a key frame, and key frames begin with the sequence parameter set.
        std::vector<IndexedChunk> index = ReadIndex(host);
        std::set<std::string> seen;
        for (const IndexedChunk& c : index) {
            if (c.fourcc.compare(2, 2, "dc") != 0) continue;
            // Five bytes are enough: the four-byte start code and the NAL header. The low five
            // bits of 0x67 are 7, the type of a sequence parameter set.
            std::vector<uint8_t> head = ChunkHead(host, c.offset, 5);
            bool sps = head == std::vector<uint8_t>{0, 0, 0, 1, 0x67};
            // insert reports true only for the first chunk of a stream, so the opening check runs
            // once per stream and file.
            if (seen.insert(c.fourcc).second) {
                EXPECT_TRUE(c.flags & 0x10) << c.fourcc << " opens without a key frame";
            }
            // 0x10 is the key frame flag of an AVI index entry. The equality works both ways: a
            // key frame without the parameter set fails, and so does a parameter set in a chunk
            // that is not flagged.
            EXPECT_EQ(sps, (c.flags & 0x10) != 0) << c.fourcc << " at " << c.offset;
        }
        // Bit rates close to the configured ones (full segments).
        if (i + 1 < reports.size()) {
            std::map<std::string, uint64_t> bytes = VideoBytes(index);
            // Bytes times 8 over the 3 seconds of a full file. At 7000000 bits per second that is
            // about 2625000 bytes, and 15 percent allows 5950000 to 8050000 bits per second. The
            // 3.0 has to follow infdur.
            EXPECT_NEAR(bytes["00dc"] * 8 / 3.0, 7000000, 7000000 * 0.15);
            EXPECT_NEAR(bytes["01dc"] * 8 / 3.0, 5000000, 5000000 * 0.15);
        }
    }
}

// The durations differ from one another, so a value that ended up in the wrong field would show in
// the log line.
TEST_F(DriveTest, CallLogCarriesTheRecordsAsGiven)
{
    ClientOptions options;
    options.infdur = 7;
    options.prvevt = 4;
    options.evtdur = 9;
    StartClient(options);
    ASSERT_EQ(client_->Stop(), 0);
    std::vector<std::string> starts = LogLines("QMRBB_Start ");
    ASSERT_EQ(starts.size(), 1u);
    const char* expected[] = {"storage[0].name=SD-1",   "storage[0].enable=1",       "storage[0].infdur=7",
                              "storage[0].prvevt=4",    "storage[0].evtdur=9",       "storage[0].margin=10000",
                              "storage[0].rtype=15",    "storage[0].startrtype=1",   "storage[0].fileMan=set",
                              "storage[0].maxfilesize=157286400", "stopCallback=set", "fbdev=/dev/fb0", "ret=0"};
    // The space put in front makes the match begin at a field name, so "ret=0" can't be found as
    // the tail of a longer name.
    for (const char* field : expected) EXPECT_NE(starts[0].find(std::string(" ") + field), std::string::npos) << field;
    std::vector<std::string> media = LogLines("QMRBB_SetMedia ");
    ASSERT_EQ(media.size(), 1u);
    for (const char* field : {"totalvideo=2", "vparam[0].captureWidth=320", "vparam[1].bitrate=400000",
                              "vparam[0].inputFormat=NV21", "vparam[0].codec=H264", "sampleRate=16000", "ret=0"})
        EXPECT_NE(media[0].find(std::string(" ") + field), std::string::npos) << field;
}

// The tests below want one file per run, however slowly a busy machine records.
ClientOptions OneFilePerRun()
{
    ClientOptions options;
    // Far longer than these tests record, so no rollover adds a second file and the report counts
    // can be exact.
    options.infdur = 30;
    return options;
}

// A second start without a stop in between has to end the first run itself: its file is finished
// and reported, but the stop callback, which is for errors, stays silent.
TEST_F(DriveTest, StartWhileStartedClosesTheFilesWithoutAStopReport)
{
    StartClient(OneFilePerRun());
    ASSERT_TRUE(WaitForFrontVideo(1));
    ASSERT_EQ(client_->Start(), 0);
    // The first run's file was closed and reported before the second start returned.
    std::vector<Report> reports = client_->Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].bad, 0);
    Sleep(1500);
    ASSERT_EQ(client_->Stop(), 0);
    // One file from each run: the first closed by the restart, the second by the stop.
    EXPECT_EQ(client_->Reports().size(), 2u);
    EXPECT_TRUE(client_->StopErrors().empty());
}

TEST_F(DriveTest, OverlayLineIsAskedForEverySecondOfFrontVideo)
{
    ClientOptions options;
    options.infdur = 30;
    StartClient(options);
    ASSERT_TRUE(WaitForFrontVideo(2));
    ASSERT_EQ(client_->Stop(), 0);
    // At least as many requests as whole seconds of front video went into the file.
    std::vector<std::string> closes = LogLines("file close ");
    // Exactly one close line, so the frame count read below covers the whole run.
    ASSERT_EQ(closes.size(), 1u);
    size_t at = closes[0].find(" video=");
    ASSERT_NE(at, std::string::npos);
    // 7 is the length of " video=", so the number is read from right behind the equals sign.
    int frames = atoi(closes[0].c_str() + at + 7);
    // More than 15 frames make the quotient below at least 1, so a run without a single overlay
    // request can't pass. The division rounds down: 44 frames ask for 2 requests.
    EXPECT_GT(frames, 15);
    EXPECT_GE(client_->OverlayCalls(), frames / 15);
}

TEST_F(DriveTest, StillImagesOnePerChannelChannelZeroLast)
{
    REQUIRE_TOOLS();
    StartClient(ClientOptions());
    ASSERT_TRUE(WaitForFrontVideo(0));
    ASSERT_EQ(QMRBB_CaptureJpeg(client_->Handle(), QMRBB_JPEG_MANUAL, 0), 0);
    // Waits for both pictures before the stop, so the test does not depend on what a stop does
    // with a request still under way.
    ASSERT_TRUE(client_->WaitForReports(QMRBB_JPEG_MANUAL, 2));
    ASSERT_EQ(client_->Stop(), 0);
    std::vector<Report> jpegs;
    for (const Report& r : client_->Reports())
        if (r.jpeg) jpegs.push_back(r);
    ASSERT_EQ(jpegs.size(), 2u);
    // The order of the reports is part of the check: channel 1 first and channel 0 last, so a
    // client can take the report of channel 0 as the end of the set.
    EXPECT_EQ(jpegs[0].channel, 1);
    EXPECT_EQ(jpegs[1].channel, 0);
    for (const Report& r : jpegs) {
        EXPECT_EQ(r.bad, 0);
        EXPECT_NE(r.name.find("/mnt/mmc/Jpg/"), std::string::npos) << r.name;
        std::vector<ProbeStream> streams = Probe(Host(r.name));
        ASSERT_EQ(streams.size(), 1u) << r.name;
        EXPECT_EQ(streams[0].codec, "mjpeg");
        EXPECT_EQ(streams[0].width, 320);
    }
}

// Durations and sizes of 0, and pictures of no size, must not break recording.
TEST_F(DriveTest, ZeroDurationUsesTheDefaultInsteadOfRollingOverAtOnce)
{
    ClientOptions options;
    options.infdur = 0;
    StartClient(options);
    ASSERT_TRUE(WaitForFrontVideo(2));
    // Checked while still recording: with the 0 taken literally, file after file would have been
    // named by now.
    EXPECT_EQ(client_->Names().size(), 1u);
    ASSERT_EQ(client_->Stop(), 0);
    ASSERT_EQ(client_->Reports().size(), 1u);
    EXPECT_EQ(client_->Reports()[0].bad, 0);
}

TEST_F(DriveTest, ChannelWithoutPictureIsSkipped)
{
    REQUIRE_TOOLS();
    ClientOptions options = OneFilePerRun();
    // The second camera has no width or height. The start must still succeed, and the file must
    // then have one video stream instead of two and still pass the repair tool's test.
    options.cameras = {{320, 240, 15, 500000}, {0, 0, 15, 500000}};
    StartClient(options);
    ASSERT_TRUE(WaitForFrontVideo(1));
    ASSERT_EQ(client_->Stop(), 0);
    ASSERT_EQ(client_->Reports().size(), 1u);
    std::vector<ProbeStream> streams = Probe(Host(client_->Reports()[0].final));
    EXPECT_EQ(CountType(streams, "video"), 1);
    EXPECT_EQ(AvimendTest(Host(client_->Reports()[0].final)), 0);
}

TEST_F(DriveTest, NoFixedSizeAnywhereFallsBackToTheDefaultLimit)
{
    ClientOptions options = OneFilePerRun();
    options.fileManager = false;
    // The client is set up but not started, so that the start record can still be changed before
    // Start hands it over.
    StartClient(options, false);
    // Together with the missing file manager this leaves no source for a file size, so the limit
    // of 157286400 bytes (150 MiB) in the log has to be the default.
    client_->StartRecord().storage[0].maxfilesize = 0;
    ASSERT_EQ(client_->Start(), 0);
    ASSERT_TRUE(WaitForFrontVideo(1));
    ASSERT_EQ(client_->Stop(), 0);
    std::vector<std::string> opens = LogLines("file open ");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_NE(opens[0].find("limit=157286400"), std::string::npos) << opens[0];
    ASSERT_EQ(client_->Reports().size(), 1u);
    EXPECT_EQ(client_->Reports()[0].bad, 0);
}

// Payloads of the chunks of one kind ("01wb", "03tx").
std::vector<std::vector<uint8_t>> Payloads(const std::string& host, const std::string& fourcc)
{
    std::vector<std::vector<uint8_t>> out;
    // Passing the chunk's full size makes ChunkHead return the whole payload, in index order, so
    // front and back below are the first and last chunk recorded.
    for (const IndexedChunk& c : ReadIndex(host))
        if (c.fourcc == fourcc) out.push_back(ChunkHead(host, c.offset, c.size));
    return out;
}

// Audio blocks the framework made so far: it makes them with the text
// records, so these tell how far both have come.
std::atomic<int> audioBlocks{0};
// Runs on a thread of the framework while the test polls the count, hence the atomic.
int CountAudioBlock(void*, int)
{
    return ++audioBlocks;
}

// Three phases in one recording: before user data, with user data, and muted. The first and the
// last chunk of each stream then show the state before and after a change, without depending on
// the exact moment it took effect.
TEST_F(DriveTest, TextStreamCarriesTheLatestUserDataAndTheSoundIsZeroWhileMuted)
{
    StartClient(OneFilePerRun(), false);
    QMRBB_MEDIA_PARAM media = client_->Media();
    // The callback has to be in place before Start, as the waits below are counted in audio
    // blocks.
    media.audioDumpCallback = CountAudioBlock;
    ASSERT_EQ(QMRBB_SetMedia(client_->Handle(), &media), 0);
    ASSERT_EQ(QMRBB_PeekAudio(client_->Handle(), 1), 0);
    ASSERT_EQ(client_->Start(), 0);
    // Counts from the value at the time of the call, so it does not matter how many blocks were
    // made earlier. Waiting for blocks instead of sleeping keeps the test good on a slow machine.
    auto blocksPast = [](int more) {
        int from = audioBlocks;
        return kdtest::WaitUntil([&] { return audioBlocks >= from + more; });
    };
    QMRBB_USERDATA record{};
    record.speed = 88.0f;
    record.time = 1714564800;
    ASSERT_TRUE(blocksPast(5));   // half a second of sound and text
    ASSERT_EQ(QMRBB_PutData(client_->Handle(), 0, &record, sizeof record), 0);
    ASSERT_TRUE(blocksPast(7));
    ASSERT_EQ(SendMediaSimCommand("audio mute"), 1);
    // Ten blocks are about a second of sound, so the last block in the file was made well after
    // the mute.
    ASSERT_TRUE(blocksPast(10));
    ASSERT_EQ(client_->Stop(), 0);
    ASSERT_EQ(client_->Reports().size(), 1u);
    std::string host = Host(client_->Reports()[0].final);

    std::vector<std::vector<uint8_t>> text = Payloads(host, "03tx");
    ASSERT_GT(text.size(), 50u);
    // A text chunk carries 72 bytes, compared here with the first 72 bytes of the record in
    // memory.
    std::vector<uint8_t> expected(reinterpret_cast<uint8_t*>(&record), reinterpret_cast<uint8_t*>(&record) + 72);
    // Until the first QMRBB_PutData the text records are still written, filled with zeros.
    EXPECT_EQ(text.front(), std::vector<uint8_t>(72, 0)) << "no user data yet";
    EXPECT_EQ(text.back(), expected);

    std::vector<std::vector<uint8_t>> sound = Payloads(host, "02wb");
    // The waits above add up to 5 + 7 + 10 = 22 blocks, so more than 15 leaves some slack.
    ASSERT_GT(sound.size(), 15u);
    auto silent = [](const std::vector<uint8_t>& block) {
        return std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; });
    };
    // One tenth of a second: 1600 samples of 16-bit mono at 16000 Hz are 3200 bytes.
    EXPECT_EQ(sound.front().size(), 3200u);
    EXPECT_FALSE(silent(sound.front())) << "a tone before the mute";
    EXPECT_TRUE(silent(sound.back()));
}

TEST_F(DriveTest, CallbacksNeverRunOnTheCallersThread)
{
    StartClient(ClientOptions());
    // Each kind of callback before the restart (names, the overlay line, two
    // still pictures, a stop error); the restart then reports the files it closes.
    ASSERT_TRUE(WaitForFrontVideo(0));
    ASSERT_EQ(QMRBB_SetStatus(client_->Handle(), QMRBB_STATUS_EVENT), 0);
    ASSERT_EQ(QMRBB_CaptureJpeg(client_->Handle(), QMRBB_JPEG_EVENT, 0), 0);
    auto jpegs = [&] {
        std::vector<Report> reports = client_->Reports();
        return std::count_if(reports.begin(), reports.end(), [](const Report& r) { return r.jpeg; });
    };
    // One still per channel. Both must have arrived before the restart, so that their callback is
    // among those recorded.
    ASSERT_TRUE(kdtest::WaitUntil([&] { return jpegs() == 2; }));
    SendMediaSimCommand("stop-error 5 injected");
    ASSERT_TRUE(client_->WaitForStopError());
    ASSERT_EQ(client_->Start(), 0);   // closes the files of the first run
    ASSERT_EQ(client_->Stop(), 0);
    // Two stills and at least two recorded files, which shows that the file callbacks ran as well.
    EXPECT_GE(client_->Reports().size(), 4u);
    std::set<std::thread::id> threads = client_->CallbackThreads();
    // Without this the next check would pass just as well if no callback had been recorded.
    EXPECT_FALSE(threads.empty());
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// A new picture size set during a recording is accepted at once, but the open file keeps its
// streams. The files before and after the restart are compared to show where the change lands.
TEST_F(DriveTest, StreamLayoutChangesWaitForTheNextStart)
{
    REQUIRE_TOOLS();
    StartClient(OneFilePerRun());
    Sleep(700);
    QMRBB_MEDIA_PARAM media = client_->Media();
    // Capture and encode size are changed together, so that the second channel has a single new
    // size, 160x120.
    media.vparam[1].captureWidth = media.vparam[1].encodeWidth = 160;
    media.vparam[1].captureHeight = media.vparam[1].encodeHeight = 120;
    ASSERT_EQ(QMRBB_SetMedia(client_->Handle(), &media), 0);
    // Sent after the new layout, to show that a rate change is still accepted while that layout is
    // waiting.
    ASSERT_EQ(QMRBB_SetVBitRate(client_->Handle(), 0, 300000), 0);
    Sleep(700);
    ASSERT_EQ(client_->Start(), 0);
    Sleep(700);
    ASSERT_EQ(client_->Stop(), 0);
    ASSERT_EQ(client_->Reports().size(), 2u);
    std::vector<ProbeStream> before = Probe(Host(client_->Reports()[0].final));
    std::vector<ProbeStream> after = Probe(Host(client_->Reports()[1].final));
    ASSERT_GE(before.size(), 2u);
    ASSERT_GE(after.size(), 2u);
    // Stream 1 is the second camera: still 320 wide in the first run, although the new size was
    // set during it.
    EXPECT_EQ(before[1].width, 320);
    EXPECT_EQ(after[1].width, 160);
    EXPECT_EQ(after[1].height, 120);
}

TEST_F(DriveTest, CallsWithoutAValidHandleAreRefused)
{
    StartClient(ClientOptions(), false);
    // Made and released again, this handle is not null but no longer valid, so a plain null check
    // in the calls would not be enough to refuse it.
    QMRBB_HANDLE gone = QMRBB_Init();
    ASSERT_NE(gone, nullptr);
    ASSERT_EQ(QMRBB_Deinit(gone), 0);
    QMRBB_ANALYSIS analysis{};
    QMRBB_DISPLAY windows[1] = {};
    // The cast gives both list elements the same type; with a bare nullptr the list type could not
    // be deduced.
    for (QMRBB_HANDLE h : {static_cast<QMRBB_HANDLE>(nullptr), gone}) {
        EXPECT_EQ(QMRBB_SetMedia(h, &client_->Media()), -1);
        EXPECT_EQ(QMRBB_Start(h, &client_->StartRecord()), -1);
        EXPECT_EQ(QMRBB_SetStatus(h, QMRBB_STATUS_DRIVE), -1);
        EXPECT_EQ(QMRBB_SetDisplay(h, windows, 1), -1);
        EXPECT_EQ(QMRBB_AdasControl(h, &analysis), -1);
        EXPECT_EQ(QMRBB_Stop(h, 0), -1);
        EXPECT_EQ(QMRBB_Deinit(h), -1);
    }
    // A valid handle that is not recording refuses what needs a recording.
    EXPECT_EQ(QMRBB_SetStatus(client_->Handle(), QMRBB_STATUS_EVENT), -1);
    EXPECT_EQ(QMRBB_CaptureJpeg(client_->Handle(), QMRBB_JPEG_EVENT, 0), -1);
    // Stop is the exception: with nothing to stop it succeeds.
    EXPECT_EQ(QMRBB_Stop(client_->Handle(), 0), 0);
    ASSERT_EQ(client_->Start(), 0);
    // Asked while recording, so the refusal can only come from the values 99 and 4 and not from
    // the idle state tested above.
    EXPECT_EQ(QMRBB_SetStatus(client_->Handle(), 99), -1);
    EXPECT_EQ(QMRBB_CaptureJpeg(client_->Handle(), 4, 0), -1);
    ASSERT_EQ(client_->Stop(), 0);
}

}  // namespace
}  // namespace mediatest
