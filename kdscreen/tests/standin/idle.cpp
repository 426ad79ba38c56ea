// Stands in for a program of the board that a test runs itself: it only
// waits to be ended (or gives up after two minutes).
#include <unistd.h>

int main()
{
    for (int i = 0; i < 1200; i++) usleep(100000);
    return 0;
}
