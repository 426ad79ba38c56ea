// A small program of the board for the tests: it starts like the system's
// programs (BoardInit first) and then does what its first argument says.
#include "board.h"
#include "board_sim.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void Ready()
{
    printf("ready %d\n", getpid());
    fflush(stdout);
}

static const char* afterExitRoot = "";

// Runs after the destructors of everything the board set up once the handler
// was registered, as a thread still at work while exit() runs would.
static void MapAfterExit()
{
    setenv("KD_BOARD_ROOT", afterExitRoot, 1);
    printf("after %s %s %s\n", BoardRoot().c_str(), BoardPath("/mnt").c_str(), BoardProgramName().c_str());
    BoardJournal("probe: mapped after exit");
    fflush(stdout);
}

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    // after-exit ROOT: exits, then maps board paths under ROOT from an exit handler.
    if (mode == "after-exit" && argc > 2) {
        afterExitRoot = argv[2];
        atexit(MapAfterExit);
    }
    if (!BoardInit("kd_board_probe")) return 1;
    if (mode == "after-exit") {
        printf("before %s\n", BoardRoot().c_str());
        BoardJournal("probe: exits");
        exit(0);
    }
    if (mode == "exit" && argc > 2) return atoi(argv[2]);
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) printf("[%s]\n", argv[i]);
        return 0;
    }
    if (mode == "env") {
        const char* root = getenv("KD_BOARD_ROOT");
        char cwd[4096];
        printf("root=%s\ncwd=%s\n", root ? root : "", getcwd(cwd, sizeof cwd) ? cwd : "?");
        return 0;
    }
    if (mode == "system" && argc > 2) {
        printf("status %d\n", BoardSystem(argv[2]));
        return 0;
    }
    // fds: the files its descriptors beyond the standard streams name.
    if (mode == "fds") {
        for (int fd = 3; fd < 1024; ++fd) {
            char link[64], target[4096];
            snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            ssize_t n = readlink(link, target, sizeof target - 1);
            if (n > 0) printf("%d %.*s\n", fd, static_cast<int>(n), target);
        }
        return 0;
    }
    if (mode == "time") {
        printf("time %lld\n", static_cast<long long>(BoardWallTime()));
        return 0;
    }
    // serial PORT exit|poweroff|reboot|watchdog|hold: opens a serial port,
    // waits for a line on standard input, then ends as asked.
    if (mode == "serial" && argc > 3) {
        if (BoardOpenSerial(argv[2], O_RDWR | O_NOCTTY) < 0) {
            perror("BoardOpenSerial");
            return 1;
        }
        Ready();
        char line[16];
        if (fgets(line, sizeof line, stdin) == nullptr) return 1;
        mode = argv[3];
        if (mode == "exit") return 0;
    }
    if (mode == "reboot") BoardReboot("probe asked");
    if (mode == "poweroff") BoardPowerOff("probe asked");
    if (mode == "watchdog") BoardWatchdogExpire("probe asked");
    if (mode == "sleep" || mode == "stubborn" || mode == "hold") {
        if (mode == "stubborn") signal(SIGTERM, SIG_IGN);
        int fd = -1;
        if (mode == "hold" && argc > 2) fd = open(BoardPath(argv[2]).c_str(), O_RDONLY);
        Ready();
        for (;;) pause();
        (void)fd;
    }
    fprintf(stderr, "kd_board_probe: unknown mode '%s'\n", mode.c_str());
    return 2;
}
