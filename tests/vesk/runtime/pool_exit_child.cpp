// A program that leaves while continuations are running on every pool, for the ThreadPoolExit suite:
// chains whose steps run on the CPU pool (each also spreading a small run over the global pool) and queue
// their next step through a continuation on the sequential pool. Argument "exit" leaves through exit(),
// "return" by returning from main; either way the pools are shut down while the chains still run.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "vesk/runtime/future.h"
#include "vesk/runtime/task.h"

namespace {

std::atomic<long> g_steps{0};

void Noop(void*) {}

void Step()
{
    vesk::NAsync(
        [] {
            std::vector<void*> params(32, nullptr);
            vesk::NRunInfo info(&Noop);
            vesk::NRunTask(&info, params);
            return g_steps.fetch_add(1) + 1;
        },
        vesk::NExecutor_CPUPool)
        .ThenValue([](long) { Step(); }, vesk::NExecutor_Sequential);
}

} // namespace

int main(int argc, char** argv)
{
    const bool viaExit = argc > 1 && std::strcmp(argv[1], "exit") == 0;
    for (int k = 0; k < 8; ++k)
        Step();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_steps.load() < 300 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (g_steps.load() < 300) return 3; // the chains never ran: nothing was in flight at the exit
    if (viaExit) std::exit(0);
    return 0;
}
