// What went wrong inside the library: a category, where in the file, and what. Functions return
// Result<T>; the flat API turns an Error into an AVIERR_* code at its edge.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace avifile {

enum class ErrorCategory {
    Io,           // the operating system refused a read or write
    Malformed,    // the bytes do not form what they claim to be
    Unsupported,  // well formed, but not something this library handles
    Cancelled,    // the caller asked to stop
    NoMemory,
    BadArgument,
};

struct Error {
    ErrorCategory category;
    std::uint64_t offset;  // absolute file offset the error concerns, 0 when none applies
    std::string what;
    int sysErrno = 0;  // errno for Io errors (ENOSPC, EFBIG, ...)
};

inline Error MalformedAt(std::uint64_t offset, std::string what) {
    return Error{ErrorCategory::Malformed, offset, std::move(what)};
}

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

struct Ok {};
using Status = Result<Ok>;
inline Status OkStatus() {
    return Ok{};
}

}  // namespace avifile

// Evaluates `expr`, a Status or a Result of any type, once; when it failed, returns its error
// from the enclosing function, which returns a Status or a Result of any type. For calls whose
// value is not needed further on:
//     AVIFILE_TRY(source.readAt(offset, buffer));
// A lambda that itself uses AVIFILE_TRY is named before it is passed in: written inline in the
// argument, its AVIFILE_TRY would shadow the outer one's result.
#define AVIFILE_TRY(expr)                                  \
    do {                                                   \
        if (auto avifileTried_ = (expr); !avifileTried_) { \
            return avifileTried_.error();                  \
        }                                                  \
    } while (false)
