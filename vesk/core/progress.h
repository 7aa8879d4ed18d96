// Small run-time services used everywhere: the millisecond tick, progress reports with a process-wide
// 100 ms throttle and a per-operation phase mapping, the wait cursor, held keys and live modifier keys,
// platform identity, an average-duration meter and the (silent) message-dialog entry point.
//
// The Qt-free build keeps the same interface: its tick is wall-clock milliseconds, key queries always
// read as up, the wait cursor only counts and the dialog takes narrow strings.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "vesk/core/base.h"

#if VESK_QT
class QPainter;
#endif

namespace vesk {

// Milliseconds since the first read of the tick. Monotonic in the application build.
uint64_t NTick();
uint64_t NClockCount(); // always 0
uint64_t NAvailPhys();  // always 0

// A clock that can stand in for NTick (tests use a settable one so that nothing has to sleep).
using TTickSource = uint64_t (*)();

// One progress report, passed by value to a progress callback.
struct CCallbackInfo
{
    int32_t kind = 0;      // 0 percentage, 1 step of stepCount, 2 running count
    double percent = 0.0;  // 0..100 when kind is 0, after the phase mapping
    int32_t step = 0;      // kind 1
    int32_t stepCount = 0; // kind 1
    int32_t count = 0;     // kind 2

    void SetPercent(double p);
    void SetStep(int32_t s, int32_t n);
    void SetCount(int32_t c);

    // Tick of the last report that reached a callback; one value for the whole process.
    static std::atomic<uint64_t> gLastCallbacked;
    // Phase of a multi-phase operation. Kept per thread, because each long operation reports from the
    // thread that runs it and two operations on different threads must not map into each other's band.
    // gPhaseMax 0 means no mapping. constinit tells every unit that reads them that they need no
    // per-thread start-up, so they are read directly; without it each read goes through a wrapper that
    // first tests a missing start-up hook, and GCC's UBSan takes that test for the address being null.
    static constinit thread_local int32_t gPhasePos;
    static constinit thread_local int32_t gPhaseMax;

    static void SetPhase(int32_t pos, int32_t max);
    static void InitPhase();

    // Stores the current progress-clock tick in *now and says whether a report would pass the throttle;
    // when it would, records that tick as the last report time. now may be null.
    static bool ShouldCallback(uint64_t* now);

    // Clock read by the throttle and by ShouldCallback; null restores NTick.
    static void SetClock(TTickSource clock);
    static uint64_t ClockNow();
};

// true continues, false asks the operation to cancel.
using TProgressCallback = bool (*)(CCallbackInfo);

// Each returns true for a null callback (without touching the throttle), true when the throttle holds the
// report back, and otherwise the callback's answer.
bool CallbackPercent(TProgressCallback callback, int value, int min, int max);
bool CallbackPercent(TProgressCallback callback, int value, int total);
bool CallbackPercent(TProgressCallback callback, double percent);
bool CallbackStep(TProgressCallback callback, int step, int stepCount);

// Wait cursor. Calls made off the UI thread are handed to it; without a GUI application nothing shows.
int BeginWaitCursor();      // always 0
void EndWaitCursor(int id); // id is not used
int WaitCursorCount();      // BeginWaitCursor calls made so far

// Held keys, by toolkit key code. Shift, Control and Alt read the live modifier state; other keys read
// the table written by the KeyEvent functions. The table keeps the low 32 bits of the code.
bool IsKeydown(uint64_t key);
void KeyEventDown(uint64_t key);
void KeyEventUp(uint64_t key);
void KeyEventClear();

// A modifier key by its macOS virtual key code. None has no key on this platform and always reads as up.
enum TModifierKey : int32_t {
    ModifierKeyNone = 0,
    ModifierKeyCommand = 55,
    ModifierKeyShift = 56,
};
// Whether the modifier is physically held right now, whatever the event queue holds.
bool ModifierKeydown(TModifierKey key);

bool IsWin32();
bool IsQt();
bool IsAndroid();
bool IsIOS();
bool IsUnity();
bool IsWebAssembly();

// Mean duration of the last ten begin/end measurements.
class CAverageTick
{
public:
    explicit CAverageTick(TTickSource clock = nullptr) : clock_(clock) {}

    void begin();
    void end();
    uint64_t ms() const; // 0 before the first end

private:
    uint64_t now() const;

    std::vector<uint64_t> samples_;
    uint64_t start_ = 0;
    TTickSource clock_;
};

// Message-dialog entry point. Nothing calls Show; it shows nothing and returns 0.
class NDialog
{
public:
    enum Type {
        TypeInformation,
        TypeWarning,
        TypeError,
        TypeQuestion,
    };
    enum Button {
        ButtonOk,
        ButtonOkCancel,
        ButtonYesNo,
        ButtonYesNoCancel,
    };

    NDialog() = delete;

    static void SetTitle(const nstring& title);
    static nstring Title();

#if VESK_QT
    static int Show(QPainter* painter, const std::wstring& message, const std::wstring& title, Type type,
                    Button buttons);
    static int Show(QPainter* painter, const std::wstring& message, Type type, Button buttons);
#else
    static int Show(void* painter, const std::string& message, const std::string& title, Type type,
                    Button buttons);
    static int Show(void* painter, const std::string& message, Type type, Button buttons);
#endif
};

} // namespace vesk
