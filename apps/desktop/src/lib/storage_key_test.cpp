#include "lib/storage_key.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "lib/dispatch.h"
#include "testing/fake_app.h"
#include "testing/fixtures.h"

namespace quorvex {
namespace {

// No secret store is reachable in these tests: the session bus address leads nowhere.
struct NoSecretStore : ::testing::Test {
  testing::TempDir dir;
  testing::ScopedEnv env;
  void SetUp() override { env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + testing::path_of(dir.path() / "no-bus")); }
};

TEST_F(NoSecretStore, KeyIsMadeOnceAndKeptForThisUserOnly) {
  const auto data = dir.path() / "com.quorvex.desktop";
  const auto first = load_or_create_storage_key(data);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->size(), 44u);
  EXPECT_EQ(load_or_create_storage_key(data), first);
#ifndef _WIN32
  const auto perms = std::filesystem::status(data / storage_key_name).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  EXPECT_NE(load_or_create_storage_key(dir.path() / "other"), first) << "keys are random, not derived";
}

// A file that holds no key is replaced like a missing one, so the next start keeps the new key.
TEST_F(NoSecretStore, ADamagedKeyFileIsReplaced) {
  const auto data = dir.path() / "com.quorvex.desktop";
  std::filesystem::create_directories(data);
  for (const std::string& damaged :
       {std::string("not a key"), std::string(""), std::string(44, '='), std::string("\xff\xfe binary")}) {
    std::filesystem::remove(data / storage_key_name);
    std::ofstream(data / storage_key_name, std::ios::binary) << damaged;
    const auto key = load_or_create_storage_key(data);
    ASSERT_TRUE(key.has_value()) << key.error();
    EXPECT_EQ(key->size(), 44u);
    EXPECT_EQ(load_or_create_storage_key(data), key) << "the replacement is kept";
#ifndef _WIN32
    const auto perms = std::filesystem::status(data / storage_key_name).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  }
}

