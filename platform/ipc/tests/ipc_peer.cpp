// Another program on the IPC queue, for the tests: takes `count` records of
// one type and sends each back unchanged under another type.
//   ipc_peer echo <listen type> <reply type> <count>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ipc_service.h"

namespace {

long SecondsNow()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || strcmp(argv[1], "echo") != 0) {
        fprintf(stderr, "usage: %s echo <listen type> <reply type> <count>\n", argv[0]);
        return 1;
    }
    const long listen = strtol(argv[2], nullptr, 10);
    const int reply = static_cast<int>(strtol(argv[3], nullptr, 10));
    const int count = static_cast<int>(strtol(argv[4], nullptr, 10));
    if (!IPCMessageInit(0, "ipc_peer")) return 2;
    const long giveUp = SecondsNow() + 30;
    for (int taken = 0; taken < count; ++taken) {
        IPC_MESSAGE message;
        while (IPCMessageReceiveBlocked(&message, listen) < 1) {
            if (SecondsNow() > giveUp) return 3;
        }
        message.type = reply;
        if (!IPCMessageSend(&message)) return 4;
    }
    IPCMessageDeinit();
    return 0;
}
