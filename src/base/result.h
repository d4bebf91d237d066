// Result<T>: a value or the exact text of what went wrong. Texts that users or
// peers see are built by the code that fails, never rephrased by callers.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace tamri {

struct Error {
    std::string text;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected<Error>(Error{std::move(text)});
}

// Best-effort calls name their decision to drop an error instead of hiding it.
template <class T>
inline void ignore(const Result<T>&) {}

}  // namespace tamri
