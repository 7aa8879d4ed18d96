#include "vesk/runtime/future.h"

namespace vesk {

const char* const kFutureRetrievedTwice = "Future retrieved twice. Illegal usage.";
const char* const kFutureDuplicateSetFTry = "Duplicate SetFTry call. Wrong usage.";
const char* const kFutureDuplicateSetCallback = "Duplicate SetCallback call. Wrong usage.";
const char* const kFutureNeverReached = "Never reached here";
const char* const kFutureNotResolved = "Not resolved";
const char* const kFutureBrokenPromise = "Broken promise: destroyed without a result.";
const char* const kFutureNoState = "Future without a shared state. Wrong usage.";
const char* const kFutureOutOfMemory = "Out of memory.";

FException::FException(const std::string& what, int32_t code)
    : std::runtime_error(what), message_(what), code_(code)
{
}

// The base gets a text block of its own rather than a share of the other's.
FException::FException(const FException& other)
    : std::runtime_error(other.message_), message_(other.message_), code_(other.code_)
{
}

FException& FException::operator=(const FException& other)
{
    if (this != &other) {
        std::runtime_error::operator=(std::runtime_error(other.message_));
        message_ = other.message_;
        code_ = other.code_;
    }
    return *this;
}

FException::~FException() = default;

} // namespace vesk
