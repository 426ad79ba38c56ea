// The UI request thread on the real queues: every UI id reaches its IPC
// destination with its payload, record requests need their record, and a
// play request starts the player with an argument vector or, once it runs,
// sends it the request.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gui_ipc.h"
#include "gui_main.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "ipc_record_size.h"
#include "platform_util.h"
#include "settings_getters.h"
#include "system_message_service.h"
#include "test_main.h"

namespace {

// Puts the request thread between its two sides: a test posts a UI message with one of the Gui
// command helpers, GuiThread takes it, and four fake peers, one for each IPC type, collect what is
// sent on. The peers keep their messages until ClearAll, so a test that counts messages over
// several requests clears them first. Requests that should send nothing have no arrival to wait
// for; Drain covers them by posting a marker request behind them.
class KdscreenUiRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        GuiDebugInit();
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_EQ(SystemMessageInit(GUI_SYSTEM_MESSAGE_KEY, "test"), 1);
        // Indexing the map creates the entry. Asking later for a type outside these four would
        // insert an empty pointer, which Total and ClearAll would then follow.
        for (long type : {1000L, 2000L, 3000L, 4000L}) peers[type].reset(new kdtest::FakePeer(type));
        for (auto& p : peers) ASSERT_TRUE(p.second->Ok());
        // Set before the thread starts, so that its first look at the flag already finds it on.
        g_guiUiThreadRun = 1;
        thread = std::thread([] { GuiThread(nullptr); });
        started = true;
    }
    void TearDown() override
    {
        // A failed assertion leaves SetUp before the thread exists, and joining a thread that was
        // never started throws.
        if (!started) return;
        // The order matters: the flag tells the thread to end, the join waits until it has, and
        // only then is the queue it reads from removed.
        g_guiUiThreadRun = 0;
        thread.join();
        SystemMessageRemove();
    }
    size_t Total()
    {
        size_t n = 0;
        for (auto& p : peers) n += p.second->Messages().size();
        return n;
    }
    void ClearAll()
    {
        for (auto& p : peers) p.second->Clear();
    }
    // Waits until the thread has taken every request posted so far.
    void Drain()
    {
        // Requests are taken in the order they were posted, so once this last one has reached peer
        // 1000, those before it have been dealt with. The marker stays in that peer's list and
        // counts as one message in Total. The assertion below only leaves Drain, not the calling
        // test.
        GuiCommand(GUI_MSG_ID_UI_KEY_ENABLE);
        ASSERT_TRUE(peers[1000]->WaitFor(IPC_MSG_ID_KDMAIN_KEY_ENABLE));
    }

    kdtest::BoardFolder board;
    std::map<long, std::unique_ptr<kdtest::FakePeer>> peers;
    std::thread thread;
    bool started = false;
};

// Reads the payload's word i, counted in units of four bytes. The copy avoids reading an int
// through a byte pointer that may not be aligned. The caller checks the size first.
int32_t WordOf(const IPC_MESSAGE& m, int i)
{
    int32_t v;
    memcpy(&v, m.data + 4 * i, 4);
    return v;
}

