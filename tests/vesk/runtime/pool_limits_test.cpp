// A pool that cannot make another worker (no address space left for a thread's stack, as when a huge open
// has taken what the process may have) goes on with the workers it has instead of throwing out of Start,
// which ended the program from whatever command had posted the work.
#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/address_space.h"
#include "vesk/runtime/task.h"

namespace {

using vesk::CThreadPool;
using vesk::Task;

enum TChildResult { kDone = 0, kThreadsStillStart = 3, kWorkLost = 4, kThrew = 5 };

void WaitFor(const std::atomic<int>& count, int want)
{
    // Bounded only so that a lost task fails the test instead of hanging it.
    for (int i = 0; i < 600000 && count.load() < want; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// In a child of its own: the cap on the address space is the child's alone.
int RunCappedPool()
{
    CThreadPool pool(8);
    std::atomic<int> done{0};
    // One worker made while there is room.
    pool.Start(std::make_unique<Task>([&] { done.fetch_add(1); }));
    WaitFor(done, 1);
    if (done.load() != 1) return kWorkLost;

    const rlimit cap{vesk::test::AddressSpace() + (1u << 20), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &cap) != 0) return kThreadsStillStart;
    try {
        std::thread probe([] {});
        probe.join();
        return kThreadsStillStart;
    } catch (const std::system_error&) {
    }
    try {
        for (int i = 0; i < 64; ++i)
            pool.Start(std::make_unique<Task>([&] { done.fetch_add(1); }));
    } catch (...) {
        return kThrew;
    }
    WaitFor(done, 65);
    return done.load() == 65 ? kDone : kWorkLost;
}

TEST(ThreadPoolLimits, AWorkerThatCannotBeMadeLeavesTheWorkToTheOthers)
{
#if KV_ADDRESS_SPACE_CAPPABLE
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(RunCappedPool());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kDone) << "3: a thread still starts under the cap, 4: work was lost, "
                                             "5: Start threw";
#else
    // The sanitizers' shadow memory makes any cap on the address space refuse everything.
    SUCCEED();
#endif
}

} // namespace
