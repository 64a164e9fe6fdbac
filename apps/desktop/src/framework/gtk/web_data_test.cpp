#include "framework/gtk/web_data.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quorvex::gtk {
namespace {

// A folder of its own for one test, removed with what it holds.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    const CharPtr made(g_dir_make_tmp("quorvex-web-data-XXXXXX", nullptr));
    path = made.get();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

TEST(WebData, AFolderTakesFilesOnlyWhenItCanBeMadeWrittenAndHasRoom) {
  Scratch scratch;
  const auto file = scratch.path / "a file";
  std::ofstream(file) << "x";
  struct Case {
    std::filesystem::path folder;
    std::uintmax_t needed;
    std::string refusal;  // the end of the answer; empty when the folder takes files
  } cases[] = {
      {scratch.path / "new" / "webview", web_data_free_space, ""},
      {scratch.path, 0, ""},
      {file / "webview", web_data_free_space, ": Not a directory"},
      {file, 0, ": Not a directory"},
      {scratch.path, UINTMAX_MAX, " KiB free"},
  };
  for (const auto& c : cases) {
    const auto refused = cannot_take_files(c.folder, c.needed);
    if (c.refusal.empty()) {
      EXPECT_FALSE(refused) << c.folder << ": " << refused.value_or("");
      EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << c.folder;
    } else {
      ASSERT_TRUE(refused) << c.folder;
      EXPECT_TRUE(refused->starts_with(c.folder.string() + ": ")) << *refused;
      EXPECT_TRUE(refused->ends_with(c.refusal)) << *refused;
    }
  }
  // The test leaves nothing behind.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".write-test")) << entry.path();
}

}  // namespace
}  // namespace quorvex::gtk