TEST_F(KdscreenUiRequests, EveryUiIdReachesItsDestinationWithItsPayload)
{
    // These settings are what some rows expect instead of the posted 7 and 8: UI 308, 309, 311,
    // 312, 315, 316 and 318 must send 1, 0, 0, 65538, 3, 1 and 1. The three ADAS values travel
    // packed in one word: 1 * 65536 + 0 * 256 + 2 = 65538.
    SetVoiceRecordValue(1);
    SetVoiceMentValue(0);
    SetEffectSoundValue(0);
    SetAdasTypeValue(65, 1);
    SetAdasTypeValue(66, 0);
    SetAdasTypeValue(67, 2);
    SetPIPPosValue(3);
    SetPlayListTypeValue(1);
    SetParkOffValue(1);
    // With 0 here a WiFi-off request would send a recording request as well, and the count of one
    // message per row would fail.
    GetBlackBoxAppInfo()->recordStatus = 1;

    // Has to be a number that no row really expects; a small negative one would not do, since UI
    // 379 sends -2.
    const int kNone = -99999;   // no payload
    // Rows that post 7 and 8 do so to show that the parameters are not passed on: their payload is
    // either empty or a value from elsewhere. Rows with other parameters expect the first one
    // back, and UI 246 expects both, 4 and 9.
    struct Case {
        int ui;
        int p1, p2;
        long type;
        int ipc;
        int w0, w1;   // expected payload words (kNone: absent)
    } cases[] = {
        {201, 7, 8, 1000, 1003, kNone, kNone}, {202, 7, 8, 1000, 1004, kNone, kNone},
        {205, 1, 0, 1000, 1005, 1, kNone},     {206, 1, 0, 1000, 1006, 1, kNone},
        {208, 7, 8, 1000, 1007, kNone, kNone}, {209, 3, 0, 1000, 1008, 3, kNone},
        {220, 7, 8, 1000, 1130, kNone, kNone}, {237, 5, 0, 1000, 1209, 5, kNone},
        {238, 7, 8, 1000, 1210, kNone, kNone}, {239, 7, 8, 1000, 1212, kNone, kNone},
        {246, 4, 9, 1000, 1016, 4, 9},         {247, 6, 0, 1000, 1026, 6, kNone},
        {248, 7, 8, 1000, 1027, kNone, kNone}, {250, 7, 8, 1000, 1017, kNone, kNone},
        {251, 7, 8, 1000, 1018, kNone, kNone}, {253, 7, 8, 1000, 1019, kNone, kNone},
        {254, 7, 8, 1000, 1020, kNone, kNone}, {256, 7, 8, 1000, 1021, kNone, kNone},
        {257, 7, 8, 1000, 1022, kNone, kNone}, {258, 7, 8, 1000, 1023, kNone, kNone},
        {260, 7, 8, 1000, 1024, kNone, kNone}, {261, 7, 8, 1000, 1025, kNone, kNone},
        {263, 7, 8, 1000, 1028, kNone, kNone}, {264, 7, 8, 1000, 1029, kNone, kNone},
        {269, 7, 8, 1000, 1084, kNone, kNone}, {270, 7, 8, 1000, 1085, kNone, kNone},
        {297, 7, 8, 1000, 1030, kNone, kNone}, {300, 7, 8, 1000, 1031, kNone, kNone},
        {303, 7, 8, 1000, 1032, kNone, kNone}, {306, 7, 8, 1000, 1033, kNone, kNone},
        {308, 7, 8, 1000, 1034, 1, kNone},     {309, 7, 8, 1000, 1035, 0, kNone},
        {311, 7, 8, 1000, 1037, 0, kNone},     {312, 7, 8, 1000, 1038, 65538, kNone},
        {313, 4, 0, 1000, 1039, 4, kNone},     {314, 5, 0, 1000, 1040, 5, kNone},
        {315, 7, 8, 1000, 1041, 3, kNone},     {316, 7, 8, 1000, 1042, 1, kNone},
        {317, 7, 8, 1000, 1043, kNone, kNone}, {318, 7, 8, 1000, 1044, 1, kNone},
        {319, 2, 0, 1000, 1045, 2, kNone},     {320, 7, 8, 1000, 1049, kNone, kNone},
        {322, 7, 8, 1000, 1081, kNone, kNone}, {323, 7, 8, 1000, 1082, kNone, kNone},
        {324, 1, 0, 1000, 1083, 1, kNone},     {325, 1, 0, 1000, 1050, 1, kNone},
        {326, 1, 0, 1000, 1051, 1, kNone},     {327, 1, 0, 1000, 1047, 1, kNone},
        {328, 7, 8, 1000, 1055, kNone, kNone}, {329, 7, 8, 1000, 1056, kNone, kNone},
        {330, 1, 0, 1000, 1057, 1, kNone},     {333, 7, 8, 1000, 1060, kNone, kNone},
        {334, 3, 0, 1000, 1061, 3, kNone},     {335, 2, 0, 1000, 1062, 2, kNone},
        {336, 4, 0, 1000, 1063, 4, kNone},     {337, 7, 8, 1000, 1064, kNone, kNone},
        {338, 7, 8, 1000, 1065, kNone, kNone}, {339, 2, 0, 1000, 1066, 2, kNone},
        {340, 1, 0, 1000, 1067, 1, kNone},     {341, 0x12, 0, 1000, 1068, 0x12, kNone},
        {342, 1, 0, 1000, 1069, 1, kNone},     {343, 7, 8, 1000, 1070, kNone, kNone},
        {346, 7, 8, 1000, 1073, kNone, kNone}, {347, 7, 8, 1000, 1074, kNone, kNone},
        {351, 0x13, 0, 1000, 1086, 0x13, kNone}, {352, 2, 0, 1000, 1087, 2, kNone},
        {353, 0x2, 0, 1000, 1088, 2, kNone},   {355, 7, 8, 1000, 1215, kNone, kNone},
        {356, 7, 8, 1000, 1216, kNone, kNone}, {357, 7, 8, 1000, 1217, kNone, kNone},
        {358, 7, 8, 1000, 1218, kNone, kNone}, {359, 7, 8, 1000, 1010, kNone, kNone},
        {360, 7, 8, 1000, 1011, kNone, kNone}, {361, 7, 8, 1000, 1012, kNone, kNone},
        {362, 2, 0, 1000, 1013, 2, kNone},     {363, 7, 8, 1000, 1014, kNone, kNone},
        {364, 7, 8, 1000, 1015, kNone, kNone}, {367, 7, 8, 1000, 1080, kNone, kNone},
        {369, 1, 0, 1000, 1132, 1, kNone},     {370, 7, 8, 1000, 1133, kNone, kNone},
        {389, 7, 8, 1000, 1048, kNone, kNone}, {391, 7, 8, 1000, 1052, kNone, kNone},
        {392, 7, 8, 1000, 1054, kNone, kNone}, {419, 1, 0, 1000, 1152, 1, kNone},
        {420, 7, 8, 1000, 1153, kNone, kNone}, {421, 0, 0, 1000, 1154, 0, kNone},
        {422, 7, 8, 1000, 1155, kNone, kNone}, {423, 7, 8, 1000, 1156, kNone, kNone},
        {424, 7, 8, 1000, 1157, kNone, kNone}, {425, 7, 8, 1000, 1158, kNone, kNone},
        {426, 7, 8, 1000, 1137, kNone, kNone}, {430, 7, 8, 1000, 1220, kNone, kNone},
        {433, 7, 8, 1000, 1138, kNone, kNone}, {434, 7, 8, 1000, 1139, kNone, kNone},
        {441, 7, 8, 1000, 1168, kNone, kNone}, {443, 7, 8, 1000, 1221, kNone, kNone},
        {373, 7, 8, 3000, 3006, kNone, kNone}, {374, 7, 8, 3000, 3007, kNone, kNone},
        {375, 7, 8, 3000, 3008, kNone, kNone}, {376, 4, 0, 3000, 3009, 4, kNone},
        {377, 7, 8, 3000, 3010, kNone, kNone}, {378, 7, 8, 3000, 3011, kNone, kNone},
        {379, -2, 0, 3000, 3012, -2, kNone},   {380, 7, 8, 3000, 3013, kNone, kNone},
        {381, 7, 8, 3000, 3014, kNone, kNone}, {382, 15000, 0, 3000, 3015, 15000, kNone},
        {385, 7, 0, 3000, 3018, 7, kNone},     {439, 7, 8, 2000, 2002, 1, kNone},
        {440, 7, 8, 2000, 2002, 1, kNone},
    };
    for (const Case& c : cases) {
        ClearAll();
        // Set again for each row, because UI 439, 440 and 441 end the session; left over from an
        // earlier row, a false would let the check below pass without proof.
        SetWifiSessionStatus(true);
        Gui2ParamCommand(c.ui, c.p1, c.p2);
        IPC_MESSAGE m;
        ASSERT_TRUE(peers[c.type]->WaitFor(c.ipc, kdtest::kPatienceMs, &m)) << "UI " << c.ui << " -> " << c.ipc;
        // UI 201 gives 0 words and a size of 0, UI 205 gives 1 and 4 bytes, UI 246 gives 2 and 8
        // bytes.
        int words = c.w0 == kNone ? 0 : c.w1 == kNone ? 1 : 2;
        EXPECT_EQ(m.size, 4 * words) << "UI " << c.ui;
        if (words >= 1) {
            EXPECT_EQ(WordOf(m, 0), c.w0) << "UI " << c.ui;
        }
        if (words >= 2) {
            EXPECT_EQ(WordOf(m, 1), c.w1) << "UI " << c.ui;
        }
        // Summed over all four peers, so a second copy sent to another type is noticed too.
        EXPECT_EQ(Total(), 1u) << "UI " << c.ui << " sent exactly one message";
        // The session state is read as soon as the message has arrived, without a further wait, so
        // it must have been dropped by then.
        if (c.ui == 439 || c.ui == 440 || c.ui == 441) {
            EXPECT_FALSE(IsWifiSessionConnected()) << c.ui;
        }
    }
}

