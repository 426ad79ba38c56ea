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
    int previous = 0;
    for (int i = 0; i < IpcRecordSizeCount(); i++) {
        const IPC_RECORD_SIZE_ENTRY* e = IpcRecordSizeEntry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_GT(e->id, previous) << "sorted and each id once";
        previous = e->id;
        EXPECT_GT(e->size, 0) << e->id;
        EXPECT_LE(e->size, IPC_MESSAGE_DATA_MAX) << e->id;
        EXPECT_EQ(IpcRecordSize(e->id), e->size) << "every entry is found";
        // Unnamed ids are listed only where a receiver handles them (2054 to 2056).
        bool named = std::string(IpcMsgName(e->id)) != std::to_string(e->id);
        EXPECT_TRUE(named || (e->id >= 2054 && e->id <= 2056)) << e->id << " is not in the catalogue";
        EXPECT_TRUE(e->id / 1000 >= 1 && e->id / 1000 <= 4) << e->id << " lies outside this system's programs";
    }
    EXPECT_EQ(IpcRecordSizeEntry(-1), nullptr);
    EXPECT_EQ(IpcRecordSizeEntry(IpcRecordSizeCount()), nullptr);
}

TEST(IpcRecordSize, OnlyTheRecordsOwnSizePasses)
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
}

}  // namespace
