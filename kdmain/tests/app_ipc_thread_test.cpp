// The IPC receive thread's mapping: every IPC id kdmain takes, as the
// internal message, channel, parameters and block it becomes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "app.h"
#include "app_ipc.h"
#include "app_message.h"
#include "board.h"
#include "harness.h"
#include "ipc_catalogue.h"
#include "ipc_record_size.h"
#include "ipc_service.h"
#include "platform_util.h"
#include "record_forms.h"
#include "system_message_service.h"
#include "test_main.h"

namespace {

// The form of payload a row of the table sends, and so which fields the test expects filled. A
// STATUS payload does not travel in the internal message: it lands in appContext.recordInfo.
// FILECOUNT is sent and checked like INT here; it has a name of its own because an empty one gives
// 7777, which EmptyFileCountIs7777 checks.
enum Payload { NONE, INT, TWO_INTS, NAME, STATUS, FILECOUNT };

// One row: the IPC id sent in and the internal message expected out. A new id that posts a message
// gets a row here, and it must then leave the list in UnknownIdsAreLoggedAndDropped if it stands
// there.
struct MappedId {
    int ipcId;
    int appId;
    // Both the channel the message is read from and the value expected in its type field: 100 for
    // nearly all rows, 1000 for 1142 and 1143.
    int channel;
    Payload payload;
};

// Every IPC id that becomes an internal message (the ADAS hand-overs 1140
// and 1141 have tests of their own).
const MappedId mappedIds[] = {
    {1003, 101, 100, NONE},
    {1005, 208, 100, INT},
    {1006, 209, 100, INT},
    {1007, 210, 100, NONE},
    {1008, 211, 100, INT},
    {1010, 253, 100, NONE},
    {1011, 254, 100, NONE},
    {1012, 226, 100, NONE},
    {1013, 227, 100, INT},
    {1014, 255, 100, NONE},
    {1015, 256, 100, NONE},
    {1016, 257, 100, TWO_INTS},
    {1017, 261, 100, NONE},
    {1018, 262, 100, NONE},
    {1019, 265, 100, NONE},
    {1020, 267, 100, NONE},
    {1021, 268, 100, NONE},
    {1022, 269, 100, NONE},
    {1023, 270, 100, NONE},
    {1024, 272, 100, NONE},
    {1025, 274, 100, NONE},
    {1026, 275, 100, INT},
    {1027, 276, 100, NONE},
    {1028, 277, 100, NONE},
    {1029, 278, 100, NONE},
    {1030, 286, 100, NONE},
    {1031, 292, 100, NONE},
    {1032, 280, 100, NONE},
    {1033, 283, 100, NONE},
    {1034, 313, 100, INT},
    {1035, 314, 100, INT},
    {1036, 315, 100, INT},
    {1037, 316, 100, INT},
    {1038, 318, 100, INT},
    {1039, 319, 100, INT},
    {1040, 320, 100, INT},
    {1041, 321, 100, INT},
    {1042, 322, 100, INT},
    {1043, 323, 100, NONE},
    {1044, 324, 100, INT},
    {1045, 325, 100, INT},
    {1046, 343, 100, NONE},
    {1047, 344, 100, INT},
    {1048, 345, 100, NONE},
    {1049, 346, 100, NONE},
    {1050, 347, 100, INT},
    {1051, 348, 100, INT},
    {1052, 349, 100, NONE},
    {1053, 350, 100, NONE},
    {1054, 351, 100, NONE},
    {1055, 352, 100, NONE},
    {1056, 353, 100, NONE},
    {1057, 326, 100, INT},
    {1060, 354, 100, NONE},
    {1061, 355, 100, INT},
    {1062, 356, 100, INT},
    {1063, 357, 100, INT},
    {1064, 358, 100, NONE},
    {1065, 359, 100, NONE},
    {1066, 360, 100, INT},
    {1067, 361, 100, INT},
    {1068, 362, 100, INT},
    {1069, 363, 100, INT},
    {1070, 364, 100, NONE},
    {1073, 367, 100, NONE},
    {1074, 368, 100, NONE},
    {1080, 334, 100, NONE},
    {1081, 335, 100, NONE},
    {1082, 336, 100, NONE},
    {1083, 337, 100, INT},
    {1084, 371, 100, NONE},
    {1085, 372, 100, NONE},
    {1086, 467, 100, INT},
    {1087, 468, 100, INT},
    {1088, 469, 100, INT},
    {1089, 416, 100, NAME},
    {1090, 376, 100, STATUS},
    {1091, 377, 100, STATUS},
    {1092, 378, 100, STATUS},
    {1093, 379, 100, STATUS},
    {1094, 380, 100, STATUS},
    {1095, 381, 100, STATUS},
    {1096, 382, 100, STATUS},
    {1097, 383, 100, STATUS},
    {1098, 384, 100, STATUS},
    {1099, 385, 100, STATUS},
    {1100, 386, 100, STATUS},
    {1101, 387, 100, STATUS},
    {1102, 388, 100, NAME},
    {1103, 389, 100, NAME},
    {1104, 390, 100, STATUS},
    {1105, 391, 100, NAME},
    {1106, 392, 100, STATUS},
    {1107, 393, 100, STATUS},
    {1108, 394, 100, NAME},
    {1109, 395, 100, STATUS},
    {1110, 396, 100, NAME},
    {1111, 397, 100, NAME},
    {1113, 399, 100, INT},
    {1114, 400, 100, INT},
    {1115, 401, 100, STATUS},
    {1116, 402, 100, STATUS},
    {1117, 403, 100, STATUS},
    {1118, 404, 100, NONE},
    {1119, 405, 100, FILECOUNT},
    {1120, 406, 100, STATUS},
    {1122, 408, 100, NAME},
    {1123, 409, 100, INT},
    {1124, 410, 100, NONE},
    {1126, 412, 100, NAME},
    {1127, 413, 100, NONE},
    {1130, 1005, 100, NONE},
    {1132, 329, 100, INT},
    {1133, 330, 100, NONE},
    {1134, 417, 100, NONE},
    {1135, 418, 100, INT},
    {1136, 419, 100, NONE},
    {1137, 420, 100, NONE},
    {1138, 421, 100, NONE},
    {1139, 422, 100, NONE},
    {1142, 1003, 1000, NONE},
    {1143, 1004, 1000, NONE},
    {1152, 425, 100, INT},
    {1153, 426, 100, NONE},
    {1154, 427, 100, INT},
    {1155, 428, 100, NONE},
    {1156, 429, 100, NONE},
    {1157, 430, 100, NONE},
    {1158, 431, 100, NONE},
    {1159, 432, 100, NONE},
    {1160, 433, 100, NONE},
    {1161, 434, 100, NONE},
    {1162, 435, 100, NONE},
    {1163, 436, 100, NONE},
    {1164, 437, 100, NONE},
    {1165, 438, 100, NONE},
    {1166, 439, 100, NONE},
    {1167, 440, 100, NONE},
    {1168, 441, 100, NONE},
    {1169, 442, 100, NONE},
    {1170, 443, 100, NONE},
    {1171, 444, 100, NONE},
    {1209, 339, 100, INT},
    {1210, 340, 100, NONE},
    {1211, 341, 100, NONE},
    {1212, 342, 100, NONE},
    {1215, 1011, 100, NONE},
    {1216, 1012, 100, NONE},
    {1217, 1013, 100, NONE},
    {1218, 1014, 100, NONE},
    {1219, 1015, 100, NONE},
    {1220, 466, 100, NONE},
    {1221, 1010, 100, NONE},
    {4052, 411, 100, INT},
};

// Calls the receiver's handler directly, with no receive thread and no IPC queue in between, then
// reads what it posted from the system message queue. Posting is finished when Handle returns, so
// a test can look for the message, or for its absence, at once.
class KdmainIpcReceive : public ::testing::Test {
protected:
    // appContext is global and outlives a test, so the parts the handler reads or writes are put
    // back here. A recordStatus of -1 in recordInfo marks a record nobody has replaced; the zeroed
    // info means not recording, which the ADAS tests depend on.
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        AppDebugInit();
        ASSERT_EQ(SystemMessageInit(APP_SYSTEM_MESSAGE_KEY, "KdMainTest"), 1);
        memset(&appContext.recordInfo, 0, sizeof(appContext.recordInfo));
        appContext.recordInfo.recordStatus = -1;
        memset(&appContext.info, 0, sizeof(appContext.info));
    }
    // GoogleTest runs this even when SetUp stopped early, so the condition is asked again before
    // the queue is removed.
    void TearDown() override
    {
        if (KdTestHasPrivateIpc()) SystemMessageRemove();
    }

