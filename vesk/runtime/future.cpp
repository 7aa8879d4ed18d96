/*
 * Builds the error values that futures carry between threads and turns whatever exception is being
 * handled into one. Constructors, copies and moves all take their base from one shared block and
 * keep the message in the object, so what() never reads the base. NCurrentFException falls back to
 * OutOfMemory, whose fixed text is what NIsOutOfMemory later recognises.
 */
#include "vesk/runtime/future.h"

#include <cstring>

namespace vesk {

const char* const kFutureRetrievedTwice = "Future retrieved twice. Illegal usage.";
const char* const kFutureDuplicateSetFTry = "Duplicate SetFTry call. Wrong usage.";
const char* const kFutureDuplicateSetCallback = "Duplicate SetCallback call. Wrong usage.";
const char* const kFutureNeverReached = "Never reached here";
const char* const kFutureNotResolved = "Not resolved";
const char* const kFutureBrokenPromise = "Broken promise: destroyed without a result.";
const char* const kFutureNoState = "Future without a shared state. Wrong usage.";
// Short enough to be kept inside the string itself: the out-of-memory error takes no memory.
const char* const kFutureOutOfMemory = "Out of memory.";
const char* const kFutureUnknownError = "Unknown error.";

namespace {

// The one text block every error's base copies. Made before main and never freed, so that no copy is ever
// its last one and no thread frees it; copying it only counts.
const std::runtime_error& SharedBase() noexcept
{
    static const std::runtime_error* base = new std::runtime_error(std::string());
    return *base;
}
[[maybe_unused]] const std::runtime_error& gMadeEarly = SharedBase();

} // namespace

FException::FException(const std::string& what, int32_t code)
    : std::runtime_error(SharedBase()), message_(what), code_(code)
{
}

FException::FException(const FException& other)
    : std::runtime_error(SharedBase()), message_(other.message_), code_(other.code_)
{
}

FException::FException(FException&& other) noexcept
    : std::runtime_error(SharedBase()), message_(std::move(other.message_)), code_(other.code_)
{
}

// The base is left alone, since both sides already refer to the same block. The message goes
// first: if copying it throws, the code still matches the old text.
FException& FException::operator=(const FException& other)
{
    if (this != &other) {
        message_ = other.message_;
        code_ = other.code_;
    }
    return *this;
}

FException& FException::operator=(FException&& other) noexcept
{
    if (this != &other) {
        message_ = std::move(other.message_);
        code_ = other.code_;
    }
    return *this;
}

FException::~FException() = default;

FException FException::OutOfMemory() noexcept
{
    // 14 characters plus the terminator give 15, within the limit of 16.
    static_assert(sizeof("Out of memory.") <= 16, "the text must fit inside the string");
    return FException(kFutureOutOfMemory, 1);
}

// Rethrows to sort by type; bad_alloc must come before std::exception, its base. Handlers that
// return nothing, or whose copy throws, fall through to the last line.
FException NCurrentFException() noexcept
{
    try {
        throw;
    } catch (const FException& e) {
        try {
            return e;
        } catch (...) {
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
        try {
            return FException(e.what(), 1);
        } catch (...) {
        }
    } catch (...) {
        return FException(kFutureUnknownError, 1);
    }
    return FException::OutOfMemory();
}

bool NIsOutOfMemory(const FException& e)
{
    // Compares text and ignores the code, so copies match too.
    return std::strcmp(e.what(), kFutureOutOfMemory) == 0;
}

} // namespace vesk
