// Where the Windows layer finds a program named without a folder, and which handles a child gets.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <latch>
#include <thread>

#include "os/os.h"
#include "testing/fixtures.h"

namespace quorvex::os {
namespace {

using testing::hex;
using testing::utf8_of;

const std::filesystem::path fixture = executable_path()->parent_path() / program_file_name("quorvex_fixture");

bool wait_for_file(const std::filesystem::path& file, std::chrono::milliseconds within = std::chrono::seconds(60)) {
  for (auto tries = within / std::chrono::milliseconds(10); tries > 0; --tries) {
    if (std::filesystem::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ProgramSearch, ABareNameIsFoundOnTheSearchPathOnly) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  // Planted where the system's own search would look first: the current folder, and a folder named
  // by a relative search-path entry. They print their arguments; the real one prints its answer.
  const auto work = dir.path() / "work";
  std::filesystem::create_directories(work / "sub");
  std::filesystem::copy_file(fixture, work / "quorvex.exe");
  std::filesystem::copy_file(fixture, work / "sub" / "quorvex.exe");
  const auto bin = dir.path() / "bin";
  testing::install_fixture(bin, "quorvex");
  std::filesystem::create_directories(dir.path() / "empty");
  env.set("QFIX_OUT", hex("from the search path"))
      .set("QFIX_ERR", std::nullopt)
      .set("QFIX_EXIT", std::nullopt)
      .set("QFIX_RECORD", std::nullopt);
  testing::InFolder in(work);

  const std::string empty = utf8_of(dir.path() / "empty");
  struct Case {
    std::optional<std::string> path;
    bool found;
  } cases[] = {{std::nullopt, false},
               {"", false},
               {";", false},
               {".", false},
               {"sub", false},
               {";.;sub;" + empty, false},
               {utf8_of(bin), true},
               {"\"" + utf8_of(bin) + "\"", true},
               {".;sub;;" + empty + ";" + utf8_of(bin), true}};
  for (const auto& c : cases) {
    env.set("PATH", c.path);
    for (const char* name : {"quorvex", "quorvex.exe"}) {
      const auto r = run_process(name, {"--args"});
      const std::string label = c.path.value_or("(unset)") + " / " + name;
      if (c.found) {
        ASSERT_TRUE(r.has_value()) << label << ": " << r.error().text;
        EXPECT_EQ(r->out, "from the search path") << label;
      } else {
        ASSERT_FALSE(r.has_value()) << label << " ran: " << r->out;
        EXPECT_TRUE(r.error().not_found) << label << ": " << r.error().text;
      }
    }
  }

  // The test program's own folder holds the fixture, but a bare name does not reach it.
  env.set("PATH", utf8_of(bin));
  const auto own = run_process("quorvex_fixture", {"--args"});
  ASSERT_FALSE(own.has_value()) << "ran from the executable's folder: " << own->out;
  EXPECT_TRUE(own.error().not_found) << own.error().text;
}

TEST(ProgramSearch, SystemProgramsComeFromTheSystemFolder) {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  ASSERT_GT(n, 0u);
  const auto reg = system_program("reg");
  EXPECT_EQ(reg, std::filesystem::path(folder, folder + n) / "reg.exe");
  EXPECT_TRUE(reg.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(reg)) << reg;
}

TEST(ProgramSearch, ARelativeLocalAppDataIsIgnored) {
  testing::ScopedEnv env;
  struct Case {
    std::string value;
    bool used;
  } cases[] = {{"C:\\Users\\me\\AppData\\Local", true},
               {"\\\\server\\share\\local", true},
               {".", false},
               {"local", false},
               {"C:local", false},
               {"\\Users\\me\\AppData\\Local", false}};
  for (const auto& c : cases) {
    env.set("LOCALAPPDATA", c.value);
    const auto folder = local_app_data();
    EXPECT_EQ(folder.has_value(), c.used) << c.value;
    if (c.used && folder) {
      EXPECT_EQ(*folder, testing::path_from_test(c.value)) << c.value;
    }
  }
  env.set("LOCALAPPDATA", std::nullopt);
  EXPECT_FALSE(local_app_data().has_value());
}

// A child started by run_process (once `go` lets it) that runs until `release` exists.
struct HeldChild {
  std::atomic<bool> ended = false;
  std::thread thread;
  HeldChild(const std::filesystem::path& started, const std::filesystem::path& release, std::latch* go = nullptr)
      : thread([this, go, s = utf8_of(started), r = utf8_of(release)] {
          if (go) go->arrive_and_wait();
          run_process(fixture, {"--mark", s, "--wait-for", r});
          ended = true;
        }) {}
  ~HeldChild() {
    if (thread.joinable()) thread.join();
  }
};

TEST(ChildHandles, AChildInheritsNoHandleButItsOwn) {
  testing::TempDir dir;
  // An inheritable pipe end the host holds, as another child's pipe does while it is being started.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));

  const auto release = dir.path() / "release";
  bool running = false, broken = false;
  {
    HeldChild child(dir.path() / "started", release);
    EXPECT_TRUE(wait_for_file(dir.path() / "started"));
    CloseHandle(write_end);
    // With the host's end closed, the pipe has a writer left only if the child inherited one.
    DWORD available = 0;
    broken = !PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && GetLastError() == ERROR_BROKEN_PIPE;
    running = !child.ended;
    std::ofstream(release).put('x');
  }
  CloseHandle(read_end);
  EXPECT_TRUE(running) << "the child should still have been waiting";
  EXPECT_TRUE(broken) << "the child holds a handle it was not given";
}

TEST(ChildHandles, AQuickChildAnswersWhileSlowOnesStartedBesideItRun) {
  testing::TempDir dir;
  const auto release = dir.path() / "release";
  constexpr int slow_count = 4, quick_count = 4;
  std::latch go(slow_count + quick_count);
  std::vector<std::unique_ptr<HeldChild>> slow;
  std::vector<std::string> answers(quick_count);
  {
    std::vector<std::jthread> quick;
    for (int i = 0; i < quick_count; ++i)
      quick.emplace_back([&, i] {
        go.arrive_and_wait();
        const auto r = run_process(fixture, {"--out", hex("quick " + std::to_string(i))});
        answers[i] = r ? r->out : r.error().text;
      });
    // The slow children are started at the same moment as the quick ones.
    for (int i = 0; i < slow_count; ++i)
      slow.push_back(std::make_unique<HeldChild>(dir.path() / ("started-" + std::to_string(i)), release, &go));
  }  // every quick call has answered here
  int still_running = 0;
  for (const auto& s : slow) still_running += s->ended ? 0 : 1;
  std::ofstream(release).put('x');
  slow.clear();
  for (int i = 0; i < quick_count; ++i) EXPECT_EQ(answers[i], "quick " + std::to_string(i));
  EXPECT_EQ(still_running, slow_count) << "a quick call waited for slow children to end";
}

TEST(ChildHandles, PastItsLimitWhatTheChildStartedEndsWithItAndDoesNotHoldTheCall) {
  testing::TempDir dir;
  const auto started = dir.path() / "started", release = dir.path() / "release", ended = dir.path() / "ended";
  // cmd is the child; the fixture it starts inherits the pipes and keeps them open until released.
  RunOptions options;
  options.time_limit = std::chrono::seconds(10);
  std::promise<std::expected<ProcessOutput, SpawnError>> answer;
  auto answered = answer.get_future();
  std::jthread call([&] {
    answer.set_value(run_process(
        system_program("cmd"),
        {"/c", utf8_of(fixture), "--mark", utf8_of(started), "--wait-for", utf8_of(release), "--mark", utf8_of(ended)},
        options));
  });
  // The fixture lets go of the pipes on its own after a minute; an answer before that did not wait.
  const bool in_time = answered.wait_for(std::chrono::seconds(50)) == std::future_status::ready;
  const bool grandchild_ran = std::filesystem::exists(started);
  std::ofstream(release).put('x');
  // A fixture still running sees the release within 10 ms and marks its end.
  const bool grandchild_ended_on_release = wait_for_file(ended, std::chrono::seconds(5));
  EXPECT_TRUE(grandchild_ran) << "the fixture did not start under cmd within the limit";
  EXPECT_FALSE(grandchild_ended_on_release) << "the program the child started outlived the time limit";
  ASSERT_TRUE(in_time) << "the call waited for the program the ended child started";
  const auto r = answered.get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().timed_out) << r.error().text;
}

}  // namespace
}  // namespace quorvex::os