    // Builds a record as the handler receives it. The size is stored as given even when data is
    // null, in which case the payload stays all zero. At most size bytes are copied, so size must
    // not exceed the message's data array; the check for a positive size keeps a negative one from
    // becoming a huge length in memcpy.
    static IPC_MESSAGE Record(int id, const void* data, int size)
    {
        IPC_MESSAGE message;
        memset(&message, 0, sizeof(message));
        message.type = 1000;
        message.id = id;
        message.size = size;
        if (data != nullptr && size > 0) memcpy(message.data, data, size);
        return message;
    }

    // Takes the message off the channel, so a second call sees the next one. A block in out->data
    // then belongs to the test, which frees it with bbMemFree.
    static bool Take(int channel, SYSTEM_MESSAGE* out) { return SystemMessageReceive(out, channel, 1) > 0; }

    // Looks at both channels the handler posts to in these tests. It is not a pure query: a
    // message it finds is consumed, so call it after the expected message has been taken.
    static bool NothingPosted()
    {
        SYSTEM_MESSAGE message;
        return !Take(100, &message) && !Take(1000, &message);
    }

    // The record is passed by value, so the handler works on a copy and the caller's record stays
    // as built. GoogleTest allows one stdout capture at a time, so this must not be called inside
    // another capture.
    static std::string Handle(IPC_MESSAGE message)
    {
        testing::internal::CaptureStdout();
        IPCAppHandleMessage(&message);
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace

TEST_F(KdmainIpcReceive, EveryMappedIdArrivesAsItsInternalMessage)
{
    for (const MappedId& c : mappedIds) {
        SCOPED_TRACE("IPC id " + std::to_string(c.ipcId));
        // Values derived from the id differ from row to row, so a message left by an earlier row
        // cannot pass for this one. For 1016 they are 3048 and -1016; the negative one also shows
        // that the sign survives.
        int32_t values[2] = {c.ipcId * 3, -c.ipcId};
        char name[64];
        snprintf(name, sizeof(name), "/mnt/mmc/DRIVE/file_%d.avi", c.ipcId);
        KDCAPTURE_INFO status;
        // The low seven bits of the id fill the whole record: 1090 gives 0x42 and 1091 gives 0x43.
        // Neighbouring rows differ, so the comparison below cannot succeed on the record the row
        // before left in appContext.
        memset(&status, c.ipcId & 0x7f, sizeof(status));

        IPC_MESSAGE message;
        switch (c.payload) {
        case INT:
        case FILECOUNT: message = Record(c.ipcId, values, 4); break;
        case TWO_INTS: message = Record(c.ipcId, values, 8); break;
        // The name goes out without its terminating zero, as strlen does not count it. The string
        // comparison further down therefore needs the receiver to have ended the text itself.
        case NAME: message = Record(c.ipcId, name, static_cast<int>(strlen(name))); break;
        case STATUS: message = Record(c.ipcId, &status, sizeof(status)); break;
        default: message = Record(c.ipcId, nullptr, 0); break;
        }
        Handle(message);

        SYSTEM_MESSAGE posted;
        ASSERT_TRUE(Take(c.channel, &posted)) << "nothing on channel " << c.channel;
        EXPECT_EQ(posted.type, c.channel);
        EXPECT_EQ(posted.id, c.appId);
        switch (c.payload) {
        case INT:
        case FILECOUNT:
            EXPECT_EQ(posted.param1, values[0]);
            EXPECT_EQ(posted.param2, 0);
            break;
        case TWO_INTS:
            EXPECT_EQ(posted.param1, values[0]);
            EXPECT_EQ(posted.param2, values[1]);
            break;
        case NAME:
            EXPECT_EQ(posted.param1, 0);
            EXPECT_EQ(posted.param2, static_cast<int>(strlen(name)));
            ASSERT_NE(posted.data, nullptr);
            EXPECT_STREQ(static_cast<char*>(posted.data), name);
            break;
        case STATUS:
            // The message only announces the change: its parameters stay 0, and the content is
            // found in appContext.recordInfo.
            EXPECT_EQ(memcmp(&appContext.recordInfo, &status, sizeof(status)), 0) << "the record was not copied";
            EXPECT_EQ(posted.param1, 0);
            EXPECT_EQ(posted.param2, 0);
            break;
        default:
            EXPECT_EQ(posted.param1, 0);
            EXPECT_EQ(posted.param2, 0);
            break;
        }
        // Only a name comes with an allocated block. A pointer on any other row would be one that
        // the taker does not expect to free.
        if (c.payload != NAME) {
            EXPECT_EQ(posted.data, nullptr);
        }
        if (posted.data != nullptr) bbMemFree(posted.data);
        EXPECT_TRUE(NothingPosted()) << "one IPC record gives one internal message";
    }
}

// The ids come from below the mapped range, from gaps within it, from just above it and from other
// thousands. The thousand alone does not decide: 4052 is in the table above, while 4001 is
// unknown.
TEST_F(KdmainIpcReceive, UnknownIdsAreLoggedAndDropped)
{
    for (int id : {1000, 1009, 1058, 1128, 1174, 1182, 1222, 2000, 2111, 4001}) {
        std::string out = Handle(Record(id, nullptr, 0));
        // The newline belongs to the search: it ends the number, so a longer id that starts with
        // the same digits does not match.
        EXPECT_NE(out.find("app ipc msg : Unknown msg - " + std::to_string(id) + "\n"), std::string::npos) << out;
        EXPECT_TRUE(NothingPosted()) << id;
    }
}

TEST_F(KdmainIpcReceive, LogOnlyAndSilentIdsPostNothing)
{
    struct {
        int id;
        const char* line;   // null: no line at all
    } cases[] = {
        {1001, "app ipc msg : IPC_MSG_ID_KDMAIN_END\n"},
        {1004, "app ipc msg : IPC_MSG_ID_KDMAIN_POWER_OFF\n"},
        {1172, "app ipc msg : IPC_MSG_ID_KDMAIN_NETWORK_INFO\n"},
        {1173, "app ipc msg : IPC_MSG_ID_KDMAIN_NETWORK_STREAM_INFO\n"},
        {1121, nullptr},
        {1131, nullptr},
    };
    // The variable has to be set before AppDebugInit is called again for the new level to count.
    // The same order is used in the test of all record forms.
    setenv("BB_DEBUG_APP", "4", 1);
    AppDebugInit();
    for (const auto& c : cases) {
        std::string out = Handle(Record(c.id, nullptr, 0));
        if (c.line == nullptr) {
            // The whole output is compared, not searched, so one line of any kind fails an id that
            // must stay silent.
            EXPECT_EQ(out, "") << c.id;
        } else {
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        }
        EXPECT_TRUE(NothingPosted()) << c.id;
    }
    // Only the environment is put back here; the next test's SetUp calls AppDebugInit again
    // without the variable.
    unsetenv("BB_DEBUG_APP");
}

// 1125 carries the same record as the STATUS rows of the table but has no internal message: the
// copy in appContext is its whole effect.
TEST_F(KdmainIpcReceive, StatusUpdateOnlyReplacesTheRecord)
{
    KDCAPTURE_INFO status;
    memset(&status, 0x5a, sizeof(status));
    Handle(Record(1125, &status, sizeof(status)));
    EXPECT_EQ(memcmp(&appContext.recordInfo, &status, sizeof(status)), 0);
    EXPECT_TRUE(NothingPosted());
}

// Every id of kdmain in the record-size table, with a payload of any other
// size: refused with a line; the recorder's record stays and nothing is posted.
TEST_F(KdmainIpcReceive, ARecordOfTheWrongSizeIsRefusedForEveryIdThatCarriesOne)
{
    // The stored record is all 0x11 and the payloads sent below are all 0x22, so even a partly
    // copied payload shows in the comparison.
    KDCAPTURE_INFO before;
    memset(&before, 0x11, sizeof(before));
    memcpy(&appContext.recordInfo, &before, sizeof(before));
    int checked = 0;
    for (int i = 0; i < IpcRecordSizeCount(); i++) {
        const IPC_RECORD_SIZE_ENTRY* entry = IpcRecordSizeEntry(i);
        // Integer division leaves the thousand of the id, so 1090 and 1125 both give 1. Entries
        // for the other programs' ids are passed over.
        if (entry->id / 1000 != IPC_MSG_TYPE_KDMAIN / 1000) continue;
        checked++;
        // An empty payload, a small one, one byte to either side of the entry's own size, and the
        // largest the message holds.
        for (int size : {0, 24, entry->size - 1, entry->size + 1, IPC_MESSAGE_DATA_MAX}) {
            // An id can have several entries: 1091 takes 4 bytes or the whole record, and 1110 a
            // file name or the whole record. A size that misses this entry can still fit another
            // one, and must then not be expected to fail.
            if (size < 0 || IpcRecordSizeFits(entry->id, size)) continue;   // another form of the id
            SCOPED_TRACE(std::string(IpcMsgName(entry->id)) + " size " + std::to_string(size));
            unsigned char payload[IPC_MESSAGE_DATA_MAX];
            memset(payload, 0x22, sizeof(payload));
            std::string out = Handle(Record(entry->id, payload, size));
            EXPECT_NE(out.find(std::string("app ipc msg : ") + IpcMsgName(entry->id) + " refused: size " +
                               std::to_string(size) + ", its record is "),
                      std::string::npos)
                << out;
            EXPECT_TRUE(NothingPosted());
            EXPECT_EQ(memcmp(&appContext.recordInfo, &before, sizeof(before)), 0) << "the record was replaced";
        }
    }
    // Without a lower bound the test would pass having checked nothing, for instance if the table
    // were empty or the filter above matched no entry.
    EXPECT_GE(checked, 20);
}

// Every form of every record kdmain takes, through the receiver: each is
// handled (its internal message, with the recorder's record copied when it
// is one), and one size of no form is refused. The cases name the same forms
// as the size table, no more and no fewer.
TEST_F(KdmainIpcReceive, EveryFormOfEveryRecordIsHandledAndOneOtherSizeRefused)
{
    const int kRecord = sizeof(KDCAPTURE_INFO);
    const struct {
        int ipcId;
        int size;     // bytes, or IPC_RECORD_TEXT: a file name
        int appId;    // the internal message posted, 0 for none
        bool copied;  // the payload replaces the controller's recorder record
        int other;    // a size of no form
    } cases[] = {
        {1090, kRecord, 376, true, 0},
        {1091, 4, 377, false, 8},   // the power-off stop's confirmation: a bare 0
        {1091, kRecord, 377, true, 771},
        {1092, kRecord, 378, true, 773},
        {1093, kRecord, 379, true, 4},
        {1094, kRecord, 380, true, 380},
        {1095, kRecord, 381, true, 800},
        {1096, kRecord, 382, true, 0},
        {1097, kRecord, 383, true, 771},
        {1098, kRecord, 384, true, 773},
        {1099, kRecord, 385, true, 4},
        {1100, kRecord, 386, true, 380},
        {1101, kRecord, 387, true, 800},
        {1104, kRecord, 390, true, 0},
        {1106, kRecord, 392, true, 771},
        {1107, kRecord, 393, true, 773},
        {1109, kRecord, 395, true, 4},
        {1110, IPC_RECORD_TEXT, 396, false, 800},   // the picture's file name
        {1110, kRecord, 396, true, 800},            // the snapshot failed: no file
        {1112, 44, 0, false, 40},
        {1115, kRecord, 401, true, 380},
        {1116, kRecord, 402, true, 800},
        {1117, kRecord, 403, true, 0},
        {1120, kRecord, 406, true, 771},
        {1125, kRecord, 0, true, 773},
    };
    // Pairs of id and size, so the two forms of 1091 count separately. Comparing sets ignores the
    // order of the rows and fails both ways: for a form in the size table without a case here, and
    // for a case without a form there.
    std::set<std::pair<int, int>> caseForms;
    for (const auto& c : cases) caseForms.insert({c.ipcId, c.size});
    EXPECT_EQ(caseForms, kdtest::RecordForms(IPC_MSG_TYPE_KDMAIN));

    setenv("BB_DEBUG_APP", "4", 1);
    AppDebugInit();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(IpcMsgName(c.ipcId)) + " size " + std::to_string(c.size));
        KDCAPTURE_INFO before;
        memset(&before, 0x11, sizeof(before));
        memcpy(&appContext.recordInfo, &before, sizeof(before));
        // A record that reads as the recorder's version text when taken for a name.
        unsigned char payload[IPC_MESSAGE_DATA_MAX];
        // Fills with a byte from 0x60 to 0x7f, 0x62 for 1090. It is never zero, so nothing in the
        // fill ends a string early, and it differs from the 0x11 of the stored record.
        memset(payload, 0x60 + (c.ipcId & 0x1f), sizeof(payload));
        const char* name = "/mnt/mmc/Jpg/20240501-12h00m00s_C.jpg";
        int size = c.size;
        if (c.size == IPC_RECORD_TEXT) {
            size = static_cast<int>(strlen(name));
            memcpy(payload, name, size);
        } else if (c.size == kRecord) {
            // Five bytes: the four characters and their terminating zero. If the handler took this
            // record for a file name, as it could with 1110, it would find the short text "0.20"
            // and post it; the check for a null data pointer below catches that.
            memcpy(payload, "0.20", 5);
        } else {
            memset(payload, 0, sizeof(payload));
        }

        std::string out = Handle(Record(c.ipcId, payload, size));
        EXPECT_EQ(out.find(" refused: size "), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("app ipc msg : ") + IpcMsgName(c.ipcId)), std::string::npos) << out;
        SYSTEM_MESSAGE posted;
        if (c.appId != 0) {
            ASSERT_TRUE(Take(100, &posted));
            EXPECT_EQ(posted.id, c.appId);
            if (c.size == IPC_RECORD_TEXT) {
                ASSERT_NE(posted.data, nullptr);
                EXPECT_STREQ(static_cast<char*>(posted.data), name);
                bbMemFree(posted.data);
            } else {
                EXPECT_EQ(posted.data, nullptr) << "a record is not a file name";
            }
        }
        EXPECT_TRUE(NothingPosted());
        // A copied form must leave exactly the payload in appContext. The others, such as the file
        // name of 1110 or the 4 bytes of 1091, must leave the 0x11 fill untouched.
        const void* expected = c.copied ? static_cast<const void*>(payload) : &before;
        EXPECT_EQ(memcmp(&appContext.recordInfo, expected, sizeof(KDCAPTURE_INFO)), 0)
            << (c.copied ? "the record was not copied" : "the record was replaced");