TEST_F(KdscreenUiRequests, WifiOffAsksForRecordingFirstWhenNoneRuns)
{
    // The opposite of the table test's setting: no recording runs, so the request must produce two
    // messages.
    GetBlackBoxAppInfo()->recordStatus = 0;
    GuiCommand(GUI_MSG_ID_UI_WIFI_OFF_REQUEST);
    // Waiting for the message expected last means that the one before it is already in the list
    // when the order is compared.
    ASSERT_TRUE(peers[1000]->WaitFor(IPC_MSG_ID_KDMAIN_WIFI_OFF));
    std::vector<kdtest::FakePeer::Received> got = peers[1000]->Messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message.id, IPC_MSG_ID_KDMAIN_NETWORK_RECORD_START_REQUEST);
    EXPECT_EQ(got[1].message.id, IPC_MSG_ID_KDMAIN_WIFI_OFF);
}

// No screen asks for a thumbnail: its request is posted as a screen posts a record.
void PostThumb(const void* request, int size)
{
    // The message carries only the address of the record, and the caller's buffer may be gone
    // before the thread reads it. So the record is copied to a block of its own, which is not
    // freed here because the message still points to it.
    void* copy = bbMemAlloc(size);
    memcpy(copy, request, size);
    SYSTEM_MESSAGE msg = {GUI_MSG_TYPE_UI, GUI_MSG_ID_UI_PLAYER_THUMB, 0, size, copy};
    SystemMessageSend(&msg);
}

