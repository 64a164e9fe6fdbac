#pragma once
// The one result type of the host: a value or the text the user or the page sees.

#include <expected>
#include <string>

namespace quorvex {

template <typename T>
using Result = std::expected<T, std::string>;
using Status = Result<void>;

}  // namespace quorvex
