/*
 * Builds the record describing this computer, with the keys app_version, machine_key, name and os.
 * The name comes from the OS layer and the machine GUID is parsed from the output of `reg query`;
 * the GUID is then hashed into a fixed-length key. A lookup that fails leaves its field null and
 * does not fail the record. The IPC command builds the record on the quick blocking pool through
 * describe_on_pool, then resolves or rejects the caller's responder with that task's result.
 */
#include "lib/this_computer.h"

#include "base/text.h"
#include "context/app_context.h"
#include "crypto/sha256.h"
#include "os/os.h"
#include "runtime/runtime.h"

namespace quorvex {

// Tokens before the first exact "MachineGuid" are dropped. When there is none, find returns end
// and the result is empty.
std::vector<std::string_view> machine_guid_tokens(std::string_view output) {
  auto tokens = split_white_space(output);
  auto first = std::find(tokens.begin(), tokens.end(), std::string_view("MachineGuid"));
  return {first, tokens.end()};
}

std::optional<std::string> guid_from_reg_output(std::string_view output) {
  const auto tokens = machine_guid_tokens(output);
  // For example, "MachineGuid REG_SZ {ABC}" gives "{ABC}". A missing third token or any other type
  // word gives nothing.
  if (tokens.size() < 3 || tokens[1] != "REG_SZ") return std::nullopt;
  return std::string(tokens[2]);
}

std::expected<os::ProcessOutput, os::SpawnError> run_reg(const std::vector<std::string>& args) {
  // The Linux build's `reg` is installed beside the program.
  return os::run_process(os::system_program("reg"), args, {.beside_executable = true, .time_limit = std::nullopt});
}

std::optional<std::string> read_machine_guid() {
  const auto result = run_reg({"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v", "MachineGuid"});
  // A process that cannot be started, or one that exits with a non-zero code, gives no GUID.
  if (!result || result->exit_code != 0) return std::nullopt;
  return guid_from_reg_output(utf8_lossy(result->out));
}

std::optional<std::string> read_computer_name() {
  const auto name = os::computer_name();
  if (!name) return std::nullopt;
  // utf8_lossy alters only what is not valid UTF-8. Any difference therefore rejects the name,
  // where the alternative would return it with altered bytes.
  if (utf8_lossy(*name) != *name) return std::nullopt;  // not valid Unicode
  const std::string_view trimmed = trim_white_space(*name);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string derive_machine_key(std::string_view guid) {
  std::string input(machine_key_label);
  // The zero byte keeps the label and the GUID apart in the hashed input. The GUID is hashed
  // exactly as printed, so its letter case changes the key.
  input += '\0';
  input += guid;
  return hex_lower(sha256(input));
}

Json describe_this_computer(const std::string& app_version) {
  Json record = Json::object();  // nlohmann's object keeps its keys sorted
  const auto name = read_computer_name();
  record["name"] = name ? Json(*name) : Json(nullptr);
  record["os"] = std::string(os::os_key);
  record["app_version"] = app_version;
  const auto guid = read_machine_guid();
  record["machine_key"] = guid ? Json(derive_machine_key(*guid)) : Json(nullptr);
  return record;
}

namespace {

// Outside the coroutine on purpose: g++ 12 mishandles values captured by lambdas inside one.
asio::awaitable<TaskResult<Json>> describe_on_pool(Runtime& runtime, std::string version) {
  return runtime.spawn_blocking([v = std::move(version)] { return describe_this_computer(v); }, Pool::quick);
}

}  // namespace

asio::awaitable<void> this_computer(App& app, Invoke call) {
  // The version is taken by value and moved into the pool task's lambda, so the task does not
  // depend on this coroutine's arguments.
  auto record = co_await describe_on_pool(app.runtime(), app.package_version());
  if (record) call.responder->resolve(std::move(*record));
  else call.responder->reject(record.error());
}

}  // namespace quorvex
