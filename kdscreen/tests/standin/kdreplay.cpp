// Stands in for the player in kdscreen's tests: writes its argument vector,
// one word a line, to the board's /tmp/kdreplay.argv, then waits to be ended.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* root = getenv("KD_BOARD_ROOT");
    std::string path = std::string(root ? root : "") + "/tmp/kdreplay.argv";
    std::string partial = path + ".part";
    FILE* out = fopen(partial.c_str(), "w");
    if (out == nullptr) return 1;
    for (int i = 0; i < argc; i++) fprintf(out, "%s\n", argv[i]);
    fclose(out);
    rename(partial.c_str(), path.c_str());
    for (int i = 0; i < 300; i++) usleep(100000);   // ended by the test, or after 30 s
    return 0;
}
