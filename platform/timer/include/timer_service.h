// Stand-in for the maker's timer service: `count` periodic slots per process,
// the callback run on the service's own thread.
#pragma once

int TimerInit(const char* name, int count, int (*callback)(long id));
// Starts slot `id` with period `ms`; a running timer restarts its period.
int StartTimer(int id, int ms);
// Once it returns no callback of the timer runs or follows (a callback may
// kill its own timer). Results: 1 done, 0 unknown slot or service not started.
int KillTimer(int id);
int IsTimerStart(int id);   // non-zero while running
int KillAllTimer();
int TimerDestroy();         // stops and joins the service's thread
