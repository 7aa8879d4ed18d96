// Futures and promises: asynchronous work chained through continuations that run on an executor.
//
// A producer fulfils a Promise, the consumer holds its Future and attaches one continuation (ThenValue,
// ThenTry, Unwrap, CollectAll or FutureBlocker::Wait). Errors travel along a chain as FException values.
// The only blocking call is FutureBlocker::Wait, which keeps the main-thread queue running while it waits
// on the UI thread. A promise destroyed without a result completes its future with a broken-promise error,
// so a dropped producer never leaves a waiter hanging.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk/runtime/executor.h"

namespace vesk {

struct FUnit
{
    bool operator==(const FUnit&) const = default;
};

template <class X> struct LiftFUnit
{
    using type = X;
};
template <> struct LiftFUnit<void>
{
    using type = FUnit;
};

template <class T> class Future;
template <class T> class Promise;

template <class T> struct IsFuture : std::false_type
{
};
template <class T> struct IsFuture<Future<T>> : std::true_type
{
};

// An error travels from the thread that raised it to the one that waits, as copies. The standard library's
// error keeps its text in a reference-counted block that every copy shares, so the last copy to go frees it
// on whichever thread that is, ordered only by a count inside the library. Each copy here owns its text.
class FException : public std::runtime_error
{
public:
    explicit FException(const std::string& what = std::string(), int32_t code = 1);
    FException(const FException& other);
    FException& operator=(const FException& other);
    ~FException() override;

