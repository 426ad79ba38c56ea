// Stands in for a program kdmain starts: writes its arguments, one per line,
// to "$KD_BOARD_ROOT/tmp/<name>.args" and stays until it is told to end.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const char* root = getenv("KD_BOARD_ROOT");
    if (root == nullptr) return 2;
    std::string name = argv[0];
    std::string::size_type slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::string path = std::string(root) + "/tmp/" + name + ".args";
    {
        std::ofstream out(path + ".new");
        for (int i = 0; i < argc; i++) out << argv[i] << "\n";
    }
    rename((path + ".new").c_str(), path.c_str());
    for (;;) pause();
}
