#include "lib/storage_key.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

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
