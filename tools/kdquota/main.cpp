// kdquota: the storage quota planner.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "kdquota.h"

static void QuotaUsage(FILE* out)
{
    fprintf(out, "Usage: kdquota\n");
    fprintf(out, "Prints how the card at " QUOTA_ROOT_PATH " would be shared among the recording types\n");
    fprintf(out, "for every bit-rate level and memory-assign mode, on both card slots.\n");
    fprintf(out, "It takes no arguments. The number lists go to standard output, the rest to standard error.\n");
}

int main(int argc, char** argv)
{
    if (argc > 1) {
        int help = strcmp(argv[1], "-h") == 0;
        QuotaUsage(help ? stdout : stderr);
        return help ? 0 : 2;
    }
    // Standard output carries only the number lists: the settings store's own
    // notes stay quiet unless asked for.
    setenv("BB_DEBUG_SETTING", "-1", 0);
    if (!BoardInit("kdquota")) return 1;
    return QuotaMain();
}
