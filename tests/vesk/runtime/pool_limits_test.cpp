// A pool that cannot make another worker (no address space left for a thread's stack, as when a huge open
// has taken what the process may have) goes on with the workers it has instead of throwing out of Start,
// which ended the program from whatever command had posted the work.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/capped_child.h"
#include "vesk/runtime/task.h"

extern char** environ;

namespace {

using vesk::CThreadPool;
using vesk::Task;
using vesk::test::CapAddressSpace;
using vesk::test::NoThreadStarts;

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

    if (!CapAddressSpace(1u << 20) || !NoThreadStarts()) return kThreadsStillStart;
    try {
        for (int i = 0; i < 64; ++i)
            pool.Start(std::make_unique<Task>([&] { done.fetch_add(1); }));
    } catch (...) {
        return kThrew;
    }
    WaitFor(done, 65);
    return done.load() == 65 ? kDone : kWorkLost;
}

enum TRefusedResult { kRefusedAlone = 0, kNoThrow = 6, kStillHeld = 7, kRanLater = 8, kNextLost = 9 };

// A pool that has no worker yet when the cap comes: its first Start throws, and the task it refused is
// gone, so that what the task holds is let go now and a worker made once there is room never runs it
// behind the back of a caller who did the work another way.
int RunRefusedFirstTask()
{
    CThreadPool pool(4);
    if (!CapAddressSpace(1u << 20)) return kThreadsStillStart;
    std::atomic<int> ran{0};
    auto held = std::make_shared<int>(0);
    bool threw = false;
    try {
        pool.Start(std::make_unique<Task>([&ran, held] { ran.fetch_add(1); }));
    } catch (const std::system_error&) {
        threw = true;
    }
    const rlimit room{RLIM_INFINITY, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &room) != 0) return kThreadsStillStart;
    if (!threw) return kNoThrow;
    if (held.use_count() != 1) return kStillHeld;
    std::atomic<int> next{0};
    pool.Start(std::make_unique<Task>([&] { next.fetch_add(1); }));
    WaitFor(next, 1);
    if (next.load() != 1) return kNextLost;
    pool.Shutdown();
    return ran.load() == 0 ? kRefusedAlone : kRanLater;
}

enum TWarpResult { kWarpDone = 0, kWarpThrew = 10, kWarpRecordsLost = 11, kWarpThrowLost = 12 };

// A warp run whose helpers the process pool refuses (it has no worker yet when the cap comes, as in a
// process whose first parallel work meets a full address space): every record runs, on the caller, and
// a record's own exception still reaches the caller once all have run.
int RunWarpWithoutWorkers()
{
    if (!CapAddressSpace(1u << 20) || !NoThreadStarts()) return kThreadsStillStart;
    struct TRecord
    {
        std::atomic<int> ran{0};
        bool fail = false;
    };
    const auto func = [](void* p, int32_t, int32_t) {
        auto* r = static_cast<TRecord*>(p);
        r->ran.fetch_add(1);
        if (r->fail) throw std::runtime_error("record failed");
    };
    std::vector<TRecord> records(8);
    std::vector<void*> params;
    for (TRecord& r : records)
        params.push_back(&r);
    vesk::NRunWarpInfo info;
    info.func = func;
    try {
        vesk::NRunWarp(&info, params);
    } catch (...) {
        return kWarpThrew;
    }
    for (const TRecord& r : records)
        if (r.ran.load() != 1) return kWarpRecordsLost;
    if (info.state != 2) return kWarpRecordsLost;
    records[5].fail = true;
    bool threw = false;
    try {
        vesk::NRunWarp(&info, params);
    } catch (const std::runtime_error&) {
        threw = true;
    }
    for (const TRecord& r : records)
        if (r.ran.load() != 2) return kWarpRecordsLost;
    return threw ? kWarpDone : kWarpThrowLost;
}

// Each body runs in a fresh start of this program for its one test, not in a fork of the process that runs
// the tests: a fork inherits what the tests before it left, the stacks of their ended threads that the C
// library keeps to hand out again (a new thread takes one of them without mapping anything, so threads
// still start under the cap) and the process pool's workers, which did not come along, so that work posted
// there waits for threads that are not there instead of meeting a pool without any.
constexpr const char* kChildVariable = "KV_POOL_LIMITS_CHILD";
// Added to a body's result: a start that ran no body at all (its test not found) exits 0 and fails.
constexpr int kBodyRan = 64;

template <class F> void RunBodyIfChild(F body)
{
    if (std::getenv(kChildVariable)) ::_exit(kBodyRan + body());
}

// Starts this program again for the running test alone and expects its body to end with want; codes
// explains the other results.
void ExpectFreshStartExits(int want, const char* codes)
{
#if KV_ADDRESS_SPACE_CAPPABLE
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string self = "/proc/self/exe";
    char* const argv[] = {self.data(), filter.data(), nullptr};
    // Without the shards of a run split across processes, which could leave the one test out.
    std::vector<std::string> env{std::string(kChildVariable) + "=1"};
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "GTEST_SHARD_", 12) != 0 && std::strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) != 0 &&
            std::strncmp(*e, kChildVariable, std::strlen(kChildVariable)) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status) - kBodyRan, want) << codes << ", -64: the body did not run";
#else
    // The sanitizers' shadow memory makes any cap on the address space refuse everything.
    (void)want;
    (void)codes;
    SUCCEED();
#endif
}

TEST(ThreadPoolLimits, AWorkerThatCannotBeMadeLeavesTheWorkToTheOthers)
{
    RunBodyIfChild(&RunCappedPool);
    ExpectFreshStartExits(kDone, "3: a thread still starts under the cap, 4: work was lost, 5: Start threw");
}

TEST(ThreadPoolLimits, ATaskRefusedForWantOfAnyWorkerIsDroppedUnrun)
{
    RunBodyIfChild(&RunRefusedFirstTask);
    ExpectFreshStartExits(
        kRefusedAlone,
        "3: the cap could not be set, 6: Start did not throw, 7: the refused task is still held, "
        "8: the refused task ran once a worker could be made, 9: the next task did not run");
}

TEST(ThreadPoolLimits, AWarpRunWhoseHelpersAreRefusedRunsEveryRecordOnTheCaller)
{
    RunBodyIfChild(&RunWarpWithoutWorkers);
    ExpectFreshStartExits(
        kWarpDone, "3: a thread still starts under the cap, 10: the run threw, 11: a record did not run "
                   "once, 12: a record's exception was lost");
}

} // namespace
