// Build-wide basics of the vesk library: the native string and the plain mutex.
//
// Built twice: in the application (VESK_QT=1) the native string holds 32-bit characters and the mutex is
// Qt's, in the Qt-free build (VESK_QT=0) it is UTF-8 and the mutex POSIX, as in a ThreadSanitizer build
// (VESK_TSAN=1), which cannot see Qt's inline futex locking. Never link both builds into one program.
#pragma once

#include <string>

#ifndef VESK_QT
#error "VESK_QT must be defined (link against vesk or vesk_core)"
#endif

#if VESK_QT && !VESK_TSAN
#include <QtCore/QMutex>
#else
#include <pthread.h>
#endif

namespace vesk {

#if VESK_QT
using nchar = wchar_t;
static_assert(sizeof(wchar_t) == 4, "the native string holds 32-bit characters");
#else
using nchar = char;
#endif
using nstring = std::basic_string<nchar>;

// Plain non-recursive mutex; usable with std::lock_guard and std::unique_lock.
class NMutex
{
public:
    NMutex() = default;
    NMutex(const NMutex&) = delete;
    NMutex& operator=(const NMutex&) = delete;
#if VESK_QT && !VESK_TSAN
    void lock()
    {
        m_.lock();
    }
    void unlock()
    {
        m_.unlock();
    }
    bool try_lock()
    {
        return m_.tryLock();
    }

private:
    QBasicMutex m_;
#else
    ~NMutex()
    {
        pthread_mutex_destroy(&m_);
    }
    void lock()
    {
        pthread_mutex_lock(&m_);
    }
    void unlock()
    {
        pthread_mutex_unlock(&m_);
    }
    bool try_lock()
    {
        return pthread_mutex_trylock(&m_) == 0;
    }

private:
    pthread_mutex_t m_ = PTHREAD_MUTEX_INITIALIZER;
#endif
};

} // namespace vesk
