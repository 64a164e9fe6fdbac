// The update check and download against a local HTTPS server whose authority only these tests
// trust, with signatures made by minisign.
#include "update/updater.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "base/text.h"
#include "testing/fake_app.h"
#include "testing/fixtures.h"
#include "testing/https_server.h"
#include "testing/minisign.h"
#include "update/launch.h"
#include "update/minisign.h"
#include "update/update_task.h"
#include "update/update_thread.h"

namespace quorvex {
namespace {

using Json = nlohmann::json;
using testing::HttpsServer;

// The fixture shares one temporary folder, one certificate authority, one HTTPS server and two
// minisign key pairs across the whole suite. Routes stay on the server between tests, so each test
// sets every route it relies on before asking for it.
class UpdateFeed : public ::testing::Test {
 protected:
  // Creation order matters: the certificates are written into the temporary folder and the server
  // needs them. Each key pair gets its own folder and name, so the two pairs differ.
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir;
    certs_ = new testing::TestCertificates(dir_->path());
    server_ = new HttpsServer(*certs_);
    keys_ = new testing::MinisignKeys(dir_->path() / "keys", "update");
    other_keys_ = new testing::MinisignKeys(dir_->path() / "other", "other");
  }
  // Teardown runs in the reverse order, so the server stops before its certificates and the folder
  // holding them are removed.
  static void TearDownTestSuite() {
    delete other_keys_;
    delete keys_;
    delete server_;
    delete certs_;
    delete dir_;
  }

  // The running program's updater as the Windows build has it, asking the test server.
  Updater updater(const std::string& feed_path = "/latest.json") const {
    // The updater comes from a fake context and a fixed executable path, then takes on the Windows
    // NSIS build's fields. With them the feed keys are tried as "windows-x86_64-nsis", then
    // "windows-x86_64".
    auto u =
        build_updater(app_context(AssetMap{}), std::filesystem::path("/opt/quorvex/quorvex"), {"/opt/quorvex/quorvex"});
    EXPECT_TRUE(u);
    u->endpoints = {server_->url(feed_path)};
    u->public_key = keys_->public_key();
    u->target = "windows";
    u->arch = "x86_64";
    u->bundle_type = "nsis";
    return *u;
  }

  // The client trusts the test authority, and its user agent is the text the header test expects.
  std::unique_ptr<HttpClient> client() const { return make_http_client({"quorvex-updater/0.2.39", certs_->ca}); }

  void feed(const std::string& path, const Json& json) { server_->route(path, {200, "application/json", json.dump()}); }

