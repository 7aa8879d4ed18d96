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
#include <exception>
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
//
// The base is a copy of one text block that is never freed, so that no copy of it is ever the last; the
// message lives in the error itself. An out-of-memory error made by OutOfMemory() allocates nothing, nor do
// its copies and moves, so that memory running out can always be reported.
class FException : public std::runtime_error
{
public:
    explicit FException(const std::string& what = std::string(), int32_t code = 1);
    FException(const FException& other);
    FException(FException&& other) noexcept;
    FException& operator=(const FException& other);
    FException& operator=(FException&& other) noexcept;
    ~FException() override;

    // The out-of-memory error (kFutureOutOfMemory, code 1).
    static FException OutOfMemory() noexcept;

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
extern const char* const kFutureUnknownError;

// The error that the exception being handled stands for: an FException as it is, a refused allocation as the
// out-of-memory text, another library error as its own text, anything else as the unknown-error text (code 1
// for all but an FException). Called only inside a handler; it raises nothing, and when even the copy of the
// error's text cannot be had it gives the out-of-memory error, which takes no memory.
FException NCurrentFException() noexcept;
// Whether e is the error that a refused allocation becomes.
bool NIsOutOfMemory(const FException& e);

// The result of a computation: kind 0 a value, 1 an exception, 2 empty.
template <class T> class FTry
{
public:
    FTry() noexcept {}
    explicit FTry(T value) : kind_(0) { ::new (static_cast<void*>(&value_)) T(std::move(value)); }
    explicit FTry(const FException& e) : kind_(1) { ::new (static_cast<void*>(&error_)) FException(e); }
    explicit FTry(FException&& e) noexcept : kind_(1)
    {
        ::new (static_cast<void*>(&error_)) FException(std::move(e));
    }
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
    // Moves the value or the exception; the kind is taken once the member stands, so that a value whose
    // move throws leaves this empty.
    void Take(FTry& other)
    {
        if (other.kind_ == 0)
            ::new (static_cast<void*>(&value_)) T(std::move(other.value_));
        else if (other.kind_ == 1)
            ::new (static_cast<void*>(&error_)) FException(std::move(other.error_));
        kind_ = other.kind_;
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

    // Inline continuations are called here directly: wrapping one for a post takes memory, and the waits
    // and the links between futures that run inline must not depend on memory being left. A continuation
    // that cannot be posted (no memory for the task) is dropped as an executor drops one it does not run:
    // its promise breaks and the chain's waiter hears of it.
    void RunCallback()
    {
        state.exchange(3);
        AddRef();
        Dispatch task(this);
        if (executor == NExecutor_Inline) {
            task();
            return;
        }
        try {
            NExecutor_Post(executor, std::move(task));
        } catch (...) {
            continuation = nullptr;
        }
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
        // The library's continuations store what they raise in their own promise. Whatever one raises
        // all the same stops here, on whichever thread runs it: the continuation goes, and with it the
        // promise it held, which breaks for its waiter.
        void operator()() const
        {
            try {
                s_->continuation(std::move(s_->result));
            } catch (...) {
            }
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
        // Only the promise sets a result, so 0 or 2 here means none will ever come. This runs in a
        // destructor: without memory for the text the break is said as memory that ran out.
        uint8_t st = s->state.load();
        if (st == 0 || st == 2) {
            FException broken = FException::OutOfMemory();
            try {
                broken = FException(kFutureBrokenPromise, 1);
            } catch (...) {
            }
            try {
                s->SetFTry(FTry<T>(std::move(broken)));
            } catch (...) {
            }
        }
        s->Release();
    }

    FAssocState<T>* state_;
    bool retrieved_ = false;
};

class FutureBlocker;

namespace detail {
// Settles p with the exception being handled (see NCurrentFException). Called only inside a handler; a
// promise that holds its result already keeps it, and nothing is raised.
template <class R> void FailWithCurrent(Promise<R>& p) noexcept
{
    FException e = NCurrentFException();
    try {
        p.SetFTry(FTry<R>(std::move(e)));
    } catch (...) {
    }
}
} // namespace detail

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

    // f(FTry<T>&&, Promise<R>&) fulfils the new promise; whatever f raises becomes its result (see
    // NCurrentFException): a refused allocation becomes the out-of-memory error. Thrown on a worker it would
    // end the program.
    template <class R, class F> Future<R> ThenTryInternal(F f, NExecutorType executor) &&
    {
        auto next = std::make_shared<Promise<R>>();
        Future<R> out = next->GetFuture();
        std::move(*this).Attach(
            [next, f = std::move(f)](FTry<T>&& r) mutable {
                try {
                    f(std::move(r), *next);
                } catch (...) {
                    detail::FailWithCurrent(*next);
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
        // Both links run on whichever thread completes their future, a worker as often as not: what they
        // raise (memory for the inner link above all) becomes the outer future's result.
        std::move(*this).Attach(
            [next](FTry<U>&& r) {
                try {
                    if (!r.HasValue()) {
                        next->SetException(r.Exception());
                        return;
                    }
                    U inner = std::move(r.Value());
                    if (!inner.Valid()) {
                        next->SetException(FException(kFutureNoState, 1));
                        return;
                    }
                    std::move(inner).Attach(
                        [next](FTry<V>&& ir) {
                            try {
                                next->SetFTry(std::move(ir));
                            } catch (...) {
                                detail::FailWithCurrent(*next);
                            }
                        },
                        NExecutor_Inline);
                } catch (...) {
                    detail::FailWithCurrent(*next);
                }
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

        void Fail(FException&& e)
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failed || e.Code() > error.Code()) error = std::move(e);
            failed = true;
        }
        // The last continuation to let go of the context resolves the result, on whichever thread that is:
        // nothing is copied, and nothing leaves the destructor.
        ~Context()
        {
            try {
                if (failed)
                    promise.SetFTry(FTry<std::vector<T>>(std::move(error)));
                else
                    promise.SetValue(std::move(values));
            } catch (...) {
            }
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
                    try {
                        if (!r.HasValue()) {
                            ctx->Fail(r.Exception());
                            return;
                        }
                        std::lock_guard<std::mutex> lock(ctx->mutex);
                        ctx->values[i] = std::move(r.Value());
                    } catch (...) {
                        ctx->Fail(NCurrentFException());
                    }
                },
                NExecutor_Inline);
    }
    ctx.reset();
    return out;
}

// Runs f on the executor; its value (FUnit for void) or what it raises (see NCurrentFException) becomes the
// future's result.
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
        } catch (...) {
            detail::FailWithCurrent(*p);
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
    // continuations posted there by the chain run here; on other threads it only waits. A main-thread task
    // that raises meanwhile does not end the wait: what it raised is raised once the future has its result,
    // so that a caller that waits before it frees what the chain works on never frees it under a worker.
    // The wait itself takes no memory (its notice is on this stack, and the notice's continuation is small
    // enough to be kept without any), so that it holds when memory has run out.
    template <class T> static void Wait(Future<T>& future)
    {
        if (!future.state_) throw FException(kFutureNoState, 1);
        CMainThreadExecutor* ex = NGetMainThreadExecutor();
        std::exception_ptr raised;
        try {
            NMainThreadExecutor_RunAll(ex);
        } catch (...) {
            raised = std::current_exception();
        }
        FAssocState<T>* s = future.state_;
        if (!s->HasResult()) {
            std::atomic<bool> done{false};
            // Inline: the notice must not wait for a free pool thread (Wait may itself run on one). It is
            // the last thing to touch done: this thread leaves only after seeing it under the mutex.
            s->SetCallback(
                [&done, ex](FTry<T>&&) {
                    {
                        std::lock_guard<std::mutex> lock(ex->mutex);
                        done.store(true);
                    }
                    ex->cond.notify_all();
                },
                NExecutor_Inline);
            for (;;) {
                try {
                    NMainThreadExecutor_RunUntil(ex, [&done] { return done.load(); });
                    break;
                } catch (...) {
                    if (!raised) raised = std::current_exception();
                }
            }
        }
        if (raised) std::rethrow_exception(raised);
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
