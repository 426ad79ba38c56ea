// Service option files on the card, and the card's log options.
#pragma once

// Clears what the option files set (at the start of every run).
void AppOptionReset();
void AppReadCPUInfo();
void AppStartOptionCheck();
// 0 when it looked at the log marker files (first call of the run), 1 after.
int AppLogOptionCheck();
// Closes the card logs; `killTestTimers` also stops the test event timers,
// `keepStdout` leaves standard output where it is.
void AppLogOptionClose(int killTestTimers, int keepStdout);
void AppLogOptionClear();
