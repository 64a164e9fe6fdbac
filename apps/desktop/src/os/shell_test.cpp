/*
 * These tests check which paths is_plain_folder takes as folders themselves, using a real folder,
 * a file and links made in a temporary folder. On Windows they also check that show_folder tries
 * the explore verb only after the open-folder call fails. They do so by passing lambdas that
 * record each call and return a chosen answer.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "os/os.h"
#include "testing/fixtures.h"
#ifdef _WIN32
#include "os/win32/shell.h"
#endif

namespace quorvex::os {
namespace {

// Only a folder itself is shown as a folder; a link or junction to one goes to the shell's default
// action, like anything that cannot be examined.
TEST(OpenPath, OnlyAFolderItselfIsShownAsAFolder) {
  testing::TempDir dir;
  const auto folder = dir.path() / "folder", file = dir.path() / "file.txt";
  std::filesystem::create_directories(folder);
  std::ofstream(file) << "text";
  struct Case {
    std::string label;
    std::filesystem::path path;
    bool plain;
  };
  // folder / "" appends an empty element, which yields the folder with a trailing separator; that
  // path must still count as the folder itself.
  std::vector<Case> cases = {
      {"a folder", folder, true},
      {"a folder written with a trailing separator", folder / "", true},
      {"a file", file, false},
      {"nothing there", dir.path() / "missing", false},
      {"below a file", file / "inside", false},
  };
#ifdef _WIN32
  // Made by the build machine beside the test program; wine shows it as a reparse point.
  if (const auto link = executable_path()->parent_path() / "folder-link"; std::filesystem::exists(link))
    cases.push_back({"a link to a folder", link, false});
  else std::cout << "no folder link beside the test program: that case is left out\n";
#else
  // The links are made here on Linux. They are not followed, so links to a folder or to a file
  // both count as not plain.
  std::filesystem::create_directory_symlink(folder, dir.path() / "folder-link");
  std::filesystem::create_symlink(file, dir.path() / "file-link");
  cases.push_back({"a link to a folder", dir.path() / "folder-link", false});
  cases.push_back({"a link to a file", dir.path() / "file-link", false});
#endif
  for (const auto& c : cases) EXPECT_EQ(is_plain_folder(c.path), c.plain) << c.label;
}

#ifdef _WIN32
TEST(OpenPath, TheExploreVerbRunsOnlyWhenTheOpenFolderCallFails) {
  const std::filesystem::path folder = L"C:\\Users\\me\\code";
  struct Case {
    Status open_folder, explore;
    std::vector<std::string> calls;
    Status answer;
  } cases[] = {
      {{}, {}, {"open-folder"}, {}},
      {std::unexpected("no window"), {}, {"open-folder", "explore"}, {}},
      {std::unexpected("no window"),
       std::unexpected("no explorer"),
       {"open-folder", "explore"},
       std::unexpected("no explorer")},
  };
  for (const auto& c : cases) {
    std::vector<std::string> calls;
    // Each lambda records whether it got the folder it was given. The expected calls show
    // open-folder first and explore only after a failure, and the answer is that of the last call
    // made.
    const auto answer = win32::show_folder(
        folder,
        [&](const std::filesystem::path& p) {
          calls.push_back(p == folder ? "open-folder" : "open-folder elsewhere");
          return c.open_folder;
        },
        [&](const std::filesystem::path& p) {
          calls.push_back(p == folder ? "explore" : "explore elsewhere");
          return c.explore;
        });
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(answer, c.answer);
  }
}
#endif

}  // namespace
}  // namespace quorvex::os