    const char* what() const noexcept override { return message_.c_str(); }
    int32_t Code() const { return code_; }

private:
    std::string message_;
    int32_t code_;
};

// The library's own error texts (code 1).
extern const char* const kFutureRetrievedTwice;
extern const char* const kFutureDuplicateSetFTry;
extern const char* const kFutureDuplicateSetCallback;
extern const char* const kFutureNeverReached;
extern const char* const kFutureNotResolved;
extern const char* const kFutureBrokenPromise;
extern const char* const kFutureNoState;
extern const char* const kFutureOutOfMemory;

// The result of a computation: kind 0 a value, 1 an exception, 2 empty.
template <class T> class FTry
{
public:
    FTry() noexcept {}
    explicit FTry(T value) : kind_(0) { ::new (static_cast<void*>(&value_)) T(std::move(value)); }
    explicit FTry(const FException& e) : kind_(1) { ::new (static_cast<void*>(&error_)) FException(e); }
    FTry(FTry&& other) { Take(other); }
    FTry& operator=(FTry&& other)
    {
        if (this != &other) {
            Reset();
            Take(other);
        }
        return *this;
    }
    FTry(const FTry&) = delete;
    FTry& operator=(const FTry&) = delete;
    ~FTry() { Reset(); }

    void Reset()
    {
        if (kind_ == 0)
            value_.~T();
        else if (kind_ == 1)
            error_.~FException();
        kind_ = 2;
    }

    int32_t Kind() const { return kind_; }
    bool HasValue() const { return kind_ == 0; }
    bool HasException() const { return kind_ == 1; }

    // Kind 2 raises "Not resolved"; kind 1 raises a copy of the held exception.
    T& Value()
    {
        Check();
        return value_;
    }
    const T& Value() const
    {
        Check();
        return value_;
    }
    // The held exception; "Not resolved" when there is none.
    FException Exception() const { return kind_ == 1 ? error_ : FException(kFutureNotResolved, 1); }

private:
    void Check() const
    {
        if (kind_ == 2) throw FException(kFutureNotResolved, 1);
        if (kind_ == 1) throw FException(error_);
    }
    // Moves the value, copies the exception.
    void Take(FTry& other)
    {
        kind_ = other.kind_;
        if (kind_ == 0)
            ::new (static_cast<void*>(&value_)) T(std::move(other.value_));
        else if (kind_ == 1)
            ::new (static_cast<void*>(&error_)) FException(other.error_);
    }

    int32_t kind_ = 2;
    union {
        T value_;
        FException error_;
    };
};

// State shared by one promise and its future. state: 0 open, 1 result present, 2 continuation present,
// 3 both present and the continuation dispatched. Exactly one of SetFTry and SetCallback dispatches.
template <class T> class FAssocState
{
public:
    using Callback = std::function<void(FTry<T>&&)>;

    Callback continuation;
    FTry<T> result;
    NExecutorType executor = NExecutor_CPUPool;
    std::atomic<uint8_t> refs{2};
    std::atomic<uint8_t> state{0};

    void SetFTry(FTry<T>&& r)
    {
        uint8_t s = state.load();
        if (s == 1) throw FException(kFutureDuplicateSetFTry, 1);
        if (s == 3) throw FException(kFutureNeverReached, 1);
        result = std::move(r);
        if (s == 0) {
            uint8_t expected = 0;
            if (state.compare_exchange_strong(expected, 1)) return;
        }
        RunCallback();
    }

    void SetCallback(Callback&& c, NExecutorType e)
    {
        uint8_t s = state.load();
        if (s == 2) throw FException(kFutureDuplicateSetCallback, 1);
        if (s == 3) throw FException(kFutureNeverReached, 1);
        continuation = std::move(c);
        executor = e;
        if (s == 0) {
            uint8_t expected = 0;
            if (state.compare_exchange_strong(expected, 2)) return;
        }
        RunCallback();
    }

    void RunCallback()
    {
        state.exchange(3);
        AddRef();
        NExecutor_Post(executor, Dispatch(this));
    }

    void AddRef() { refs.fetch_add(1); }
    void Release()
    {
        if (refs.fetch_sub(1) == 1) delete this;
    }

    bool HasResult() const
    {
        uint8_t s = state.load();
        return s == 1 || s == 3;
    }

private:
    // The queued task. It owns one reference, released when the task is destroyed, so a task that an
    // executor drops without running still frees the state (and with it the next link's promise).
    class Dispatch
    {
    public:
        explicit Dispatch(FAssocState* s) : s_(s) {}
        Dispatch(const Dispatch& o) : s_(o.s_)
        {
            if (s_) s_->AddRef();
        }
        Dispatch(Dispatch&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
        Dispatch& operator=(const Dispatch&) = delete;
        ~Dispatch()
        {
            if (s_) s_->Release();
        }
        void operator()() const
        {
            s_->continuation(std::move(s_->result));
            s_->continuation = nullptr;
        }

    private:
        FAssocState* s_;
    };
};

template <class T> class Promise
{
public:
    Promise() : state_(new FAssocState<T>) {}
    Promise(Promise&& o) noexcept : state_(std::exchange(o.state_, nullptr)), retrieved_(o.retrieved_) {}
    Promise& operator=(Promise&& o) noexcept
    {
        if (this != &o) {
            Abandon();
            state_ = std::exchange(o.state_, nullptr);
            retrieved_ = o.retrieved_;
        }
        return *this;
    }
    Promise(const Promise&) = delete;
    Promise& operator=(const Promise&) = delete;
    ~Promise() { Abandon(); }

    Future<T> GetFuture()
    {
        CheckState();
        if (retrieved_) throw FException(kFutureRetrievedTwice, 1);
        retrieved_ = true;
        return Future<T>(state_);
    }

    void SetValue(T value) { SetFTry(FTry<T>(std::move(value))); }
    void SetException(const FException& e) { SetFTry(FTry<T>(e)); }
    void SetFTry(FTry<T>&& r)
    {
        CheckState();
        state_->SetFTry(std::move(r));
    }

private:
    void CheckState() const
    {
        if (!state_) throw FException(kFutureNoState, 1);
    }

    void Abandon()
    {
        FAssocState<T>* s = std::exchange(state_, nullptr);
        if (!s) return;
        if (!retrieved_) {
            s->Release();
            s->Release();
            return;
        }
        // Only the promise sets a result, so 0 or 2 here means none will ever come.
        uint8_t st = s->state.load();
        if (st == 0 || st == 2) s->SetFTry(FTry<T>(FException(kFutureBrokenPromise, 1)));
        s->Release();
    }

    FAssocState<T>* state_;
    bool retrieved_ = false;
};

class FutureBlocker;

template <class T> class Future
{
public:
    using value_type = T;

    Future() = default;
    Future(Future&& o) noexcept : state_(std::exchange(o.state_, nullptr)) {}
    Future& operator=(Future&& o) noexcept
    {
        if (this != &o) {
            if (state_) state_->Release();
            state_ = std::exchange(o.state_, nullptr);
        }
        return *this;
    }
    Future(const Future&) = delete;
    Future& operator=(const Future&) = delete;
    ~Future()
    {
        if (state_) state_->Release();
    }

    // False for a default-made or consumed future.
    bool Valid() const { return state_ != nullptr; }
    bool IsReady() const { return state_ && state_->HasResult(); }
    // The result, for reading after FutureBlocker::Wait; empty (kind 2) while none has arrived.
    FTry<T>& Result()
    {
        if (!state_) throw FException(kFutureNoState, 1);
        return state_->result;
    }

    // f(value) on the executor; an exception result skips f and passes on.
    template <class F> auto ThenValue(F f, NExecutorType executor) &&
    {
        using U = std::decay_t<std::invoke_result_t<F&, T&&>>;
        using R = typename LiftFUnit<U>::type;
        return std::move(*this).template ThenTryInternal<R>(
            [f = std::move(f)](FTry<T>&& r, Promise<R>& p) mutable {
                if (r.HasException()) {
                    p.SetException(r.Exception());
                    return;
                }
                if constexpr (std::is_void_v<U>) {
                    f(std::move(r.Value()));
                    p.SetValue(FUnit{});
                } else {
                    p.SetValue(f(std::move(r.Value())));
                }
            },
            executor);
    }

    // f(FTry<T>&&) on the executor; the new future resolves once f has returned.
    template <class F> Future<FUnit> ThenTry(F f, NExecutorType executor) &&
    {
        return std::move(*this).template ThenTryInternal<FUnit>(
            [f = std::move(f)](FTry<T>&& r, Promise<FUnit>& p) mutable {
                f(std::move(r));
                p.SetValue(FUnit{});
            },
            executor);
    }

    // f(FTry<T>&&, Promise<R>&) fulfils the new promise; an FException raised by f becomes its result.
    // A refused allocation or another library error raised by f becomes the result as well (the
    // out-of-memory text, or the error's own text, code 1): thrown on a worker it would end the program.
    template <class R, class F> Future<R> ThenTryInternal(F f, NExecutorType executor) &&
    {
        auto next = std::make_shared<Promise<R>>();
        Future<R> out = next->GetFuture();
        std::move(*this).Attach(
            [next, f = std::move(f)](FTry<T>&& r) mutable {
                try {
                    f(std::move(r), *next);
                } catch (const FException& e) {
                    next->SetException(e);
                } catch (const std::bad_alloc&) {
                    next->SetException(FException(kFutureOutOfMemory, 1));
                } catch (const std::exception& e) {
                    next->SetException(FException(e.what(), 1));
                }
            },
            executor);
        return out;
    }

    template <class U = T, std::enable_if_t<IsFuture<U>::value, int> = 0>
    Future<typename U::value_type> Unwrap() &&
    {
        using V = typename U::value_type;
        auto next = std::make_shared<Promise<V>>();
        Future<V> out = next->GetFuture();
        std::move(*this).Attach(
            [next](FTry<U>&& r) {
                if (!r.HasValue()) {
                    next->SetException(r.Exception());
                    return;
                }
                U inner = std::move(r.Value());
                if (!inner.Valid()) {
                    next->SetException(FException(kFutureNoState, 1));
                    return;
                }
                std::move(inner).Attach([next](FTry<V>&& ir) { next->SetFTry(std::move(ir)); },
                                        NExecutor_Inline);
            },
            NExecutor_Inline);
        return out;
    }

private:
    template <class> friend class Future;
    friend class Promise<T>;
    friend class FutureBlocker;
    template <class V> friend Future<std::vector<V>> CollectAll(std::vector<Future<V>>& futures);

    explicit Future(FAssocState<T>* s) : state_(s) {}

    // Hands the continuation to the state and gives up this future's reference.
    void Attach(typename FAssocState<T>::Callback&& c, NExecutorType executor) &&
    {
        if (!state_) throw FException(kFutureNoState, 1);
        FAssocState<T>* s = std::exchange(state_, nullptr);
        try {
            s->SetCallback(std::move(c), executor);
        } catch (...) {
            s->Release();
            throw;
        }
        s->Release();
    }

    FAssocState<T>* state_ = nullptr;
};

// Resolves with every input's value in input order once all have resolved. If any input failed, it
// fails instead, with the failure of the greatest code (the first to arrive among equal codes).
template <class T> Future<std::vector<T>> CollectAll(std::vector<Future<T>>& futures)
{
    struct Context
    {
        std::mutex mutex;
        Promise<std::vector<T>> promise;
        std::vector<T> values;
        bool failed = false;
        FException error{std::string(), 1};

        void Fail(const FException& e)
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failed || e.Code() > error.Code()) error = e;
            failed = true;
        }
        // The last continuation to let go of the context resolves the result.
        ~Context()
        {
            if (failed)
                promise.SetException(error);
            else
                promise.SetValue(std::move(values));
        }
    };

