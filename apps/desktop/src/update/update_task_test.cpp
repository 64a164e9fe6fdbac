// One update cycle with a fake window, a fake network and a recorded hand-over; the download is
// signed by minisign.
#include "update/update_task.h"

#include <gtest/gtest.h>

#include <map>

#include "runtime/runtime.h"
#include "testing/fake_app.h"
#include "testing/fixtures.h"
#include "testing/minisign.h"
#include "update/hidden_marker.h"
#include "update/update_thread.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// A canned reply: the status the fake server answers and the whole body it sends.
struct HttpResponse {
  long status;
  std::string body;
};

class FakeHttp : public HttpClient {
 public:
  // Records each URL asked for, and answers 404 with an empty body for an unknown one. The body
  // reaches the receiver only when the receiver accepts the status. A refused body becomes an
  // error flagged as happening inside the body.
  std::expected<long, HttpError> get(const std::string& url, const std::string&, HttpReceiver& receiver,
                                     std::chrono::milliseconds) override {
    asked.push_back(url);
    const auto it = replies.find(url);
    const HttpResponse reply = it == replies.end() ? HttpResponse{404, ""} : it->second;
    if (receiver.status(reply.status)) {
      if (auto taken = receiver.body(reply.body); !taken) return std::unexpected(HttpError{taken.error(), true});
    }
    return reply.status;
  }
  std::map<std::string, HttpResponse> replies;
  std::vector<std::string> asked;
};

// A window whose focus is held for a given number of samples; every query is counted.
class SampledWindow : public testing::FakeWindow {
 public:
  SampledWindow() : FakeWindow("main") {}
  Result<bool> is_focused() override {
    ++focus_queries;
    if (focus_error) return std::unexpected(*focus_error);
    // Example: with focused_samples 3, queries 1 to 3 answer true and the fourth answers false.
    return focus_queries <= focused_samples;
  }
  Result<bool> is_visible() override {
    ++visibility_queries;
    if (visibility_error) return std::unexpected(*visibility_error);
    return visible;
  }
  int focused_samples = 0;
  int focus_queries = 0;
  int visibility_queries = 0;
  std::optional<std::string> focus_error, visibility_error;
};

class UpdateTask : public ::testing::Test {
 protected:
  // The keys and the signature are made once per suite. The trusted comment carries version
  // 0.2.40, the version the feed offers.
  static void SetUpTestSuite() {
    keys_dir_ = new testing::TempDir;
    keys_ = new testing::MinisignKeys(keys_dir_->path(), "update");
    signature_ = new std::string(keys_->sign(installer, "timestamp:1\tversion:0.2.40"));
  }
  static void TearDownTestSuite() {
    delete signature_;
    delete keys_;
    delete keys_dir_;
  }

  UpdateTask() {
    // Downloads are written under tmp_, so each test can check that they are gone afterwards.
    env_.set("TMPDIR", testing::utf8_of(tmp_.path()));
    window_ = std::make_shared<SampledWindow>();
    app_.windows["main"] = window_;
    // The folder name matches the path that marker() expects.
    app_.data_dir = data_.path() / "com.quorvex.desktop";
    offer_update(*signature_);
    http_.replies["https://dl/q.exe"] = {200, installer};
  }

  void offer_update(const std::string& signature) {
    http_.replies["https://feed/latest.json"] = {
        200, Json{{"version", "0.2.40"}, {"url", "https://dl/q.exe"}, {"signature", signature}}.dump()};
  }

  UpdateSeams seams() {
    UpdateSeams s;
    s.http = &http_;
    // A fixed executable path outside any "target" folder. The endpoint and public key are then
    // pointed at the fake feed and the suite's key.
    s.updater = [](App& app) {
      auto u = build_updater(app.context(), fs::path("/opt/quorvex/quorvex"), {"/opt/quorvex/quorvex"});
      u->endpoints = {"https://feed/latest.json"};
      u->public_key = keys_->public_key();
      return u;
    };
    s.launch = [this](const UpdateOffer& offer, Download& download) -> Status {
      // Captures what the hand-over saw at launch time: the version, the downloaded bytes, whether
      // the marker already existed, and how many focus samples had been taken.
      launches.push_back(
          {offer.version.text(), testing::read_file(download.file), fs::exists(marker()), window_->focus_queries});
      return launch_result;
    };
    s.can_hand_over = [] { return true; };  // the recorded hand-over stands in for an installer
    // Records each pause without waiting, so focus sampling runs instantly.
    s.sleep = [this](std::chrono::seconds d) -> asio::awaitable<void> {
      sleeps.push_back(d);
      co_return;
    };
    return s;
  }

  Status run_cycle() {
    return app_.runtime().block_on<Status>([this]() { return update_task(app_, seams()); });
  }

  fs::path marker() const { return data_.path() / "com.quorvex.desktop" / "stay-hidden-after-update"; }

  struct Launch {
    std::string version;
    std::string bytes;
    bool marker_present;
    int focus_samples;
  };

  static constexpr const char* installer = "MZ the new version";
  static inline testing::TempDir* keys_dir_;
  static inline testing::MinisignKeys* keys_;
  static inline std::string* signature_;

  testing::TempDir data_;
  testing::TempDir tmp_;  // the downloads' temporary folders
  testing::ScopedEnv env_;
  testing::FakeApp app_;
  std::shared_ptr<SampledWindow> window_;
  FakeHttp http_;
  std::vector<Launch> launches;
  std::vector<std::chrono::seconds> sleeps;
  // By default the recorded hand-over fails with this text, so a cycle returns it unless a test
  // sets success.
  Status launch_result = std::unexpected(std::string("the installer did not start"));
};

