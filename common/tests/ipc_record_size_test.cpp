// The record-size table: its order (the lookup searches it), its ids, and
// the check every receiver makes with it.
#include "ipc_record_size.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ipc_catalogue.h"

namespace {

TEST(IpcRecordSize, TheTableIsSortedAndNamesOnlyIdsOfTheProcessTypes)
{
    ASSERT_GT(IpcRecordSizeCount(), 0);
    IPC_RECORD_SIZE_ENTRY previous = {0, 0};
    for (int i = 0; i < IpcRecordSizeCount(); i++) {
        const IPC_RECORD_SIZE_ENTRY* e = IpcRecordSizeEntry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->id > previous.id || (e->id == previous.id && e->size > previous.size))
            << "sorted by id and size, each form once: " << e->id;
        previous = *e;
        EXPECT_TRUE(e->size > 0 || e->size == IPC_RECORD_TEXT) << e->id;
        EXPECT_LE(e->size, IPC_MESSAGE_DATA_MAX) << e->id;
        EXPECT_EQ(IpcRecordSizeFits(e->id, e->size == IPC_RECORD_TEXT ? 30 : e->size), 1) << "every form is found";
        EXPECT_GE(IpcRecordSize(e->id), e->size) << "the record is the largest form";
        // Unnamed ids are listed only where a receiver handles them (2054 to 2056).
        bool named = std::string(IpcMsgName(e->id)) != std::to_string(e->id);
        EXPECT_TRUE(named || (e->id >= 2054 && e->id <= 2056)) << e->id << " is not in the catalogue";
        EXPECT_TRUE(e->id / 1000 >= 1 && e->id / 1000 <= 4) << e->id << " lies outside this system's programs";
    }
    EXPECT_EQ(IpcRecordSizeEntry(-1), nullptr);
    EXPECT_EQ(IpcRecordSizeEntry(IpcRecordSizeCount()), nullptr);
}

TEST(IpcRecordSize, OnlyTheSizesOfTheIdsFormsPass)
{
    const struct {
        int id;
        int size;
        int ok;
    } cases[] = {
        {IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START, 772, 1},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START, 0, 0},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START, 771, 0},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START, 773, 0},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START, 800, 0},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE, 136, 1},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE, 128, 0},
        {IPC_MSG_ID_KDMAIN_ENCODING_RTC_UPDATE, 44, 1},
        {IPC_MSG_ID_KDMAIN_ENCODING_RTC_UPDATE, 36, 0},
        {IPC_MSG_ID_KDSCREEN_DRIVE_START, 380, 1},
        {IPC_MSG_ID_KDSCREEN_DRIVE_START, 772, 0},
        // The stop confirmation: the recorder's record, or the bare 0 after the power-off stop.
        {IPC_MSG_ID_KDMAIN_ENCODING_STOPPED, 772, 1},
        {IPC_MSG_ID_KDMAIN_ENCODING_STOPPED, 4, 1},
        {IPC_MSG_ID_KDMAIN_ENCODING_STOPPED, 0, 0},
        {IPC_MSG_ID_KDMAIN_ENCODING_STOPPED, 8, 0},
        {IPC_MSG_ID_KDMAIN_ENCODING_STOPPED, 771, 0},
        // The snapshot's end: the file name, or the record when it failed.
        {IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED, 772, 1},
        {IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED, 41, 1},
        {IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED, 0, 1},
        {IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED, 799, 1},
        {IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED, 800, 0},
        {IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED, -1, 0},
        // The player refuses a command without its integer.
        {IPC_MSG_ID_KDREPLAY_SEEK, 4, 1},
        {IPC_MSG_ID_KDREPLAY_SEEK, 0, 0},
        {IPC_MSG_ID_KDREPLAY_FF, 8, 0},
        {IPC_MSG_ID_KDREPLAY_PAUSE, 0, 1},
        // No record: any size the queue lets through.
        {IPC_MSG_ID_KDCAPTURE_ENCODING_STOP, 0, 1},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_STOP, 772, 1},
        {IPC_MSG_ID_KDMAIN_ENCODING_ALIVE, 0, 1},
        {IPC_MSG_ID_KDSCREEN_NOTIFICATION, 8, 1},
        {-1, 0, 1},
        {123456, 800, 1},
    };
    for (const auto& c : cases) {
        IPC_MESSAGE message = {};
        message.type = c.id / 1000 * 1000;
        message.id = c.id;
        message.size = c.size;
        EXPECT_EQ(IpcRecordSizeOk(&message), c.ok) << c.id << " size " << c.size;
    }
    // Another program's id is the receiver's unknown id, whatever its size.
    IPC_MESSAGE foreign = {};
    foreign.type = IPC_MSG_TYPE_KDMAIN;
    foreign.id = IPC_MSG_ID_KDCAPTURE_ENCODING_DRIVE_START;
    EXPECT_EQ(IpcRecordSizeOk(&foreign), 1);
    foreign.type = IPC_MSG_TYPE_KDCAPTURE;
    EXPECT_EQ(IpcRecordSizeOk(&foreign), 0);
    EXPECT_EQ(IpcRecordSizeOk(nullptr), 0);
    EXPECT_EQ(IpcRecordSize(IPC_MSG_ID_KDCAPTURE_ENCODING_STOP), -1);
    EXPECT_EQ(IpcRecordSize(IPC_MSG_ID_KDMAIN_ENCODING_STOPPED), 772);
    EXPECT_EQ(IpcRecordSize(IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED), 772);
}

// The line a receiver logs names every form the id carries.
TEST(IpcRecordSize, TheRefusalLineNamesTheFormsOfTheId)
{
    const struct {
        int id;
        int size;
        const char* line;   // null: not refused
    } cases[] = {
        {IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE, 128,
         "IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE refused: size 128, its record is 136 bytes"},
        {IPC_MSG_ID_KDMAIN_ENCODING_STOPPED, 8, "IPC_MSG_ID_KDMAIN_ENCODING_STOPPED refused: size 8, its record is 4 or 772 bytes"},
        {IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED, 800,
         "IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED refused: size 800, its record is 772 bytes or a name of up to 799"},
        {IPC_MSG_ID_KDMAIN_ENCODING_STOPPED, 4, nullptr},
        {IPC_MSG_ID_KDCAPTURE_ENCODING_STOP, 3, nullptr},
    };
    for (const auto& c : cases) {
        IPC_MESSAGE message = {};
        message.type = c.id / 1000 * 1000;
        message.id = c.id;
        message.size = c.size;
        char line[IPC_RECORD_REFUSAL_MAX] = "untouched";
        EXPECT_EQ(IpcRecordSizeRefused(&message, line, sizeof(line)), c.line != nullptr ? 1 : 0) << c.id;
        EXPECT_STREQ(line, c.line != nullptr ? c.line : "untouched") << c.id;
    }
    // A short buffer gets a cut line, never more than it holds.
    IPC_MESSAGE message = {};
    message.type = IPC_MSG_TYPE_KDMAIN;
    message.id = IPC_MSG_ID_KDMAIN_ENCODING_STOPPED;
    char shortLine[12];
    EXPECT_EQ(IpcRecordSizeRefused(&message, shortLine, sizeof(shortLine)), 1);
    EXPECT_STREQ(shortLine, "IPC_MSG_ID_");
}

}  // namespace
