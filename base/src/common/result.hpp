// Results of operations whose failure is a sentence shown to the user word for word.
//
// `Result<T>` holds either a value or the error text. Lower-level code that only needs
// "no result" returns std::optional instead. Exceptions never cross a command's boundary.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace qv {

template <typename T>
using Result = tl::expected<T, std::string>;

// Success or an error text.
using Status = Result<void>;

// The error side of a Result: `return fail("No wallet is loaded.");`
inline tl::unexpected<std::string> fail(std::string message) {
  return tl::unexpected<std::string>(std::move(message));
}

// "<prefix>: <error>", the form every wrapped failure takes.
inline tl::unexpected<std::string> fail(std::string_view prefix, std::string_view error) {
  std::string text;
  text.reserve(prefix.size() + 2 + error.size());
  text.append(prefix).append(": ").append(error);
  return tl::unexpected<std::string>(std::move(text));
}

}  // namespace qv