TEST_F(UpdateTask, FocusHeldDelaysTheHandOverUntilTheFirstSampleWithoutFocus) {
  window_->focused_samples = 3;
  window_->visible = true;
  EXPECT_EQ(run_cycle().error(), "the installer did not start");
  // Three focused samples give three pauses of the default focus_interval.
  EXPECT_EQ(sleeps, (std::vector<std::chrono::seconds>{60s, 60s, 60s}));
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].focus_samples, 4) << "launched at the fourth sample, the first without focus";
  EXPECT_EQ(launches[0].version, "0.2.40");
  EXPECT_EQ(launches[0].bytes, installer);
}

TEST_F(UpdateTask, TheMarkerFollowsTheWindowsVisibility) {
  struct Case {
    const char* name;
    bool window;
    bool visible;
    std::optional<std::string> visibility_error;
    bool marker;
  };
  const Case cases[] = {
      {"hidden in the tray", true, false, std::nullopt, true},
      {"visible behind another window", true, true, std::nullopt, false},
      {"visibility unknown", true, false, "no answer", false},
      {"no window", false, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Each case starts without the data folder, so no marker survives from an earlier case.
    fs::remove_all(data_.path());
    launches.clear();
    sleeps.clear();
    window_->visible = c.visible;
    window_->visibility_error = c.visibility_error;
    if (c.window) app_.windows["main"] = window_;
    else app_.windows.erase("main");
    EXPECT_FALSE(run_cycle()) << c.name;
    ASSERT_EQ(launches.size(), 1u) << c.name;
    EXPECT_EQ(launches[0].marker_present, c.marker) << c.name;
    EXPECT_TRUE(sleeps.empty()) << c.name;
    EXPECT_TRUE(fs::is_empty(tmp_.path())) << c.name << ": the download goes when the hand-over failed";
    if (c.marker) {
      EXPECT_EQ(fs::file_size(marker()), 0u) << c.name;
    }
  }
}

TEST_F(UpdateTask, AMarkerThatCannotBeWrittenDoesNotStopTheHandOver) {
  fs::create_directories(data_.path());
  // A plain file takes the place of the data folder. Creating the marker's folder then fails, and
  // the cycle must still reach the hand-over.
  testing::write_file(data_.path() / "com.quorvex.desktop", "a file where the folder should be");
  window_->visible = false;
  window_->focus_error = "no answer";  // counts as not focused
  launch_result = {};
  EXPECT_TRUE(run_cycle());
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_FALSE(launches[0].marker_present);
}

TEST_F(UpdateTask, AFailedLaunchLeavesTheMarker) {
  window_->visible = false;
  EXPECT_EQ(run_cycle().error(), "the installer did not start");
  EXPECT_TRUE(fs::exists(marker()));
}

// The Linux build has no installer: a hidden window leaves no marker that would keep the next
// start, even one by hand, in the tray.
TEST_F(UpdateTask, NoMarkerWhereNoInstallerCanBeStarted) {
  // The real installer check and launcher are used. Visibility is queried once, but the cycle ends
  // with the launcher's error and leaves neither a marker nor a download.
  window_->visible = false;
  UpdateSeams s = seams();
  s.can_hand_over = {};
  s.launch = {};
  const Status result = app_.runtime().block_on<Status>([&]() { return update_task(app_, s); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "updates are installed only on Windows: the Linux build has no installer to start");
  EXPECT_EQ(window_->visibility_queries, 1);
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(fs::is_empty(tmp_.path()));
}

TEST_F(UpdateTask, NoUpdateOrAFailedCheckQueriesNoWindow) {
  struct Case {
    const char* name;
    HttpResponse feed;
    std::optional<std::string> error;
  };
  // The 500 reply is rejected by the feed receiver and no error is remembered, so the default
  // message comes back. A 204 reply and an older version both end the cycle successfully.
  const Case cases[] = {
      {"204", {204, ""}, std::nullopt},
      {"not newer", {200, R"({"version":"0.2.39","url":"https://dl/q.exe","signature":"c2ln"})"}, std::nullopt},
      {"500", {500, ""}, "Could not fetch a valid release JSON from the remote"},
  };
  for (const Case& c : cases) {
    http_.asked.clear();
    http_.replies["https://feed/latest.json"] = c.feed;
    const Status result = run_cycle();
    EXPECT_EQ(result.has_value(), !c.error) << c.name;
    if (c.error) {
      EXPECT_EQ(result.error(), *c.error) << c.name;
    }
    EXPECT_EQ(http_.asked, std::vector<std::string>{"https://feed/latest.json"}) << c.name << ": nothing downloaded";
  }
  EXPECT_EQ(window_->focus_queries + window_->visibility_queries, 0);
  EXPECT_TRUE(launches.empty());
}

TEST_F(UpdateTask, AFailedVerificationWritesNothingQueriesNoWindowAndPrintsOneLine) {
  // The signature covers other bytes, so verification fails after the download. The cycle ends
  // before any window query and before the data folder is created.
  offer_update(keys_->sign("other bytes", "version:0.2.40"));
  window_->visible = false;
  UpdateSchedule schedule;
  schedule.sleep = [](std::chrono::seconds) { return true; };
  schedule.cycle = [this](App& app) { return update_task(app, seams()); };
  // A one-cycle schedule whose sleep returns at once checks the single line update_check_loop
  // prints for the failure.
  schedule.cycles = 1;
  ::testing::internal::CaptureStderr();
  update_check_loop(app_, schedule);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "update check failed: The signature verification failed\n");
  EXPECT_EQ(window_->focus_queries + window_->visibility_queries, 0);
  EXPECT_FALSE(fs::exists(data_.path() / "com.quorvex.desktop"));
  EXPECT_TRUE(launches.empty());
}

}  // namespace
}  // namespace quorvex
