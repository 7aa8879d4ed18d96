#include "vesk/core/progress.h"

#include <map>
#include <mutex>

#include "platform/keystate/keystate.h"

#if VESK_QT
#include <QtCore/QElapsedTimer>
#else
#include <sys/time.h>
#endif

namespace vesk {

#if VESK_QT
// The toolkit side, in progress_qt.cpp.
namespace qtside {
void EnsureKeyFeed();
void RefreshModifiers();
void PushWaitCursor();
void PopWaitCursor();
} // namespace qtside
#endif

namespace {

std::atomic<TTickSource> g_progressClock{nullptr};
std::atomic<int> g_waitCursorCount{0};

NMutex& TitleMutex()
{
    static NMutex m;
    return m;
}

nstring& DialogTitle()
{
    static nstring title;
    return title;
}

bool Report(TProgressCallback callback, CCallbackInfo info)
{
    if (callback == nullptr) return true;
    if (!CCallbackInfo::ShouldCallback(nullptr)) return true;
    if (info.kind == 0 && CCallbackInfo::gPhaseMax != 0) {
        int32_t max = CCallbackInfo::gPhaseMax;
        int32_t band = 100 / max;
        info.percent = info.percent / max + static_cast<double>(band * CCallbackInfo::gPhasePos);
    }
    return callback(info);
}

CCallbackInfo PercentInfo(double percent)
{
    CCallbackInfo info;
    info.SetPercent(percent);
    return info;
}

} // namespace

uint64_t NTick()
{
#if VESK_QT
    // Started by the first reader; static initialisation makes that happen exactly once.
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<uint64_t>(timer.elapsed());
#else
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u;
#endif
}

uint64_t NClockCount()
{
    return 0;
}

uint64_t NAvailPhys()
{
    return 0;
}

std::atomic<uint64_t> CCallbackInfo::gLastCallbacked{0};
constinit thread_local int32_t CCallbackInfo::gPhasePos = 0;
constinit thread_local int32_t CCallbackInfo::gPhaseMax = 0;

void CCallbackInfo::SetPercent(double p)
{
    kind = 0;
    percent = p;
}

void CCallbackInfo::SetStep(int32_t s, int32_t n)
{
    kind = 1;
    step = s;
    stepCount = n;
}

void CCallbackInfo::SetCount(int32_t c)
{
    kind = 2;
    count = c;
}

void CCallbackInfo::SetPhase(int32_t pos, int32_t max)
{
    gPhasePos = pos;
    gPhaseMax = max;
}

void CCallbackInfo::InitPhase()
{
    gPhasePos = 0;
    gPhaseMax = 0;
}

bool CCallbackInfo::ShouldCallback(uint64_t* now)
{
    uint64_t t = ClockNow();
    if (now != nullptr) *now = t;
    // Two threads passing at the same moment both report; that is harmless, so no lock.
    if (t - gLastCallbacked.load(std::memory_order_relaxed) < 100) return false;
    gLastCallbacked.store(t, std::memory_order_relaxed);
    return true;
}

void CCallbackInfo::SetClock(TTickSource clock)
{
    g_progressClock.store(clock);
}

uint64_t CCallbackInfo::ClockNow()
{
    TTickSource clock = g_progressClock.load(std::memory_order_relaxed);
    return clock != nullptr ? clock() : NTick();
}

bool CallbackPercent(TProgressCallback callback, int value, int min, int max)
{
    if (callback == nullptr) return true;
    double percent = 0.0;
    if (max != min) {
        int v = value;
        if (min > max)
            v = max;
        else if (v < min)
            v = min;
        else if (v > max)
            v = max;
        // In double so that extreme ranges cannot overflow an int.
        percent = (static_cast<double>(v) - min) / (static_cast<double>(max) - min) * 100.0;
    }
    return Report(callback, PercentInfo(percent));
}

bool CallbackPercent(TProgressCallback callback, int value, int total)
{
    if (callback == nullptr) return true;
    double percent = total == 0 ? 0.0 : static_cast<double>(value) / total * 100.0;
    return Report(callback, PercentInfo(percent));
}

bool CallbackPercent(TProgressCallback callback, double percent)
{
    return Report(callback, PercentInfo(percent));
}

bool CallbackStep(TProgressCallback callback, int step, int stepCount)
{
    CCallbackInfo info;
    info.SetStep(step, stepCount);
    return Report(callback, info);
}

int BeginWaitCursor()
{
    g_waitCursorCount.fetch_add(1, std::memory_order_relaxed);
#if VESK_QT
    qtside::PushWaitCursor();
#endif
    return 0;
}

void EndWaitCursor(int)
{
#if VESK_QT
    qtside::PopWaitCursor();
#endif
}

int WaitCursorCount()
{
    return g_waitCursorCount.load(std::memory_order_relaxed);
}

#if VESK_QT

namespace {

// Toolkit key codes of the modifiers that are answered from the live state.
constexpr uint64_t kKeyShift = 0x01000020;
constexpr uint64_t kKeyControl = 0x01000021;
constexpr uint64_t kKeyAlt = 0x01000023;

// Written by the UI thread, read by the canvas input threads too; a read never adds an entry.
NMutex& KeyMutex()
{
    static NMutex m;
    return m;
}

std::map<int32_t, bool>& KeyState()
{
    static std::map<int32_t, bool> table;
    return table;
}

} // namespace

bool IsKeydown(uint64_t key)
{
    uint32_t bit = 0;
    if (key == kKeyShift)
        bit = kv::ModifierBitShift;
    else if (key == kKeyControl)
        bit = kv::ModifierBitControl;
    else if (key == kKeyAlt)
        bit = kv::ModifierBitAlt;
    if (bit != 0) {
        qtside::RefreshModifiers();
        return (kv::NModifierState() & bit) != 0;
    }
    qtside::EnsureKeyFeed();
    std::lock_guard<NMutex> lock(KeyMutex());
    const auto& table = KeyState();
    auto it = table.find(static_cast<int32_t>(static_cast<uint32_t>(key)));
    return it != table.end() && it->second;
}

void KeyEventDown(uint64_t key)
{
    qtside::EnsureKeyFeed();
    std::lock_guard<NMutex> lock(KeyMutex());
    KeyState()[static_cast<int32_t>(static_cast<uint32_t>(key))] = true;
}

void KeyEventUp(uint64_t key)
{
    std::lock_guard<NMutex> lock(KeyMutex());
    KeyState()[static_cast<int32_t>(static_cast<uint32_t>(key))] = false;
}

void KeyEventClear()
{
    std::lock_guard<NMutex> lock(KeyMutex());
    KeyState().clear();
}

bool ModifierKeydown(TModifierKey key)
{
    if (key == ModifierKeyNone) return false;
    qtside::RefreshModifiers();
    return kv::NVirtualKeyDown(key);
}

#else

bool IsKeydown(uint64_t)
{
    return false;
}

void KeyEventDown(uint64_t) {}

void KeyEventUp(uint64_t) {}

void KeyEventClear() {}

bool ModifierKeydown(TModifierKey)
{
    return false;
}

#endif

bool IsWin32()
{
    return false;
}

bool IsQt()
{
    return VESK_QT != 0;
}

bool IsAndroid()
{
    return false;
}

bool IsIOS()
{
    return false;
}

bool IsUnity()
{
    return false;
}

bool IsWebAssembly()
{
    return false;
}

uint64_t CAverageTick::now() const
{
    return clock_ != nullptr ? clock_() : NTick();
}

void CAverageTick::begin()
{
    start_ = now();
}

void CAverageTick::end()
{
    samples_.push_back(now() - start_);
    if (samples_.size() > 10) samples_.erase(samples_.begin());
}

uint64_t CAverageTick::ms() const
{
    if (samples_.empty()) return 0;
    uint64_t sum = 0;
    for (uint64_t s : samples_)
        sum += s;
    return sum / samples_.size();
}

void NDialog::SetTitle(const nstring& title)
{
    std::lock_guard<NMutex> lock(TitleMutex());
    DialogTitle() = title;
}

nstring NDialog::Title()
{
    std::lock_guard<NMutex> lock(TitleMutex());
    return DialogTitle();
}

#if VESK_QT
int NDialog::Show(QPainter*, const std::wstring&, const std::wstring&, Type, Button)
#else
int NDialog::Show(void*, const std::string&, const std::string&, Type, Button)
#endif
{
    return 0;
}

#if VESK_QT
int NDialog::Show(QPainter*, const std::wstring&, Type, Button)
#else
int NDialog::Show(void*, const std::string&, Type, Button)
#endif
{
    return 0;
}

} // namespace vesk
