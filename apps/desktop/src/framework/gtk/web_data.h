#pragma once
// Where the web view keeps the page's data: in fixed folders of the user, so that local storage
// (appearance, session) outlives restarts and upgrades; in memory for one run when those folders
// cannot take files, so that the page still shows, signed out, instead of its web process ending.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "framework/gtk/gobject_ptr.h"

namespace quorvex::gtk {

struct WebData {
  std::filesystem::path data_dir, cache_dir;
  bool in_memory = false;  // the data folder cannot take files: nothing goes to either folder
  std::string note;        // why the folders are not used as usual; empty when they are
};

// The free space below which a folder counts as full: the GL driver's shader cache maps a file of
// more than a megabyte and ends the web process when a page of it finds no room.
inline constexpr std::uintmax_t web_data_free_space = 16 * 1024 * 1024;

// Why `folder` cannot take files (it cannot be made or written, or its file system has less than
// `needed` bytes free), as "<folder>: <reason>"; nothing when it can.
std::optional<std::string> cannot_take_files(const std::filesystem::path& folder, std::uintmax_t needed);

// Looks at the web data folders of the application `identifier`. When the cache folder cannot take
// files, the GL driver's shader cache, which lives beside it, is turned off for the web processes
// through the environment, so this runs before any other thread does.
WebData decide_web_data(const std::string& identifier);

// The web view's data manager for `data`: in memory or in its folders. Writes the note, if any, as
// one line on standard error.
ObjectPtr<WebKitWebsiteDataManager> make_data_manager(const WebData& data);

}  // namespace quorvex::gtk