        // Taken after the accepted record, so the refused one is measured against the state that
        // record left, whether replaced or not.
        KDCAPTURE_INFO kept = appContext.recordInfo;
        out = Handle(Record(c.ipcId, payload, c.other));
        EXPECT_NE(out.find(std::string("app ipc msg : ") + IpcMsgName(c.ipcId) + " refused: size " +
                           std::to_string(c.other)),
                  std::string::npos)
            << out;
        EXPECT_TRUE(NothingPosted());
        EXPECT_EQ(memcmp(&appContext.recordInfo, &kept, sizeof(kept)), 0);
    }
    unsetenv("BB_DEBUG_APP");
}

// The record must be in place before the loop can see the message: while
// the record's lock is held, nothing may be posted yet.
TEST_F(KdmainIpcReceive, RecorderStatusIsCopiedBeforeThePost)
{
    KDCAPTURE_INFO status;
    memset(&status, 0x33, sizeof(status));
    IPC_MESSAGE message = Record(1092, &status, sizeof(status));

    // With the lock held here, the handler cannot finish its copy. A message that shows up now was
    // posted ahead of it.
    pthread_mutex_lock(&recordInfoLock);
    // The handler needs a thread of its own: called from this one it would wait for the lock this
    // thread holds. It uses message by reference, which therefore has to live until the join.
    std::thread receiver([&] { IPCAppHandleMessage(&message); });
    // Gives the receiver 100 ms to reach the lock. A slower start cannot cause a false failure,
    // since nothing has been posted then either.
    usleep(100000);
    SYSTEM_MESSAGE posted;
    // The result is kept and judged only after the unlock and the join. A fatal assertion here
    // would leave the function with the mutex locked and the thread still joinable, which ends the
    // whole process.
    bool early = Take(100, &posted);
    pthread_mutex_unlock(&recordInfoLock);
    receiver.join();
    EXPECT_FALSE(early) << "the message was posted before the record was copied";
    // If the message did come early, the first Take already consumed it and posted holds it; a
    // second Take would find nothing.
    if (!early) {
        ASSERT_TRUE(Take(100, &posted));
    }
    EXPECT_EQ(posted.id, 378);
    EXPECT_EQ(memcmp(&appContext.recordInfo, &status, sizeof(status)), 0);
}