  // These are raw pointers set once in SetUpTestSuite, so the objects outlive every test of the
  // suite and are deleted only once.
  static inline testing::TempDir* dir_;
  static inline testing::TestCertificates* certs_;
  static inline HttpsServer* server_;
  static inline testing::MinisignKeys* keys_;
  static inline testing::MinisignKeys* other_keys_;
};

// The signature is only carried into the offer by the feed check; it is checked later, at
// download.
Json entry(const std::string& url) { return {{"url", url}, {"signature", "c2ln"}}; }

// How far the process's resident memory rose above where it was when this was made, sampled every
// few milliseconds until growth() is asked.
class RssWatch {
 public:
  // Members initialise in declaration order, so start_ and peak_ are set and done_ is false before
  // thread_ starts. thread_ must stay the last member.
  RssWatch()
      : start_(rss()), peak_(start_), thread_([this] {
          while (!done_) {
            // peak_ starts at start_ and only rises, so growth() never goes below zero.
            peak_ = std::max(peak_.load(), rss());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  // The destructor joins the sampler, so a joinable std::thread is never destroyed, which would
  // end the process.
  ~RssWatch() { stop(); }
  // Stopping first freezes the peak before it is read.
  std::size_t growth() {
    stop();
    return peak_ - start_;
  }

 private:
  // The second field of /proc/self/statm is the count of resident pages. If the file cannot be
  // read, both counts stay 0.
  static std::size_t rss() {
    std::size_t pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  }
  // The joinable check makes a second call a no-op, as when growth() runs before the destructor.
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::size_t start_;
  std::atomic<std::size_t> peak_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Each case replaces the /latest.json route and runs a fresh check against the running version
// 0.2.39. A 204, the same version, a pre-release of it or an older one succeeds with no offer. The
// NSIS-specific key wins over the plain one when both are present, and a flat record with no
// platforms object is also accepted.
TEST_F(UpdateFeed, QuietEndsAndOffers) {
  struct Case {
    const char* name;
    HttpsServer::Reply reply;
    std::optional<std::string> offered;  // the offer's version; empty: no update
    std::string url = "";                // the offer's download URL, when it matters
  };
  // Only the plain key is present here, so the cases built with record() exercise the fallback.
  const Json platforms = {{"windows-x86_64", entry("https://h/plain.exe")}};
  const auto record = [&](const char* version) { return Json{{"version", version}, {"platforms", platforms}}.dump(); };
  const Case cases[] = {
      {"204", {204, "", ""}, std::nullopt},
      {"the running version", {200, "application/json", record("0.2.39")}, std::nullopt},
      {"a pre-release of it", {200, "application/json", record("0.2.39-beta.1")}, std::nullopt},
      {"older", {200, "application/json", record("0.1.99")}, std::nullopt},
      {"leading v", {200, "application/json", record("v0.2.40")}, "0.2.40"},
      {"newer pre-release", {200, "application/json", record("0.2.40-beta.1")}, "0.2.40-beta.1"},
      {"name for version",
       {200, "application/json", Json{{"name", "0.2.40"}, {"platforms", platforms}}.dump()},
       "0.2.40"},
      {"only the nsis key",
       {200, "application/json",
        Json{{"version", "0.2.40"}, {"platforms", {{"windows-x86_64-nsis", entry("https://h/nsis.exe")}}}}.dump()},
       "0.2.40",
       "https://h/nsis.exe"},
      {"only the plain key", {200, "application/json", record("0.2.40")}, "0.2.40", "https://h/plain.exe"},
      {"both keys",
       {200, "application/json",
        Json{{"version", "0.2.40"},
             {"platforms",
              {{"windows-x86_64", entry("https://h/plain.exe")}, {"windows-x86_64-nsis", entry("https://h/nsis.exe")}}}}
            .dump()},
       "0.2.40",
       "https://h/nsis.exe"},
      {"flat",
       {200, "application/json",
        Json{{"version", "0.2.40"}, {"url", "https://h/flat.exe"}, {"signature", "c2ln"}}.dump()},
       "0.2.40",
       "https://h/flat.exe"},
  };
  for (const Case& c : cases) {
    server_->route("/latest.json", c.reply);
    const auto offer = check_update_feed(*client(), updater());
    ASSERT_TRUE(offer) << c.name << ": " << offer.error();
    ASSERT_EQ(offer->has_value(), c.offered.has_value()) << c.name;
    if (!c.offered) continue;
    // text() writes the parsed version back, so "v0.2.40" is expected as "0.2.40".
    EXPECT_EQ((*offer)->version.text(), *c.offered) << c.name;
    if (!c.url.empty()) {
      EXPECT_EQ((*offer)->url, c.url) << c.name;
    }
  }
}

// These are exact error texts: a missing key lists the keys in the order they were tried, 500 and
// 404 share one text, and an HTML body with status 200 fails to decode.
TEST_F(UpdateFeed, FailuresAndTheirTexts) {
  struct Case {
    const char* name;
    HttpsServer::Reply reply;
    std::string error;
  };
  const Case cases[] = {
      {"no platform key",
       {200, "application/json",
        Json{{"version", "0.2.40"}, {"platforms", {{"darwin-aarch64", entry("https://h/a")}}}}.dump()},
       "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
       "`platforms` object"},
      {"missing version",
       {200, "application/json", Json{{"platforms", Json::object()}}.dump()},
       "missing field `version`"},
      {"bad pub_date",
       {200, "application/json",
        Json{{"version", "0.2.40"}, {"pub_date", "1 May 2024"}, {"platforms", Json::object()}}.dump()},
       "invalid `pub_date`: 1 May 2024 is not an RFC 3339 date-time"},
      {"500", {500, "text/plain", "oops"}, "Could not fetch a valid release JSON from the remote"},
      {"404", {404, "text/plain", "gone"}, "Could not fetch a valid release JSON from the remote"},
      {"an HTML page", {200, "text/html", "<!doctype html><title>Quorvex</title>"}, "error decoding response body"},
  };
  for (const Case& c : cases) {
    server_->route("/latest.json", c.reply);
    const auto offer = check_update_feed(*client(), updater());
    ASSERT_FALSE(offer) << c.name;
    EXPECT_EQ(offer.error(), c.error) << c.name;
  }
}

// The last recorded request is the one this check made.
TEST_F(UpdateFeed, SendsItsHeadersAndChecksTheCertificate) {
  feed("/headers.json", {{"version", "0.2.39"}, {"platforms", Json::object()}});
  ASSERT_TRUE(check_update_feed(*client(), updater("/headers.json")));
  const auto sent = server_->requests().back();
  EXPECT_EQ(sent.path, "/headers.json");
  EXPECT_EQ(sent.headers.at("accept"), "application/json");
  EXPECT_EQ(sent.headers.at("user-agent"), "quorvex-updater/0.2.39");

  // The system's authorities do not know the test authority; the certificate does not name "localhost".
  const auto untrusted =
      check_update_feed(*make_http_client({"quorvex-updater/0.2.39", std::nullopt}), updater("/headers.json"));
  // A client with no extra authority cannot verify the test server's certificate.
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();
  Updater other_host = updater();
  // The same server under the name "localhost", which its certificate does not name.
  other_host.endpoints = {server_->url("/headers.json", "localhost")};
  const auto wrong_name = check_update_feed(*client(), other_host);
  ASSERT_FALSE(wrong_name);
  EXPECT_NE(wrong_name.error().find("localhost"), std::string::npos) << wrong_name.error();
}

// Endpoints are tried in order until one gives a valid record.
TEST_F(UpdateFeed, EndpointsInOrderWithTheLastRememberedError) {
  feed("/valid.json", {{"version", "0.2.40"}, {"platforms", {{"windows-x86_64", entry("https://h/a.exe")}}}});
  feed("/invalid.json", {{"platforms", Json::object()}});
  server_->route("/missing.json", {404, "text/plain", ""});
  const std::string refused = "https://127.0.0.1:1/latest.json";  // nothing listens on port 1

  Updater u = updater();
  u.endpoints = {refused, server_->url("/valid.json")};
  auto offer = check_update_feed(*client(), u);
  // The refused connection comes first, yet the valid record that follows makes the check succeed.
  ASSERT_TRUE(offer && *offer) << "a later valid record clears the remembered transport error";

  u.endpoints = {server_->url("/invalid.json"), server_->url("/missing.json")};
  offer = check_update_feed(*client(), u);
  ASSERT_FALSE(offer);
  // The invalid record's error is kept even though a 404 follows it.
  EXPECT_EQ(offer.error(), "missing field `version`");

  u.endpoints = {server_->url("/missing.json"), refused};
  offer = check_update_feed(*client(), u);
  ASSERT_FALSE(offer);
  // A transport error after a 404 is the one reported.
  EXPECT_NE(offer.error().find("127.0.0.1:1"), std::string::npos) << offer.error();

  // Placeholders are filled from the updater: windows, x86_64 and 0.2.39. A 204 answer still
  // counts as success.
  u.endpoints = {server_->url("/{{target}}-{{arch}}-{{current_version}}.json")};
  server_->route("/windows-x86_64-0.2.39.json", {204, "", ""});
  EXPECT_TRUE(check_update_feed(*client(), u));
  EXPECT_EQ(server_->requests().back().path, "/windows-x86_64-0.2.39.json");
}

TEST_F(UpdateFeed, DownloadAnswersTheVerifiedBytes) {
  const std::string installer = "MZ installer bytes \x01\x02";
  server_->route("/q.exe", {200, "application/octet-stream", installer});
  struct Case {
    const char* name;
    std::string signature;
    std::string error;  // empty: verifies
  };
  // The trusted comment carries the version that the download compares with the offer. The legacy
  // signature, made with the true flag, signs the bytes themselves.
  const std::string prehashed = keys_->sign(installer, "timestamp:1\tversion:0.2.40");
  const std::string legacy = keys_->sign(installer, "", true);
  std::string flipped_comment = *decode_base64(prehashed);
  // 14 is the length of "version:0.2.40". The signature bytes stay the same while the trusted
  // comment changes, so the check over the comment must fail.
  flipped_comment.replace(flipped_comment.find("version:0.2.40"), 14, "version:0.2.41");
  const Case cases[] = {
      {"pre-hashed", prehashed, ""},
      {"legacy", legacy, ""},
      {"no version field", keys_->sign(installer, "timestamp:1\tfile:q.exe"), ""},
      {"another byte", keys_->sign(installer + "!", "version:0.2.40"), "The signature verification failed"},
      {"a forged trusted comment", base64_encode(flipped_comment), "The signature verification failed"},
      {"another key", other_keys_->sign(installer, "version:0.2.40"),
       "The signature was created with a different key than the one provided"},
      {"signed for another version", keys_->sign(installer, "timestamp:1\tversion:0.2.41"),
       "The update was signed for version 0.2.41 but the update endpoint announced version 0.2.40. The endpoint "
       "response may have been tampered with to force installing a different release."},
      {"not base64", prehashed.substr(0, 10) + "*" + prehashed.substr(11), "Invalid symbol 42, offset 10."},
      {"a malformed file", base64_encode("untrusted comment: x\nnot a signature\n"),
       "Invalid encoding in minisign data"},
  };
  for (const Case& c : cases) {
    // The fields follow the struct's order: version, notes, pub_date, url, signature, updater.
    UpdateOffer offer{*parse_version("0.2.40"), std::nullopt, std::nullopt,
                      server_->url("/q.exe"),   c.signature,  updater()};
    const auto bytes = download_update(*client(), offer);
    if (c.error.empty()) {
      ASSERT_TRUE(bytes) << c.name << ": " << bytes.error();
      // A verified download holds exactly the served bytes.
      EXPECT_EQ(testing::read_file(bytes->file), installer) << c.name;
    } else {
      ASSERT_FALSE(bytes) << c.name;
      EXPECT_EQ(bytes.error(), c.error) << c.name;
    }
  }
  // The download asks for octet-stream, unlike the feed's application/json.
  EXPECT_EQ(server_->requests().back().headers.at("accept"), "application/octet-stream");
}

// The download goes to a new folder in the system's temporary folder; when there is none, the
// system says why.
TEST_F(UpdateFeed, ATemporaryFolderThatCannotBeMadeGivesTheSystemsText) {
  // TMPDIR names a regular file, so making a folder under it fails with the system's "Not a
  // directory" text.
  testing::TempDir dir;
  testing::write_file(dir.path() / "file", "not a folder");
  testing::ScopedEnv env;
  env.set("TMPDIR", testing::utf8_of(dir.path() / "file"));
  server_->route("/q.exe", {200, "application/octet-stream", "MZ installer"});
  const UpdateOffer offer{*parse_version("0.2.40"),
                          std::nullopt,
                          std::nullopt,
                          server_->url("/q.exe"),
                          keys_->sign("MZ installer", "version:0.2.40"),
                          updater()};
  const auto bytes = download_update(*client(), offer);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "Not a directory (os error 20)");
}

// /absent.exe has no route, so the server answers 404. The error quotes the status with its reason
// phrase.
TEST_F(UpdateFeed, DownloadStatusOutsideSuccess) {
  server_->route("/teapot.exe", {418, "text/plain", ""});
  for (const auto& [path, text] :
       {std::pair{"/absent.exe", "`Download request failed with status: 404 Not Found`"},
        std::pair{"/teapot.exe", "`Download request failed with status: 418 I'm a teapot`"}}) {
    UpdateOffer offer{*parse_version("0.2.40"), std::nullopt, std::nullopt, server_->url(path), "c2ln", updater()};
    const auto bytes = download_update(*client(), offer);
    ASSERT_FALSE(bytes) << path;
    EXPECT_EQ(bytes.error(), text);
  }
  // A code with no known phrase gets a fixed text.
  EXPECT_EQ(reason_phrase(599), "<unknown status code>");
}

// A body without end is refused at its limit as it arrives, and the process does not grow with it:
// the feed stops at 1 MiB, the download goes to disk (its limit lowered here from 1 GiB).
TEST_F(UpdateFeed, BodiesWithoutEndLeaveTheProcessItsSize) {
  // TMPDIR points to a fresh folder, so the end of the test can check that nothing was left in it.
  testing::TempDir tmp;
  testing::ScopedEnv env;
  env.set("TMPDIR", testing::utf8_of(tmp.path()));
  server_->route("/endless.json", {200, "application/json", "[0,", HttpsServer::Body::endless});
  server_->route("/endless.exe", {200, "application/octet-stream", "MZ", HttpsServer::Body::endless});
  Updater u = updater("/endless.json");
  // The download limit becomes 128 MiB, still eight times the 16 MiB growth allowed below, so the
  // bytes must go to disk and not to memory.
  u.download_limit = std::uint64_t{128} << 20;
  const UpdateOffer endless{*parse_version("0.2.40"),
                            std::nullopt,
                            std::nullopt,
                            server_->url("/endless.exe"),
                            keys_->sign("MZ", "version:0.2.40"),
                            u};

  // One watch covers both calls, so neither may hold its body in memory.
  RssWatch watch;
  const auto offer = check_update_feed(*client(), u);
  const auto bytes = download_update(*client(), endless);
  const std::size_t growth = watch.growth();

  ASSERT_FALSE(offer);
  EXPECT_EQ(offer.error(), "error reading response body for url (" + server_->url("/endless.json") +
                               "): the update feed is larger than 1 MiB");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "error reading response body for url (" + server_->url("/endless.exe") +
                               "): the download is larger than 128 MiB");
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer holds freed memory back: its resident size says nothing here
  EXPECT_LT(growth, std::size_t{16} << 20) << "the process grew by " << (growth >> 20) << " MiB";
#else
  (void)growth;
#endif
  // A refused download removes its folder along with the partial file.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "the refused download's folder is gone";
}

// A legacy signature signs the bytes themselves: they are read again from disk in pieces to check
// it, at the download and once more before the hand-over, and never held whole, whether the
// signature holds or is another file's.
TEST_F(UpdateFeed, LegacySignaturesOverALargeDownloadLeaveTheProcessItsSize) {
  testing::TempDir tmp;
  testing::ScopedEnv env;
  env.set("TMPDIR", testing::utf8_of(tmp.path()));
  // The served body is 64 copies of one 1 MiB piece, so the test never holds 64 MiB while memory
  // is watched.
  constexpr std::size_t mib = std::size_t{1} << 20, size_mib = 64;
  std::string piece(mib, '\0');
  for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>((i * 31) % 251);
  piece.replace(0, 2, "MZ");
  // The last field repeats the piece size_mib times, giving the file size checked below.
  server_->route("/large.exe", {200, "application/octet-stream", piece, HttpsServer::Body::whole, {}, size_mib});
  std::string signature;
  {
    // The whole installer is built only in this inner scope for signing and is freed before any
    // RssWatch starts.
    std::string installer;  // for minisign only, and gone before memory is watched
    for (std::size_t i = 0; i < size_mib; ++i) installer += piece;
    signature = keys_->sign(installer, "version:0.2.40", true);
  }
  struct Case {
    const char* name;
    std::string signature;
    std::string error;  // empty: verifies
  };
  const Case cases[] = {
      {"its own", signature, ""},
      {"another file's", keys_->sign(piece.substr(0, 100), "version:0.2.40", true),
       "The signature verification failed"},
  };
  for (const Case& c : cases) {
    const UpdateOffer offer{*parse_version("0.2.40"),   std::nullopt, std::nullopt,
                            server_->url("/large.exe"), c.signature,  updater()};
    RssWatch watch;
    const auto download = download_update(*client(), offer);
    // prepare_installer runs only after a successful download, and it checks the signature once
    // more before the hand-over.
    const auto prepared = download ? prepare_installer(offer, *download) : std::unexpected(download.error());
    const std::size_t growth = watch.growth();

    if (c.error.empty()) {
      ASSERT_TRUE(download) << c.name << ": " << download.error();
      EXPECT_EQ(std::filesystem::file_size(download->file), size_mib * mib) << c.name;
      EXPECT_TRUE(prepared) << c.name << ": " << prepared.error();
    } else {
      ASSERT_FALSE(download) << c.name;
      EXPECT_EQ(download.error(), c.error) << c.name;
    }
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer holds freed memory back: its resident size says nothing here
    // The limit of 16 MiB sits far below the 64 MiB file, so neither check may read the file
    // whole.
    EXPECT_LT(growth, std::size_t{16} << 20) << c.name << ": the process grew by " << (growth >> 20) << " MiB";
#else
    (void)growth;
#endif
  }
}

// A feed that sends its headers and then nothing ends its cycle at the low-speed limit (its time
// lowered here to two seconds: libcurl samples the speed once a second); one that drips slowly over
// that limit ends it at the feed's deadline (lowered to three seconds). Either ends with one line,
// and the next cycle comes as usual.
TEST_F(UpdateFeed, AStalledOrDrippingFeedEndsItsCycleAndTheNextOneComes) {
  // The stalled route sends headers and then nothing; the dripping one sends 15000 spaces slowly
  // enough to pass the speed limit but not the deadline.
  server_->route("/stall.json", {200, "application/json", "", HttpsServer::Body::stalled});
  server_->route("/drip.json", {200, "application/json", std::string(15000, ' '), HttpsServer::Body::dripping});
  struct Case {
    const char* path;
    std::string why;  // what follows the URL, as a regular expression
  };
  const Case cases[] = {
      {"/stall.json", R"(Operation too slow\. Less than 1000 bytes/sec transferred the last 2 seconds)"},
      {"/drip.json", R"(Operation timed out after \d+ milliseconds with \d+ out of 15000 bytes received)"},
  };
  HttpLimits limits;
  // The low-speed window becomes 2 seconds, matching the "last 2 seconds" in the expected text.
  limits.low_speed_time = std::chrono::seconds(2);
  const auto http = make_http_client({"quorvex-updater/0.2.39", certs_->ca, limits});
  for (const Case& c : cases) {
    testing::FakeApp app;
    std::vector<std::chrono::seconds> sleeps;
    UpdateSchedule schedule;
    // Sleeps are recorded and never taken; returning true lets the loop go on.
    schedule.sleep = [&](std::chrono::seconds d) {
      sleeps.push_back(d);
      return true;
    };
    // Each of the two cycles builds a fresh updater whose feed deadline is 3 seconds.
    schedule.cycles = 2;
    schedule.cycle = [&](App& a) {
      UpdateSeams seams;
      seams.http = http.get();
      seams.updater = [&](App&) -> Result<Updater> {
        Updater u = updater(c.path);
        u.feed_deadline = std::chrono::seconds(3);
        return u;
      };
      return update_task(a, seams);
    };
    ::testing::internal::CaptureStderr();
    update_check_loop(app, schedule);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const std::string head =
        "update check failed: error reading response body for url (" + server_->url(c.path) + "): ";
    // The URL's regex characters are escaped ($& is the whole match) so that only c.why works as a
    // pattern. Each cycle must print the line exactly once, so it appears twice.
    const std::string line = std::regex_replace(head, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + c.why + "\n";
    EXPECT_TRUE(std::regex_match(printed, std::regex("(" + line + "){2}"))) << c.path << ": " << printed;
    // The expected waits are 30 s, then 3600 s, one for each of the two cycles.
    EXPECT_EQ(sleeps, (std::vector<std::chrono::seconds>{std::chrono::seconds(30), std::chrono::seconds(3600)}))
        << c.path;
  }
}

// The built-in endpoints pass. A plain-http URL to a host that is not loopback is refused with the
// start-up text.
TEST(CheckUpdaterSettings, TheBuildsEndpointsPassAndPlainHttpElsewhereIsRefused) {
  UpdaterSettings settings = app_context(AssetMap{}).updater;
  EXPECT_TRUE(check_updater_settings(settings));
  settings.endpoints.push_back("http://updates.quorvex.app/dl/latest.json");
  EXPECT_EQ(check_updater_settings(settings).error(),
            "The configured updater endpoint must use a secure protocol like `https`.");
}

TEST(BuildUpdater, FromTheContextAndTheExecutable) {
  AppContext context = app_context(AssetMap{});
  const auto u = build_updater(context, std::filesystem::path("/opt/quorvex/quorvex"), {"/opt/quorvex/quorvex", "--x"});
  ASSERT_TRUE(u) << u.error();
  EXPECT_EQ(u->endpoints, context.updater.endpoints);
  EXPECT_EQ(u->current_version.text(), "0.2.39");
  EXPECT_EQ(u->install_mode, InstallMode::passive);
  // The extract path is the executable's folder.
  EXPECT_EQ(u->extract_path, std::filesystem::path("/opt/quorvex"));
  EXPECT_EQ(u->start_args, (std::vector<std::string>{"/opt/quorvex/quorvex", "--x"}));

  // A bare file name has no folder, so no extract path can be found.
  EXPECT_EQ(build_updater(context, std::filesystem::path("quorvex"), {}).error(),
            "Failed to determine updater package extract path.");
  context.updater.endpoints.clear();
  EXPECT_EQ(build_updater(context, std::filesystem::path("/opt/quorvex/quorvex"), {}).error(),
            "Updater does not have any endpoints set.");
}

}  // namespace
}  // namespace quorvex
