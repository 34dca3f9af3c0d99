/*
 * Tests how the application starts. application_data_dir chooses the data directory, and
 * parse_run_options reads the command line. setup_app creates the workspace and database, and
 * refuses a file in place of the directory, a foreign database file and a workspace another
 * context holds. The context thread has its own name and stack size. SetupTest gives each start a
 * fresh temporary data home, so the workspace is root/app.zelqor.desktop, and two setup_app calls
 * in one test contend for the same workspace.
 */
#include "app/setup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/data_paths.hpp"
#include "app/run.hpp"
#include "app/workspace_lock.hpp"
#include "db/workspace.hpp"
#include "support/temp_dir.hpp"

namespace zelqor::app {
namespace {

namespace fs = std::filesystem;

// Each test starts the application itself, raw, since some expect the start to fail.
class SetupTest : public ::testing::Test {
 protected:
  SetupInputs inputs() const {
    SetupInputs in;
    in.config = generate_context({});
    in.xdg_data_home = root_.path().c_str();
    // The resource directory points at a path that is never created.
    in.resource_dir = root_.path() / "no-resources";
    return in;
  }
  fs::path workspace() const { return root_.path() / "app.zelqor.desktop"; }

  const test_support::TempDir root_{"zelqor-setup"};
};

TEST(DataPaths, FollowTheBaseDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // XDG is used only when it is set, non-empty and absolute; otherwise the directory is
  // home/.local/share. A missing or relative home fails.
  const Case cases[] = {
      {"/data", "/home/u", "/data/app.zelqor.desktop"},
      {nullptr, "/home/u", "/home/u/.local/share/app.zelqor.desktop"},
      {"", "/home/u", "/home/u/.local/share/app.zelqor.desktop"},
      {"relative/dir", "/home/u", "/home/u/.local/share/app.zelqor.desktop"},
      {nullptr, nullptr, nullptr},
      {nullptr, "relative", nullptr},
  };
  for (const Case& c : cases) {
    const auto dir = application_data_dir(c.xdg, c.home);
    if (c.expected == nullptr) {
      EXPECT_FALSE(dir.ok());
    } else {
      ASSERT_TRUE(dir.ok());
      EXPECT_EQ(dir->string(), c.expected);
    }
  }
}

TEST_F(SetupTest, CreatesTheWorkspaceAndStartsSignedOut) {
  auto context = setup_app(inputs());
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_TRUE(fs::exists(workspace() / "zelq_audit.db"));
  EXPECT_EQ((*context)->auth().current_session(), std::nullopt);
  auto db = (*context)->db().lock();
  ASSERT_TRUE(db.ok());
  EXPECT_TRUE((*db)->execute("INSERT INTO targets (root_url) VALUES ('https://a.test/')").ok());
}

TEST_F(SetupTest, AFileWhereTheDataDirectoryShouldBeStopsSetUp) {
  { std::ofstream(workspace()) << "not a directory"; }
  const auto context = setup_app(inputs());
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.error(), "Not a directory (os error 20)");
}

TEST_F(SetupTest, AForeignDatabaseFileStopsSetUpAndIsLeftAlone) {
  fs::create_directories(workspace());
  { std::ofstream(workspace() / "zelq_audit.db") << "foreign bytes, not a database at all......"; }
  const auto context = setup_app(inputs());
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.error(), "file is not a database");
  // 42 is the length of the text written above, so setup neither rewrote nor replaced the file.
  EXPECT_EQ(fs::file_size(workspace() / "zelq_audit.db"), 42u);
}

TEST_F(SetupTest, ASecondProcessOnTheWorkspaceStopsAndMarksNothingFailed) {
  auto first = setup_app(inputs());
  ASSERT_TRUE(first.ok());
  {
    auto db = (*first)->db().lock();
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->execute("INSERT INTO targets (id, root_url) VALUES (1, 'https://a.test/')").ok());
    // The status crawling:1:5 marks a run still in progress when the second start is tried.
    ASSERT_TRUE((*db)->execute("INSERT INTO runs (target_id, mode, status) VALUES (1, '\"Full\"', 'crawling:1:5')").ok());
  }
  // A separate open of the lock file conflicts just as another process's would.
  const auto second = setup_app(inputs());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "another Zelqor process is already using the workspace in " + workspace().string());
  {
    auto db = (*first)->db().lock();
    auto status = (*db)->prepare("SELECT status FROM runs");
    ASSERT_TRUE(*status->step());
    // The refused second start left the first context's running run untouched.
    EXPECT_EQ(*status->read_text(0), "crawling:1:5");
  }
  // Once the first has ended, the next start takes over and recovers the interrupted run.
  first.value().reset();
  auto third = setup_app(inputs());
  ASSERT_TRUE(third.ok()) << third.error();
  auto db = (*third)->db().lock();
  auto status = (*db)->prepare("SELECT status FROM runs");
  ASSERT_TRUE(*status->step());
  EXPECT_EQ(*status->read_text(0), "failed:Audit was interrupted before completion.");
}

TEST(RunOptions, ServeAndPort) {
  struct Case {
    std::vector<const char*> arguments;
    int port;  // -1: rejected
    bool serve;
    bool help = false;
  };
  // An argument after --help, even an unknown one, is still accepted, while the single-dash -help
  // is refused. Ports must be digits only and within 0..65535.
  const Case cases[] = {
      {{}, 0, false},
      {{"--help"}, 0, false, true},
      {{"--serve", "--help", "--bogus"}, 0, true, true},
      {{"-help"}, -1, false},
      {{"--serve"}, 0, true},
      {{"--serve", "--port", "8123"}, 8123, true},
      {{"--port", "0"}, 0, false},
      {{"--port"}, -1, false},
      {{"--port", "65536"}, -1, false},
      {{"--port", "12ab"}, -1, false},
      {{"--window"}, -1, false},
  };
  for (const Case& c : cases) {
    const auto options = parse_run_options(c.arguments);
    EXPECT_EQ(options.ok() ? options->port : -1, c.port) << c.arguments.size();
    if (options.ok()) {
      EXPECT_EQ(options->serve, c.serve) << c.arguments.size();
      EXPECT_EQ(options->help, c.help) << c.arguments.size();
    }
  }
}

TEST(AppConfig, IsBuiltOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack_size = 0;
  char name[16] = {};
  // The body reads the stack size and name of the thread it actually runs on. A name buffer of 16
  // bytes holds zelqor context, 14 characters, with its terminating zero.
  ASSERT_TRUE(run_on_thread_with_stack(kContextStackBytes, [&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof(name));
  }));
  // Compared with at least, since the stack the system reports may be larger than the one
  // requested.
  EXPECT_GE(stack_size, kContextStackBytes);
  EXPECT_STREQ(name, "zelqor context");
  const AppConfig config = generate_context({});
  EXPECT_EQ(config.product_name, "zelqor");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.identifier, "app.zelqor.desktop");
}

}  // namespace
}  // namespace zelqor::app