TEST_F(KdscreenUiRequests, RecordRequestsCarryTheirRecordAndAreDroppedWithoutIt)
{
    KDREPLAY_ZOOM zoom = {2, 3, 560, 300, 1920, 1080, 1920, 1080, 800, 480};
    // The player's frame request: where the picture goes, then the time and the stream.
    unsigned char thumb[IPC_RECORD_THUMB_REQUEST_SIZE];
    // Cleared first because the whole record is compared byte by byte later, including the bytes
    // that are not filled in below.
    memset(thumb, 0, sizeof(thumb));
    snprintf(reinterpret_cast<char*>(thumb), 128, "/mnt/mmc/thumb/x.jpg");
    // The first byte behind the 128-byte path is made non-zero, so a record cut off or cleared
    // after the path would not compare equal.
    thumb[128] = 0x10;
    KDREPLAY_CAPTURE capture;
    memset(&capture, 0, sizeof(capture));
    snprintf(capture.path, sizeof(capture.path), "/mnt/mmc/MyFolder/a.jpg");
    REMOVE_FILE_INFO removed = {64, 2, "/mnt/mmc/PARK_EVENT/b.avi"};

    // The post functions share one signature, so each takes an untyped pointer and casts it back
    // to the record its command needs. The pointer and size are kept beside it for comparing what
    // arrives.
    struct Case {
        void (*post)(const void*);
        const void* record;
        size_t size;
        long type;
        int ipc;
    } cases[] = {
        {[](const void* r) { GuiZoomCommand(383, *static_cast<const KDREPLAY_ZOOM*>(r)); }, &zoom, sizeof(zoom), 3000,
         3016},
        {[](const void* r) { GuiZoomCommand(384, *static_cast<const KDREPLAY_ZOOM*>(r)); }, &zoom, sizeof(zoom), 3000,
         3017},
        {[](const void* r) { PostThumb(r, IPC_RECORD_THUMB_REQUEST_SIZE); }, thumb, sizeof(thumb), 3000, 3020},
        {[](const void* r) { GuiPlayCaptureCommand(388, *static_cast<const KDREPLAY_CAPTURE*>(r)); }, &capture,
         sizeof(capture), 3000, 3024},
        {[](const void* r) { GuiFileRemoveCommand(432, const_cast<REMOVE_FILE_INFO*>(static_cast<const REMOVE_FILE_INFO*>(r))); },
         &removed, sizeof(removed), 4000, 4054},
    };
    for (const Case& c : cases) {
        ClearAll();
        c.post(c.record);
        IPC_MESSAGE m;
        ASSERT_TRUE(peers[c.type]->WaitFor(c.ipc, kdtest::kPatienceMs, &m)) << c.ipc;
        // An assertion rather than an expectation: with a shorter payload the comparison below
        // would read past what was sent.
        ASSERT_EQ(m.size, static_cast<int>(c.size)) << c.ipc;
        EXPECT_EQ(memcmp(m.data, c.record, c.size), 0) << c.ipc;
    }

    // Without their record (posted bare) they send nothing; unknown ids neither,
    // nor a thumbnail request that carries a play record in place of the frame request.
    ClearAll();
    // Stays open until after Drain, because the thread prints its refusals only when it reaches
    // each request, not when the request is posted.
    testing::internal::CaptureStdout();
    for (int id : {383, 384, 387, 388, 432, 372, 268, 200, 444, 310, 368}) GuiCommand(id);
    KDREPLAY_INFO play;
    memset(&play, 0, sizeof(play));
    PostThumb(&play, sizeof(play));
    Drain();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Total(), 1u) << "only the drain's own message";
    // The file removal request names itself in its error line, while 268 and 444 are reported as
    // unknown with their number.
    EXPECT_NE(out.find("gui Ui msg : GUI_MSG_ID_UI_PLAY_FILE_REMOVE err"), std::string::npos);
    EXPECT_NE(out.find("gui Ui msg : Unknown msg - 268"), std::string::npos);
    EXPECT_NE(out.find("gui Ui msg : Unknown msg - 444"), std::string::npos);
    EXPECT_EQ(out.find("Unknown msg - 310"), std::string::npos) << "310 and 368 are taken silently";
}

