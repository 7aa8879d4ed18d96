// Processor time for the bounds of tests: unlike the clock on the wall it does not grow while other programs
// hold the processors, so a bound on it holds on a loaded machine as on an idle one.
#pragma once

#include <ctime>

#include <sys/resource.h>

namespace vesk::test {

// What the calling thread has used so far.
inline double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The user and system time of a usage record (of a child that wait4 reaped, for instance).
inline double CpuSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace vesk::test
