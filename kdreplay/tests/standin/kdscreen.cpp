// Stands in for the screen in kdreplay's tests and benchmarks: a process of
// that name on the board, so the player answers; the test's fake screen on
// the queue takes the answers. Waits until it is ended.
#include <unistd.h>

int main()
{
    for (int i = 0; i < 6000; i++) usleep(100000);   // ended by the test, or after 10 minutes
    return 0;
}