    auto ctx = std::make_shared<Context>();
    ctx->values.resize(futures.size());
    Future<std::vector<T>> out = ctx->promise.GetFuture();
    for (size_t i = 0; i < futures.size(); ++i) {
        if (!futures[i].Valid()) {
            ctx->Fail(FException(kFutureNoState, 1));
            continue;
        }
        std::move(futures[i])
            .Attach(
                [ctx, i](FTry<T>&& r) {
                    if (!r.HasValue()) {
                        ctx->Fail(r.Exception());
                        return;
                    }
                    std::lock_guard<std::mutex> lock(ctx->mutex);
                    ctx->values[i] = std::move(r.Value());
                },
                NExecutor_Inline);
    }
    ctx.reset();
    return out;
}

// Runs f on the executor; its value (FUnit for void) or its FException becomes the future's result.
template <class F> auto NAsync(F f, NExecutorType executor)
{
    using U = std::decay_t<std::invoke_result_t<F&>>;
    using R = typename LiftFUnit<U>::type;
    auto p = std::make_shared<Promise<R>>();
    Future<R> out = p->GetFuture();
    NExecutor_Post(executor, [p, f = std::move(f)]() mutable {
        try {
            if constexpr (std::is_void_v<U>) {
                f();
                p->SetValue(FUnit{});
            } else {
                p->SetValue(f());
            }
        } catch (const FException& e) {
            p->SetException(e);
        }
    });
    return out;
}

