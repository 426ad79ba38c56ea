// A second process for the store's tests: runs the store calls named on its
// command line and prints each result as one "= " line.
//   settings_probe <owner> <model|-> backup|load|loaded|save|close|default|update|updated|clear|get:ID|set:ID=V ...
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings_store.h"

// Runs store calls in a process of its own, so that tests can tell what reached storage from what
// stays in one process's memory. The first two arguments bind the owner and model, and the
// commands then run in the order given on the same in-memory values, so a get placed before a load
// answers the defaults. A bad command ends the run with exit code 2, and later ones are not run.
int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s owner model|- command...\n", argv[0]);
        return 2;
    }
    // "-" stands for a process that never names its model.
    if (strcmp(argv[2], "-") != 0) SettingSetDebeg(atoi(argv[1]), argv[2], "Probe-Config");
    for (int i = 3; i < argc; ++i) {
        const char* command = argv[i];
        int id = 0;
        int value = 0;
        if (strcmp(command, "backup") == 0) {
            printf("= backup %d\n", SettingBackupLoad());
        } else if (strcmp(command, "load") == 0) {
            printf("= load %d\n", SettingLoad(0));
        } else if (strcmp(command, "loaded") == 0) {
            printf("= loaded %d\n", IsSystemSettingLoad());
        } else if (strcmp(command, "save") == 0) {
            printf("= save %d\n", SettingSave(1));
        } else if (strcmp(command, "close") == 0) {
            printf("= close %d\n", CloseSetting(1));
        } else if (strcmp(command, "update") == 0) {
            printf("= update %d\n", SetSettingUpdate());
        } else if (strcmp(command, "updated") == 0) {
            // Any positive answer is printed as 1, so tests can compare the line without knowing
            // the exact number.
            printf("= updated %d\n", IsSettingUpdate() > 0 ? 1 : 0);
        } else if (strcmp(command, "clear") == 0) {
            printf("= clear %d\n", ClearSettingUpdate());
        } else if (strcmp(command, "default") == 0) {
            printf("= default %d\n", MakeDefaultSetting());
        } else if (sscanf(command, "get:%d", &id) == 1) {
            printf("= get %d %d\n", id, GetSettingValue(id));
        } else if (sscanf(command, "set:%d=%d", &id, &value) == 2) {
            printf("= set %d %d\n", id, SaveSettingValue(id, value));
        } else {
            fprintf(stderr, "unknown command %s\n", command);
            return 2;
        }
        // Output to a pipe is normally buffered in full, so flushing here hands over each result
        // even if a later command ends the process abnormally.
        fflush(stdout);
    }
    return 0;
}
