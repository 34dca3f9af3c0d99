// A workspace the program cannot write: a read-only data directory and a full disk, made real with
// a small tmpfs (which needs the right to mount, as root has on the development machines and CI;
// elsewhere the cases are skipped with that reason). A start that cannot prepare its workspace
// ends with "Failed to setup app: " and the failing component's own message; a disk that fills
// while the application runs gives the database library's text, loses nothing, and the commands
// work again once there is room.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/test_app.hpp"
#include "support/bounded_wait.hpp"
#include "support/scripted_http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_workspace.hpp"
#include "system/child_process.hpp"
#include "system/workspace_dump.hpp"

namespace zelqor::system_tests {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using test_support::eventually;

// A tmpfs of `size` mounted on a fresh folder, unmounted when the test ends.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) {
    if (::mount("tmpfs", root_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) != 0) {
      refusal_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (refusal_.empty()) ::umount2(root_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Empty when mounted, else why not.
  [[nodiscard]] const std::string& refusal() const { return refusal_; }
  [[nodiscard]] const std::filesystem::path& path() const { return root_.path(); }

  bool make_read_only() {
    return ::mount(nullptr, root_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
  }
  bool make_writable() {
    return ::mount(nullptr, root_.path().c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, nullptr) == 0;
  }
  // Writes a filler file until the disk refuses more.
  void fill() {
    std::ofstream filler(root_.path() / "filler", std::ios::binary | std::ios::app);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  void free_space() { std::filesystem::remove(root_.path() / "filler"); }

 private:
  test_support::TempDir root_{"zelqor-disk"};
  std::string refusal_;
};

#define REQUIRE_MOUNTED(disk) \
  if (!(disk).refusal().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << (disk).refusal()

// Starts the program on `data_home` and returns its exit status and standard error.
std::pair<std::optional<int>, std::string> start_program(const std::filesystem::path& data_home) {
  ChildProcess program(ZELQOR_PROGRAM, {"--serve"}, {"XDG_DATA_HOME=" + data_home.string(), "ZELQ_AUDIT_LOG="});
  const auto status = program.wait_exit(20s);
  return {status, program.error_text()};
}

void expect_failed_setup(const std::pair<std::optional<int>, std::string>& outcome, const std::string& message) {
  ASSERT_TRUE(outcome.first.has_value()) << "the program kept running";
  EXPECT_TRUE(WIFEXITED(*outcome.first));
  EXPECT_EQ(WEXITSTATUS(*outcome.first), 101);
  EXPECT_EQ(outcome.second, "Failed to setup app: " + message + "\n");
}

TEST(WorkspaceStorage, AReadOnlyDataDirectoryEndsTheStartWithTheFileSystemsMessage) {
  SmallDisk disk("1m");
  REQUIRE_MOUNTED(disk);
  ASSERT_TRUE(disk.make_read_only());
  expect_failed_setup(start_program(disk.path()), "Read-only file system (os error 30)");
}

TEST(WorkspaceStorage, AWorkspaceMadeReadOnlyEndsTheStartWithTheMessageOfItsFirstWrite) {
  SmallDisk disk("2m");
  REQUIRE_MOUNTED(disk);
  {
    // A first start makes the workspace; it is stopped once it serves.
    ChildProcess first(ZELQOR_PROGRAM, {"--serve"}, {"XDG_DATA_HOME=" + disk.path().string(), "ZELQ_AUDIT_LOG="});
    ASSERT_TRUE(first.line_starting_with("http://127.0.0.1:", 20s).has_value()) << first.error_text();
    first.kill(SIGTERM);
    ASSERT_TRUE(first.wait_exit(20s).has_value());
  }
  ASSERT_TRUE(disk.make_read_only());
  const auto outcome = start_program(disk.path());
  ASSERT_TRUE(outcome.first.has_value());
  EXPECT_EQ(WEXITSTATUS(*outcome.first), 101);
  EXPECT_TRUE(outcome.second.starts_with("Failed to setup app: ")) << outcome.second;
  EXPECT_GT(outcome.second.size(), std::string("Failed to setup app: \n").size()) << outcome.second;
}

TEST(WorkspaceStorage, AFullDiskEndsTheStartWithTheStorageMessage) {
  SmallDisk disk("1m");
  REQUIRE_MOUNTED(disk);
  disk.fill();
  expect_failed_setup(start_program(disk.path()), "database or disk is full");
  // After room is made, the same workspace starts: the failed start left nothing half-made.
  disk.free_space();
  ChildProcess program(ZELQOR_PROGRAM, {"--serve"}, {"XDG_DATA_HOME=" + disk.path().string(), "ZELQ_AUDIT_LOG="});
  EXPECT_TRUE(program.line_starting_with("http://127.0.0.1:", 20s).has_value()) << program.error_text();
}

// The application started in this process on a small disk that then fills.
class FullDiskWhileRunning : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk_.refusal().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk_.refusal();
    auto context = app::setup_app(test_support::setup_inputs(disk_.path()));
    ASSERT_TRUE(context.ok()) << context.error();
    context_ = std::move(*context);
    app::register_commands(registry_, *context_);
  }
  void TearDown() override {
    if (context_) context_->runtime().shutdown();
    context_.reset();
  }

  Json call(const std::string& command, const Json& args) {
    std::promise<bridge::Reply> replied;
    auto reply = replied.get_future();
    dispatcher_.dispatch(command, bridge::CallBody::json(args.dump()),
                         [&replied](bridge::Reply r) { replied.set_value(std::move(r)); });
    if (!test_support::ready_within(reply)) return "no reply";
    const bridge::Reply got = reply.get();
    return {{"ok", got.ok}, {"json", Json::parse(got.json)}};
  }


  SmallDisk disk_{"4m"};
  std::unique_ptr<app::AppContext> context_;
  bridge::CommandRegistry registry_;
  const bridge::Dispatcher dispatcher_{
      registry_, [this](std::function<void()> job) { context_->runtime().spawn(std::move(job)); }};
};

TEST_F(FullDiskWhileRunning, WritesFailWithTheDatabaseTextLosingNothingAndSucceedOnceThereIsRoom) {
  seed_workspace(context_->db());
  Json settings = call("get_settings", Json::object()).at("json");
  settings["crawl"]["user_agent"] = std::string(200000, 'u');  // a write large enough to need new pages
  const std::string before = workspace_dump(context_->db());

  disk_.fill();
  const Json refused = call("save_settings", {{"settings", settings}});
  EXPECT_EQ(refused, Json({{"ok", false}, {"json", {{"message", "database or disk is full"}, {"type", "Database"}}}}));
  const Json audit = call("start_audit", {{"url", "http://127.0.0.1:9/" + std::string(100000, 'p')}, {"mode", "SingleUrl"}});
  EXPECT_EQ(audit.at("ok"), false) << audit.dump();
  // Reads still answer, and what was stored is all there.
  EXPECT_EQ(call("list_sites", Json::object()).at("ok"), true);
  EXPECT_EQ(workspace_dump(context_->db()), before);

  disk_.free_space();
  EXPECT_EQ(call("save_settings", {{"settings", settings}}), Json({{"ok", true}, {"json", nullptr}}));
  EXPECT_EQ(call("get_settings", Json::object()).at("json"), settings);
  EXPECT_EQ(integrity_check(context_->db()), "ok");
}

// The disk fills while an audit waits for its page: the audit's next writes fail, its failure
// write as well, and its task ends with the run still shown as crawling. Once the disk has room
// again, the next start for the site finds no live task for that run: it fails the run as
// interrupted and takes the new audit, instead of refusing it as already running.
TEST_F(FullDiskWhileRunning, ARunWhoseDiskFilledEndsFailedOnceWritesSucceedAndItsSiteTakesANewAudit) {
  test_support::ScriptedHttpServer site;
  std::latch release{1};
  // The held request is let go however the test ends; the server could not stop otherwise.
  const std::unique_ptr<std::latch, void (*)(std::latch*)> let_go(&release, [](std::latch* held) {
    if (!held->try_wait()) held->count_down();
  });
  site.on("/held", [&release](const auto&) {
    release.wait();
    return test_support::ScriptedResponse::html("<html><head><title>Held page</title></head><body></body></html>");
  });
  const Json audit = {{"url", site.url("/held")}, {"mode", "SingleUrl"}};
  const auto status_of = [this](const Json& run_id) { return call("get_run", {{"runId", run_id}}).at("json").at("status"); };

  const Json started = call("start_audit", audit);
  ASSERT_EQ(started.at("ok"), true) << started.dump();
  const Json first = started.at("json");
  ASSERT_TRUE(eventually([&site] {
    for (const auto& request : site.requests()) {
      if (request.target == "/held") return true;
    }
    return false;
  })) << "the audit never asked for its page";
  disk_.fill();
  release.count_down();
  ASSERT_TRUE(eventually([this] { return context_->background().running() == 0; })) << "the audit did not end";
  // Nothing could record the run's end.
  ASSERT_TRUE(status_of(first).contains("Crawling")) << status_of(first).dump();

  disk_.free_space();
  const Json again = call("start_audit", audit);
  ASSERT_EQ(again.at("ok"), true) << again.dump();
  EXPECT_EQ(status_of(first), Json({{"Failed", {{"cause", "Audit was interrupted before completion."}}}}));
  const Json second = again.at("json");
  EXPECT_TRUE(eventually([&] { return status_of(second) == "Done"; })) << status_of(second).dump();
  EXPECT_EQ(integrity_check(context_->db()), "ok");
}

}  // namespace
}  // namespace zelqor::system_tests