TEST_F(KdmainIpcReceive, PayloadReadsAreBoundedByTheRecordAndTheDestination)
{
    // An int read takes only the bytes the record holds.
    unsigned char twoBytes[4] = {0x01, 0x02, 0xff, 0xff};
    Handle(Record(1013, twoBytes, 2));
    SYSTEM_MESSAGE posted;
    ASSERT_TRUE(Take(100, &posted));
    // The low byte comes first: 0x01 + 0x02 * 256 = 513, which is 0x0201. The two bytes the record
    // does not hold count as 0.
    EXPECT_EQ(posted.param1, 0x0201);

    // A name that fills the whole payload is cut to 799 characters.
    char full[800];
    memset(full, 'n', sizeof(full));
    Handle(Record(1122, full, 800));
    ASSERT_TRUE(Take(100, &posted));
    // The 800 bytes contain no zero, so the last place goes to the terminator: 799 characters and
    // the zero make 800.
    EXPECT_EQ(posted.param2, 799);
    EXPECT_EQ(strlen(static_cast<char*>(posted.data)), 799u);
    bbMemFree(posted.data);

    // A size field beyond the record is refused with the record.
    IPC_MESSAGE lying = Record(1090, nullptr, 0);
    // The payload and the size are set by hand, because Record would try to copy as many bytes as
    // the size claims.
    memset(lying.data, 0x44, sizeof(lying.data));
    lying.size = 100000;
    Handle(lying);
    EXPECT_TRUE(NothingPosted());
    // Had the payload been copied, recordStatus would consist of four 0x44 bytes. SetUp left it at
    // -1.
    EXPECT_NE(appContext.recordInfo.recordStatus, 0x44444444);

    // An empty name is posted without a block.
    Handle(Record(1089, nullptr, 0));
    ASSERT_TRUE(Take(100, &posted));
    EXPECT_EQ(posted.id, 416);
    EXPECT_EQ(posted.param2, 0);
    EXPECT_EQ(posted.data, nullptr);
}

