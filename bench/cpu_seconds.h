#pragma once
// The whole process's CPU time: what a frame costs, whatever the driver's threads do.
#include <time.h>

inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