TEST_F(KdscreenUiRequests, SenderRefusesAPayloadOverEightHundredBytes)
{
    std::vector<char> data(801, 'x');
    testing::internal::CaptureStdout();
    // The limit is tested from both sides, 801 bytes and then 800. The refused message goes first,
    // so when the accepted one arrives, the absence of the first is not just a delay. The sender
    // is called directly here, not through the request thread, so its complaint is printed before
    // the capture ends.
    GuiIPCDataCommand(1000, IPC_MSG_ID_KDMAIN_RESET, data.data(), 801);
    GuiIPCDataCommand(1000, IPC_MSG_ID_KDMAIN_POWER_OFF, data.data(), 800);
    std::string out = testing::internal::GetCapturedStdout();
    IPC_MESSAGE m;
    ASSERT_TRUE(peers[1000]->WaitFor(IPC_MSG_ID_KDMAIN_POWER_OFF, kdtest::kPatienceMs, &m));
    EXPECT_EQ(m.size, 800);
    EXPECT_EQ(peers[1000]->Count(IPC_MSG_ID_KDMAIN_RESET), 0u);
    EXPECT_NE(out.find("GuiIPCDataCommand - data_size overflow!!(Maximum size is 800)"), std::string::npos);
}

// ---- starting the player ------------------------------------------------------