TEST_F(KdmainIpcReceive, EmptyFileCountIs7777)
{
    // With a payload the count is the record's first four bytes, as the mapping test shows.
    // Without one the message is still posted, and param1 is 7777, not 0, so an empty record can
    // be told from a count of zero.
    Handle(Record(1119, nullptr, 0));
    SYSTEM_MESSAGE posted;
    ASSERT_TRUE(Take(100, &posted));
    EXPECT_EQ(posted.id, 405);
    EXPECT_EQ(posted.param1, 7777);
}

TEST_F(KdmainIpcReceive, TesterRepostsByPayloadSize)
{
    // The words are the internal id and its two parameters, and the size decides how many of them
    // count: 12 bytes all three, 8 the id and param1, 4 the id alone. So {355, 7, 99} with 8 bytes
    // posts 355 with 7 and 0. Any other size posts nothing, even 6, which does hold a whole id.
    struct {
        int32_t words[3];
        int size;
        bool posts;
        int id;
        int param1;
        int param2;
    } cases[] = {
        {{349, 0, 0}, 12, true, 349, 0, 0},
        {{223, 26, 5}, 12, true, 223, 26, 5},
        {{355, 7, 99}, 8, true, 355, 7, 0},
        {{102, 9, 9}, 4, true, 102, 0, 0},
        {{355, 7, 0}, 6, false, 0, 0, 0},
        {{355, 7, 0}, 0, false, 0, 0, 0},
        {{355, 7, 0}, 16, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::string out = Handle(Record(1002, c.words, c.size));
        EXPECT_NE(out.find("app ipc msg : IPC_MSG_ID_KDMAIN_IPC_TESTER"), std::string::npos);
        // The size is logged for every record, also for those that are not posted.
        EXPECT_NE(out.find("size : " + std::to_string(c.size)), std::string::npos);
        SYSTEM_MESSAGE posted;
        if (!c.posts) {
            EXPECT_TRUE(NothingPosted()) << "size " << c.size;
            continue;
        }
        ASSERT_TRUE(Take(100, &posted)) << "size " << c.size;
        EXPECT_EQ(posted.id, c.id);
        EXPECT_EQ(posted.param1, c.param1);
        EXPECT_EQ(posted.param2, c.param2);
        EXPECT_EQ(posted.data, nullptr) << "a tester post never carries a block";
    }
}

// 1140 is passed on only when recordStatus is 1 and recordMode is 0 in appContext.info at the
// moment of handling. Each other combination tried here drops the record without a message on
// either channel.
TEST_F(KdmainIpcReceive, RecorderAdasResultGoesToTheAdasChannelOnlyWhileDriving)
{
    struct {
        int recordStatus;
        int recordMode;
        bool posts;
    } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}};
    int32_t values[2] = {3, 1};
    for (const auto& c : cases) {
        appContext.info.recordStatus = c.recordStatus;
        appContext.info.recordMode = c.recordMode;
        Handle(Record(1140, values, 8));
        SYSTEM_MESSAGE posted;
        if (!c.posts) {
            EXPECT_TRUE(NothingPosted());
            continue;
        }
        ASSERT_TRUE(Take(1000, &posted));
        EXPECT_EQ(posted.id, 1001);
        EXPECT_EQ(posted.param1, 3);
        EXPECT_EQ(posted.param2, 1);
        EXPECT_TRUE(NothingPosted());
    }
    // The last case of the loop left recordStatus at 0, which would drop the record; the driving
    // state has to be set again before the empty payload is tried.
    appContext.info.recordStatus = 1;
    appContext.info.recordMode = 0;
    Handle(Record(1140, nullptr, 0));
    SYSTEM_MESSAGE posted;
    ASSERT_TRUE(Take(1000, &posted));
    // An empty record is not refused: the message goes out with both parameters 0.
    EXPECT_EQ(posted.param1, 0);
    EXPECT_EQ(posted.param2, 0);
}

