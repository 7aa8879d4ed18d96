/*
 * Keeps one log file and a stack of open blocks behind a single mutex. Calls test the atomic flag
 * first, so a disabled log takes no lock, and test it again under the mutex because another thread
 * may have closed the log in between.
 */
#include "engine/base/dovid_log.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "vesk/core/file.h"
#include "vesk/core/tick.h"

namespace vesk {

namespace {

struct TLogState
{
    NMutex mutex;
    CFileSeek fs;
    // The two vectors are pushed, popped and cleared together, so their last entries describe the
    // same block.
    std::vector<std::string> beginStr; // names of the open blocks, innermost last
    std::vector<int64_t> beginMs;      // their start ticks
};

std::atomic<bool> g_enabled{false};

TLogState& State()
{
    static TLogState state;
    return state;
}

std::string IndentOf(const TLogState& s)
{
    return std::string(2 * s.beginStr.size(), ' ');
}

// The caller must hold the mutex. The line is joined into one string first and indented by the
// current stack depth.
void WriteLine(TLogState& s, const std::string& text)
{
    const std::string line = IndentOf(s) + text + "\n";
    s.fs.Write(line.data(), int64_t(line.size()));
    if (FILE* f = s.fs.File()) std::fflush(f);
}

} // namespace

bool CDovidLog::Open(const nstring& path)
{
    TLogState& s = State();
    std::lock_guard<NMutex> lock(s.mutex);
    // Disabled first, so a failed open below leaves the log off.
    g_enabled.store(false, std::memory_order_relaxed);
    s.fs.Close();
    s.beginStr.clear();
    s.beginMs.clear();
    if (!s.fs.OpenWrite(path)) return false;
    g_enabled.store(true, std::memory_order_relaxed);
    return true;
}

void CDovidLog::Close()
{
    if (!Enabled()) return;
    TLogState& s = State();
    std::lock_guard<NMutex> lock(s.mutex);
    if (!Enabled()) return;
    // Written before the stack is cleared, so with two blocks open this line is indented by four
    // spaces.
    WriteLine(s, "* Log Closed *");
    s.fs.Close();
    s.beginStr.clear();
    s.beginMs.clear();
    g_enabled.store(false, std::memory_order_relaxed);
}

bool CDovidLog::Enabled()
{
    return g_enabled.load(std::memory_order_relaxed);
}

void CDovidLog::Log(const std::string& text)
{
    if (!Enabled()) return;
    TLogState& s = State();
    std::lock_guard<NMutex> lock(s.mutex);
    if (Enabled()) WriteLine(s, text);
}

void CDovidLog::Begin(const std::string& name)
{
    if (!Enabled()) return;
    TLogState& s = State();
    std::lock_guard<NMutex> lock(s.mutex);
    if (!Enabled()) return;
    // Written before the push, so the line sits at the enclosing depth.
    WriteLine(s, "Begin: " + name);
    s.beginStr.push_back(name);
    s.beginMs.push_back(int64_t(NTick()));
}

void CDovidLog::End()
{
    if (!Enabled()) return;
    TLogState& s = State();
    std::lock_guard<NMutex> lock(s.mutex);
    if (!Enabled() || s.beginStr.empty()) return;
    // The name is moved out before its entry is popped, and the pops come before WriteLine so that
    // the end line aligns with its begin line.
    const std::string name = std::move(s.beginStr.back());
    const int64_t elapsed = int64_t(NTick()) - s.beginMs.back();
    s.beginStr.pop_back();
    s.beginMs.pop_back();
    WriteLine(s, "End: " + name + " [" + std::to_string(elapsed) + " ms]");
}

std::string CDovidLog::Indent()
{
    TLogState& s = State();
    std::lock_guard<NMutex> lock(s.mutex);
    return IndentOf(s);
}

} // namespace vesk
