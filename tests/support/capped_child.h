// Runs a body in a forked child whose address-space cap is its own: the tests of what happens when no
// thread or stack can be had.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/address_space.h"

namespace vesk::test {

// Caps the calling process's address space at what it uses now plus room bytes, under the hard limit it
// has; false when refused.
inline bool CapAddressSpace(uint64_t room)
{
    rlimit cap{};
    if (::getrlimit(RLIMIT_AS, &cap) != 0) return false;
    cap.rlim_cur = rlim_t(AddressSpace() + room);
    return ::setrlimit(RLIMIT_AS, &cap) == 0;
}

// Makes every thread started from now on ask for a stack of 1 GB, so that a cap leaving less room than that
// refuses new threads while ordinary allocations still fit; false when refused.
inline bool GiveNewThreadsHugeStacks()
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    const bool set =
        pthread_attr_setstacksize(&attr, size_t(1) << 30) == 0 && pthread_setattr_default_np(&attr) == 0;
    pthread_attr_destroy(&attr);
    return set;
}

// Whether a new thread is refused now.
inline bool NoThreadStarts()
{
    try {
        std::thread([] {}).join();
        return false;
    } catch (const std::system_error&) {
        return true;
    }
}

// Runs body() in a forked child and expects it to exit with want; codes explains the other statuses.
template <class F> void ExpectChildExits(F body, int want, const char* codes)
{
#if KV_ADDRESS_SPACE_CAPPABLE
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(body());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), want) << codes;
#else
    // The sanitizers' shadow memory makes any cap on the address space refuse everything.
    (void)body;
    (void)want;
    (void)codes;
    SUCCEED();
#endif
}

} // namespace vesk::test
