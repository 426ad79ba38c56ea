// kdhw's command groups kept in their own files. Each returns the exit
// status, or -1 when the words do not make a command (kdhw prints its usage).
#pragma once

int KdhwGps(int argc, char** argv);
int KdhwRear(int argc, char** argv);