// Runs worker once per record (on its own copy) on the CPU pool. True when all ran; an error of code 1
// or less gives false, a greater code is passed on.
template <class P> Future<bool> NRunTaskAsync(void (*worker)(P*), std::vector<P> params)
{
    if (params.empty()) {
        Promise<bool> done;
        Future<bool> out = done.GetFuture();
        done.SetValue(true);
        return out;
    }
    std::vector<Future<bool>> parts;
    parts.reserve(params.size());
    for (P& rec : params)
        parts.push_back(NAsync(
            [worker, rec]() mutable {
                worker(&rec);
                return true;
            },
            NExecutor_CPUPool));
    return CollectAll(parts).template ThenTryInternal<bool>(
        [](FTry<std::vector<bool>>&& r, Promise<bool>& p) {
            if (!r.HasValue()) {
                FException e = r.Exception();
                if (e.Code() > 1)
                    p.SetException(e);
                else
                    p.SetValue(false);
                return;
            }
            bool all = true;
            for (bool b : r.Value())
                all = all && b;
            p.SetValue(all);
        },
        NExecutor_Inline);
}

class FutureBlocker
{
public:
    // Returns once the future has a result and raises a copy of its exception if it holds one; read the
    // value through future.Result().Value(). On the UI thread the main-thread queue runs meanwhile, so
    // continuations posted there by the chain run here; on other threads it only waits.
    template <class T> static void Wait(Future<T>& future)
    {
        if (!future.state_) throw FException(kFutureNoState, 1);
        CMainThreadExecutor* ex = NGetMainThreadExecutor();
        NMainThreadExecutor_RunAll(ex);
        FAssocState<T>* s = future.state_;
        if (!s->HasResult()) {
            auto done = std::make_shared<std::atomic<bool>>(false);
            // Inline: the notice must not wait for a free pool thread (Wait may itself run on one).
            s->SetCallback(
                [done, ex](FTry<T>&&) {
                    {
                        std::lock_guard<std::mutex> lock(ex->mutex);
                        done->store(true);
                    }
                    ex->cond.notify_all();
                },
                NExecutor_Inline);
            NMainThreadExecutor_RunUntil(ex, [done] { return done->load(); });
        }
        if (s->result.HasException()) throw s->result.Exception();
    }
};

// Scope guard: runs the action on destruction unless dismissed.
class NFinally
{
public:
    explicit NFinally(std::function<void()> action) : action_(std::move(action)) {}
    NFinally(const NFinally&) = delete;
    NFinally& operator=(const NFinally&) = delete;
    // An empty action ends the process here: a destructor may not throw.
    ~NFinally()
    {
        if (!dismissed_) action_();
    }
    void Dismiss() { dismissed_ = true; }

private:
    std::function<void()> action_;
    bool dismissed_ = false;
};

} // namespace vesk
