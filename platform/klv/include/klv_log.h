// The platform libraries' own trace lines (set up with KLV_TraceInit and
// KLV_TraceSet), for the stand-ins under platform/.
#pragma once

// Level -1 always prints (in red with KLV_TraceColor(1)); others when at most
// the level KLV_TraceSet gave. One write per line, prefixed "[<who>] ".
void KlvTrace(int level, const char* who, const char* format, ...) __attribute__((format(printf, 3, 4)));
int KlvTraceLevel();