#ifndef _WIN32
TEST_F(NoSecretStore, AKeyFileOthersCanReadIsMadeOwnerOnly) {
  const auto data = dir.path() / "com.quorvex.desktop";
  const auto key = load_or_create_storage_key(data);
  ASSERT_TRUE(key.has_value()) << key.error();
  using std::filesystem::perms;
  std::filesystem::permissions(data / storage_key_name,
                               perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  EXPECT_EQ(load_or_create_storage_key(data), key) << "the same key is used";
  EXPECT_EQ(std::filesystem::status(data / storage_key_name).permissions() & perms::all,
            perms::owner_read | perms::owner_write);
}
#endif

#ifndef _WIN32
// Run by the ctest case storage_key.fsync_fails under strace, which fails every fsync: a key whose
// file may not have reached the disk is neither handed out nor left for a later start to find.
TEST_F(NoSecretStore, AKeyWhoseFileFailsToSyncIsNotUsed) {
  if (!std::getenv("QUORVEX_TEST_FSYNC_FAILS")) GTEST_SKIP() << "run under strace by storage_key.fsync_fails";
  const auto data = dir.path() / "com.quorvex.desktop";
  const auto key = load_or_create_storage_key(data);
  ASSERT_FALSE(key.has_value()) << "handed out: " << *key;
  EXPECT_EQ(key.error(), "No space left on device (os error 28)");
  EXPECT_FALSE(std::filesystem::exists(data / storage_key_name));
}
#endif

#ifdef _WIN32
// Another program holding the key's file open: the program that has just moved it into place (until
// its move returns), a backup or a scanner. The caller is handed the key or told it cannot be read,
// never a key of its own, and once the file is let go every caller gets the key again.
TEST_F(NoSecretStore, AKeyAnotherProgramHoldsIsNeverReplaced) {
  const auto data = dir.path() / "com.quorvex.desktop";
  const auto made = load_or_create_storage_key(data);
  ASSERT_TRUE(made) << made.error();
  const auto sealed = data / (std::string(storage_key_name) + ".dpapi");
  const auto file_key = dir.path() / "file" / storage_key_name;
  std::filesystem::create_directories(file_key.parent_path());
  std::ofstream(file_key) << *made;
  constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const struct {
    const char* name;
    std::filesystem::path held;
    DWORD access;
    DWORD share;
    bool readable;  // whether a reader can share it, so the caller must be handed the key
  } cases[] = {
      {"the sealed key, held by its move", sealed, DELETE | SYNCHRONIZE, share_all, true},
      {"the key file, held by its move", file_key, DELETE | SYNCHRONIZE, share_all, true},
      {"the sealed key, read and shared with nobody", sealed, GENERIC_READ, 0, false},
      {"the sealed key, written and shared for reading", sealed, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(std::filesystem::exists(c.held)) << c.name;
    const HANDLE held =
        CreateFileW(c.held.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.name;
    const auto folder = c.held.parent_path();
    const auto found = load_or_create_storage_key(folder);
    CloseHandle(held);
    if (c.readable) {
      ASSERT_TRUE(found) << c.name << ": " << found.error();
    }
    if (found) {
      EXPECT_EQ(*found, *made) << c.name << ": handed a key that is not the one kept";
    }
    EXPECT_EQ(load_or_create_storage_key(folder).value_or(""), *made) << c.name << ": the folder's key changed";
  }
}
#endif

#ifndef _WIN32
// Something that is not a file in the key file's place is answered with an error, never a wait that
// would hold every later request of the program behind it.
TEST_F(NoSecretStore, ANonFileInTheKeyFilesPlaceIsAnswered) {
  const struct {
    const char* name;
    void (*make)(const std::filesystem::path&);
  } cases[] = {
      {"a pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
      {"a link to nothing",
       [](const std::filesystem::path& p) { std::filesystem::create_symlink(p.string() + "-gone", p); }},
  };
  for (const auto& c : cases) {
    const auto data = dir.path() / c.name;
    std::filesystem::create_directories(data);
    c.make(data / storage_key_name);
    for (int ask = 0; ask < 2; ++ask) {
      const auto key = load_or_create_storage_key(data);
      EXPECT_FALSE(key) << c.name << ": handed " << key.value_or("");
    }
  }
}
#endif

// `threads` callers ask at once for the key of each folder <base>/<round>, round by round, each
// round at its own moment so that callers in other processes meet them there; one line per answer:
// "<round> <key>", or "<round> error: <text>".
std::string ask_at_once(const std::filesystem::path& base, int threads, int rounds,
                        std::chrono::system_clock::time_point start) {
  constexpr auto slot = std::chrono::milliseconds(20);
  std::mutex mutex;
  std::ostringstream out;
  std::vector<std::thread> callers;
  for (int t = 0; t < threads; ++t) {
    callers.emplace_back([&] {
      for (int round = 0; round < rounds; ++round) {
        std::this_thread::sleep_until(start + round * slot);
        const auto key = load_or_create_storage_key(base / std::to_string(round));
        const std::lock_guard lock(mutex);
        out << round << ' ' << (key ? *key : "error: " + key.error()) << '\n';
      }
    });
  }
  for (auto& caller : callers) caller.join();
  return out.str();
}

// The first requests of a fresh folder's key at once, from threads and from other processes: each
// caller gets the key the folder keeps.
TEST_F(NoSecretStore, CallersAtOnceAllGetTheKeptKey) {
  constexpr const char* caller_env = "QUORVEX_TEST_KEY_CALLER";  // "<base>|<threads>|<rounds>|<start ms>"
  if (const auto asked = os::env(caller_env)) {
    std::istringstream in(*asked);
    std::string base, threads, rounds, start;
    std::getline(in, base, '|') && std::getline(in, threads, '|') && std::getline(in, rounds, '|') &&
        std::getline(in, start, '|');
    std::cout << ask_at_once(testing::path_from_test(base), std::stoi(threads), std::stoi(rounds),
                             std::chrono::system_clock::time_point(std::chrono::milliseconds(std::stoll(start))));
    return;
  }
  struct Case {
    const char* name;
    int processes;  // 0: the callers are threads of this one
    int threads;
    int rounds;
    std::string damaged = {};  // the file each folder starts with, which holds no key
    std::string bytes = "not a key";
  };
#ifdef _WIN32
  const std::string sealed_name = std::string(storage_key_name) + ".dpapi";
  const auto sealed = [&](const std::string& value) {
    const auto folder = dir.path() / "sealing";
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(os::secret_store(folder, storage_key_name, value, os::IfExists::replace));
    std::ifstream in(folder / sealed_name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
#endif
  const Case cases[] = {
      {"two threads", 0, 2, 100},
      {"eight threads", 0, 8, 50},
      {"eight threads, the file damaged", 0, 8, 30, storage_key_name},
      {"two processes", 2, 1, 50},
      {"three processes of three threads", 3, 3, 30},
      {"two processes, the file damaged", 2, 1, 50, storage_key_name},
      {"three processes of three threads, the file damaged", 3, 3, 30, storage_key_name},
#ifdef _WIN32
      {"two processes, the sealed key not a key", 2, 1, 40, sealed_name, sealed("not a key")},
      {"three processes of three threads, the sealed key sealed by nobody", 3, 3, 20, sealed_name,
       std::string(200, 'Z')},
#endif
  };
  for (const Case& c : cases) {
    const auto base = dir.path() / c.name;
    for (int round = 0; !c.damaged.empty() && round < c.rounds; ++round) {
      std::filesystem::create_directories(base / std::to_string(round));
      std::ofstream(base / std::to_string(round) / c.damaged, std::ios::binary) << c.bytes;
    }
    // Late enough for every process to have started; a late one only meets fewer rounds.
    const auto start =
        std::chrono::system_clock::now() + std::chrono::seconds(c.processes ? 3 : 0) + std::chrono::milliseconds(50);
    std::string answers;
    if (c.processes == 0) {
      answers = ask_at_once(base, c.threads, c.rounds, start);
    } else {
      const std::string asked =
          testing::utf8_of(base) + "|" + std::to_string(c.threads) + "|" + std::to_string(c.rounds) + "|" +
          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count());
      testing::ScopedEnv caller;
      caller.set(caller_env, asked);
      std::vector<std::string> outs(static_cast<std::size_t>(c.processes));
      std::vector<std::thread> runs;
      for (auto& out : outs) {
        runs.emplace_back([&out] {
          const auto r =
              os::run_process(*os::executable_path(), {"--gtest_filter=NoSecretStore.CallersAtOnceAllGetTheKeptKey"});
          out = r ? r->out : "error: " + r.error().text;
        });
      }
      for (auto& run : runs) run.join();
      for (const auto& out : outs) answers += out;
    }
    std::istringstream lines(answers);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
      if (line.ends_with('\r')) line.pop_back();
      const auto blank = line.find(' ');
      if (blank == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
      ++seen;
      const auto kept = load_or_create_storage_key(base / line.substr(0, blank));
      ASSERT_TRUE(kept) << c.name << ": " << kept.error();
#ifdef _WIN32
      // Windows replaces no file that another program is reading: that caller is told so, and the
      // page asks again. It is never handed a key that is not kept.
      if (c.processes && !c.damaged.empty() && line.substr(blank + 1).starts_with("error: ")) continue;
#endif
      EXPECT_EQ(line.substr(blank + 1), *kept) << c.name << ", round " << line.substr(0, blank);
    }
    EXPECT_EQ(seen, std::max(c.processes, 1) * c.threads * c.rounds) << c.name << ": every caller answered\n"
                                                                     << answers;
  }
}

TEST_F(NoSecretStore, ThePageGetsTheKeyThroughItsCommand) {
  testing::FakeApp app;
  app.data_dir = dir.path() / "com.quorvex.desktop";
  std::shared_ptr<testing::FakeResponder> r;
  Invoke call = testing::make_call("storage_key", Json::object(), r);
  ASSERT_TRUE(dispatch_command(app, call));
  r->wait();
  ASSERT_EQ(r->ok, true) << r->payload.dump();
  EXPECT_EQ(r->payload, load_or_create_storage_key(*app.data_dir).value());

  app.data_dir.reset();
  Invoke again = testing::make_call("storage_key", Json::object(), r);
  ASSERT_TRUE(dispatch_command(app, again));
  r->wait();
  EXPECT_EQ(r->ok, false);
}

}  // namespace
}  // namespace quorvex
