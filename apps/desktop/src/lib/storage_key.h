#pragma once
// The page encrypts the session it keeps in local storage; the key lives in the system's secret
// store, and the page asks for it with the IPC command `storage_key`.

#include <asio/awaitable.hpp>

#include <filesystem>
#include <string>

#include "framework/framework.h"

namespace quorvex {

inline constexpr const char* storage_key_name = "storage-key";

// The key as base64 of 32 random bytes: read from the fallback file in `data_dir` when one exists,
// else from the secret store, else made and kept there; where no secret store can be reached, made
// and kept in a file of `data_dir` that only this user can read.
Result<std::string> load_or_create_storage_key(const std::filesystem::path& data_dir);

asio::awaitable<void> storage_key(App& app, Invoke call);

}  // namespace quorvex