KDREPLAY_INFO PlayRequest(const char* path)
{
    // The record is cleared before it is filled, so later comparisons of the whole record see
    // known bytes everywhere. snprintf shortens a long path and always terminates it, which is why
    // the refusal test has to overwrite the field itself.
    KDREPLAY_INFO info;
    memset(&info, 0, sizeof(info));
    snprintf(info.filePath[0], sizeof(info.filePath[0]), "%s", path);
    info.playSpeed = 2;
    info.pipType = 3;
    info.zoom = KDREPLAY_ZOOM{1, 2, 280, 150, 1920, 1080, 1360, 780, 800, 480};
    return info;
}

TEST_F(KdscreenUiRequests, APlayRequestStartsThePlayerWithAnArgumentVectorThenSendsItTheRecord)
{
    ASSERT_TRUE(board.InstallProgram(KDSCREEN_STANDIN_KDREPLAY));
    char invoked[] = "/mnt/blackbox/bin/kdscreen";
    // The player is looked for beside the program named here: the expected first word of the
    // vector is this path with kdreplay in place of kdscreen.
    SetCurrPath(invoked);

    // A path with a shell's meaning in it stays one word of the vector.
    KDREPLAY_INFO info = PlayRequest("/mnt/mmc/DRIVE/a b;touch x.avi");
    GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, info);
    std::string argv;
    kdtest::WaitUntil([&] { return !(argv = board.ReadFile("/tmp/kdreplay.argv")).empty(); });
    // The zoom record supplies -z1, -x280 and -y150, then -w1920 and -h1080, then -d1360 and
    // -e780; pipType supplies -c3. The last two zoom values, 800 and 480, have no word of their
    // own.
    EXPECT_EQ(argv,
              "/mnt/blackbox/bin/kdreplay\n"
              "-f/mnt/mmc/DRIVE/a b;touch x.avi\n"
              "-s2\n-z1\n-x280\n-y150\n-w1920\n-h1080\n-d1360\n-e780\n-c3\n");
    EXPECT_EQ(peers[3000]->Count(IPC_MSG_ID_KDREPLAY_PLAY), 0u) << "the first request goes on the command line";

    // Once it runs, the next request is sent to it.
    ASSERT_TRUE(kdtest::WaitUntil([] { return AppIsRunning("kdreplay") > 0; }));
    // Posted only after the process has been seen running; sent earlier, it could be taken for
    // another first start. It has a different path, so the record that arrives cannot be mistaken
    // for the first request.
    KDREPLAY_INFO second = PlayRequest("/mnt/mmc/DRIVE/next.avi");
    GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, second);
    IPC_MESSAGE m;
    ASSERT_TRUE(peers[3000]->WaitFor(IPC_MSG_ID_KDREPLAY_PLAY, kdtest::kPatienceMs, &m));
    ASSERT_EQ(m.size, static_cast<int>(sizeof(second)));
    EXPECT_EQ(memcmp(m.data, &second, sizeof(second)), 0);
    KillApp("kdreplay");
}

TEST_F(KdscreenUiRequests, APathThatDoesNotEndInItsFieldIsRefusedNeverCut)
{
    ASSERT_TRUE(board.InstallProgram(KDSCREEN_STANDIN_KDREPLAY));
    char invoked[] = "/mnt/blackbox/bin/kdscreen";
    SetCurrPath(invoked);
    KDREPLAY_INFO info = PlayRequest("");
    // Fills the field to its last byte, so looking for the end of the string would run on into the
    // fields behind it.
    memset(info.filePath[0], 'a', sizeof(info.filePath[0]));   // no terminator
    testing::internal::CaptureStdout();
    GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, info);
    Drain();
    // Drain only shows that the request was handled. A player started by mistake needs a moment
    // more to write its file, and without this pause the empty result below would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kdreplay start refused"), std::string::npos);
    EXPECT_EQ(board.ReadFile("/tmp/kdreplay.argv"), "");
    // Only a value above zero counts as running, so zero and negative results both pass.
    EXPECT_LE(AppIsRunning("kdreplay"), 0);
}

}  // namespace
