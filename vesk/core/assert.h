// Invariants of the library's own code: conditions no caller of a correct program breaks (an image
// blitted onto itself through one row cache, a worker index outside the worker lines, a lock count
// below zero). Two forms, both with the refusal written at the call site:
//
//     VESK_ASSERT(dst != src, return false);  // the refusal is the statement after the condition
//     if (!VESK_CHECK(bit >= 0)) return;      // the same as an expression, for void functions and the like
//
// In a debug build a broken condition stops the program at once: the file, the line and the condition's
// text go to stderr, then it aborts. In a release build (NDEBUG; RelWithDebInfo defines it) the check
// reads false and the refusal runs, so the call refuses and leaves its state as it was; the refusal must
// be what the caller already handles as failure. The refusal is compiled in both builds, and the
// condition is evaluated exactly once in both.
#pragma once

namespace vesk::assert_detail {

// Prints "<file>:<line>: invariant broken: <condition>" to stderr and aborts.
[[noreturn]] void Stop(const char* condition, const char* file, int line);

} // namespace vesk::assert_detail

#ifdef NDEBUG
#define VESK_CHECK(condition) static_cast<bool>(condition)
#else
#define VESK_CHECK(condition)                                                                                \
    (static_cast<bool>(condition) ? true                                                                     \
                                  : (::vesk::assert_detail::Stop(#condition, __FILE__, __LINE__), false))
#endif

#define VESK_ASSERT(condition, ...)                                                                          \
    do {                                                                                                     \
        if (!VESK_CHECK(condition)) {                                                                        \
            __VA_ARGS__;                                                                                     \
        }                                                                                                    \
    } while (false)