// Unlike 1140, this id does not depend on the recording state: SetUp leaves recordStatus at 0,
// where 1140 is dropped, and the message is posted all the same.
TEST_F(KdmainIpcReceive, DecodingAdasUpdatePostsToTheAdasChannel)
{
    unsigned char block[64] = {0};
    block[5] = 0x04;
    Handle(Record(1141, block, sizeof(block)));
    SYSTEM_MESSAGE posted;
    ASSERT_TRUE(Take(1000, &posted));
    EXPECT_EQ(posted.id, 1002);
    EXPECT_FALSE(Take(100, &posted));
}

TEST_F(KdmainIpcReceive, RecorderTimeIsOnlyLoggedWhileTheClockKeepsItsTime)
{
    // The fields follow the order of struct tm: second, minute, hour, day, month from 0, year from
    // 1900. So 6 is July and 123 is 2023, which gives the 2023/07/05 - 10:20:30 expected below.
    // Eleven ints make the 44 bytes that are this id's only accepted size.
    int32_t time[11] = {30, 20, 10, 5, 6, 123, 0, 0, 0, 0, 0};
    std::string out = Handle(Record(1112, time, sizeof(time)));
    EXPECT_NE(out.find("IPC_MSG_ID_KDMAIN_ENCODING_RTC_UPDATE(RTC reset:0)"), std::string::npos) << out;
    EXPECT_NE(out.find("Last File Time : 2023/07/05 - 10:20:30"), std::string::npos) << out;
    EXPECT_TRUE(NothingPosted());

    // The size is still right, so the record is accepted; all fields at zero are reported as no
    // last file instead of being printed as a date.
    int32_t none[11] = {0};
    out = Handle(Record(1112, none, sizeof(none)));
    EXPECT_NE(out.find("Last File Time : NONE. Empty SD"), std::string::npos) << out;
}
