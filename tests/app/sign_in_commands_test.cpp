// Sign-in through the command table, as the page calls it: against the fake identity provider,
// with the in-memory keychain and a fake browser, each of which the test can hold back.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>

#include "app/test_app.hpp"
#include "support/blocking_credential_store.hpp"
#include "support/bounded_wait.hpp"
#include "support/fake_identity_provider.hpp"
#include "support/memory_credential_store.hpp"

namespace zelqor::app {
namespace {

using test_support::FakeAccount;

constexpr auto kReplyLimit = std::chrono::seconds(30);

class SignInCommands : public test_support::AppTest {
 protected:
  SetupInputs inputs() override {
    SetupInputs in = test_support::setup_inputs(data_home_.path());
    in.resource_dir = data_home_.path() / "resources";
    std::filesystem::create_directories(in.resource_dir);
    std::ofstream(in.resource_dir / "auth.json")
        << R"({"cognito_region":"eu-test-1","cognito_user_pool_id":")" << provider_.user_pool_id()
        << R"(","cognito_client_id":")" << provider_.client_id()
        << R"(","cognito_domain":"zelqor-test","api_base_url":"https://api.zelqor.test","redirect_uri":"http://127.0.0.1:)"
        << callback_port() << R"(/callback"})";
    in.endpoints.identity_provider = provider_.base_url();
    auth::SignInServices services;
    services.store = keychain_;
    services.open_browser = [this](const std::string& url) -> Status<std::string> {
      std::lock_guard lock(mutex_);
      if (hold_browser_) {
        held_url_ = url;
        return {};
      }
      return provider_.browser()(url);
    };
    services.unix_now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    services.steady_now = [] { return std::chrono::steady_clock::now(); };
    services.timing.poll_interval = std::chrono::milliseconds(10);
    services.timing.max_checks = 3000;  // 30 seconds: long enough for anything the test does meanwhile
    in.sign_in = std::move(services);
    return in;
  }

  static std::uint16_t callback_port() {
    static const std::uint16_t port = [] {
      auto listener = auth::CallbackListener::bind({"127.0.0.1", 0});
      return listener.ok() ? listener->port() : std::uint16_t{0};
    }();
    return port;
  }

  std::future<std::string> call_async(const std::string& command, const std::string& body = "{}") {
    auto reply = std::make_shared<std::promise<std::string>>();
    std::future<std::string> future = reply->get_future();
    dispatcher_.dispatch(command, bridge::CallBody::json(body),
                         [reply](bridge::Reply sent) { reply->set_value(bridge::envelope_text(sent)); });
    return future;
  }
  std::string call(const std::string& command, const std::string& body = "{}") {
    auto future = call_async(command, body);
    if (future.wait_for(kReplyLimit) != std::future_status::ready) return "<no reply>";
    return future.get();
  }
  std::string sign_in() {
    const std::string started = call("start_login");
    if (!started.starts_with(R"({"ok":true)")) return started;
    return call("complete_login");
  }
  // The run id of a start_audit reply, as the text of its JSON number; empty when it failed.
  static std::string run_id_of(const std::string& started) {
    constexpr std::string_view kPrefix = R"({"ok":true,"value":)";
    if (!started.starts_with(kPrefix)) return "";
    return started.substr(kPrefix.size(), started.size() - kPrefix.size() - 1);
  }

  test_support::FakeIdentityProvider provider_;
  std::shared_ptr<test_support::MemoryCredentialStore> store_ = std::make_shared<test_support::MemoryCredentialStore>();
  std::shared_ptr<test_support::BlockingCredentialStore> keychain_ =
      std::make_shared<test_support::BlockingCredentialStore>(store_);
  std::mutex mutex_;
  bool hold_browser_ = false;
  std::string held_url_;
};

TEST_F(SignInCommands, TheAccountPanelsRoundTrip) {
  EXPECT_EQ(call("get_auth_session"),
            R"({"ok":true,"value":{"authenticated":false,"configured":true,"email":null,"groups":[]}})");
  EXPECT_EQ(sign_in(),
            R"({"ok":true,"value":{"authenticated":true,"configured":true,"email":"ana@example.com","groups":["staff"]}})");
  EXPECT_EQ(call("complete_login"),
            R"({"ok":false,"error":{"message":"Login has not been started.","type":"Unauthorized"}})");
  EXPECT_EQ(call("logout"),
            R"({"ok":true,"value":{"authenticated":false,"configured":true,"email":null,"groups":[]}})");
  EXPECT_EQ(store_->secret(), std::nullopt);
}

// While complete_login waits for the browser, every command that reads the signed-in subject
// answers as it always does: a running crawl's progress, its report and the history never freeze
// behind a sign-in. The completion is still waiting after each reply, so no reply waited for it.
TEST_F(SignInCommands, EveryCommandThatReadsTheSessionAnswersWhileASignInWaits) {
  const std::string crawl = R"({"url":"http://127.0.0.1:9/","mode":{"SiteCrawl":{"max_pages":5}},"localApplicable":false})";
  const std::string started = call("start_audit", crawl);
  ASSERT_TRUE(started.starts_with(R"({"ok":true,"value":)")) << started;
  const std::string run_id = started.substr(std::string_view(R"({"ok":true,"value":)").size(),
                                            started.size() - std::string_view(R"({"ok":true,"value":)").size() - 1);
  const std::string run = R"({"runId":)" + run_id + "}";
  {
    std::lock_guard lock(mutex_);
    hold_browser_ = true;
  }
  ASSERT_TRUE(call("start_login").starts_with(R"({"ok":true,"value":"http://127.0.0.1:)"));
  std::future<std::string> completion = call_async("complete_login");

  const std::pair<std::string, std::string> commands[] = {
      {"start_audit", R"({"url":"http://127.0.0.2:9/","mode":{"SiteCrawl":{"max_pages":5}},"localApplicable":false})"},
      {"list_runs", R"({"targetId":null})"},
      {"get_run", run},
      {"get_run_pages", run},
      {"get_findings", run},
      {"get_page_findings", R"({"runId":)" + run_id + R"(,"pageId":1})"},
      {"get_run_comparison", run},
      {"get_run_evidence", run},
      {"get_auth_session", "{}"},
      {"list_sites", "{}"},
  };
  for (const auto& [command, body] : commands) {
    const std::string reply = call(command, body);
    EXPECT_TRUE(reply.starts_with(R"({"ok":true,)")) << command << ": " << reply;
    EXPECT_EQ(completion.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << command;
  }
  EXPECT_EQ(call("get_auth_session"),
            R"({"ok":true,"value":{"authenticated":false,"configured":true,"email":null,"groups":[]}})");

  // The browser comes back; the sign-in ends, and the session view shows it.
  std::string url;
  {
    std::lock_guard lock(mutex_);
    url = held_url_;
  }
  ASSERT_TRUE(provider_.browser()(url).ok());
  ASSERT_EQ(completion.wait_for(kReplyLimit), std::future_status::ready);
  EXPECT_TRUE(completion.get().starts_with(R"({"ok":true,"value":{"authenticated":true)"));
  EXPECT_TRUE(call("get_auth_session").starts_with(R"({"ok":true,"value":{"authenticated":true)"));
}

// A sign-out issued while the completion waits runs at once and wins: the completion installs
// nothing and the browser coming back later finds the port closed.
TEST_F(SignInCommands, ASignOutDuringTheWaitWins) {
  {
    std::lock_guard lock(mutex_);
    hold_browser_ = true;
  }
  ASSERT_TRUE(call("start_login").starts_with(R"({"ok":true)"));
  std::future<std::string> completion = call_async("complete_login");
  EXPECT_EQ(call("start_login"),
            R"({"ok":false,"error":{"message":"Sign-in is already in progress.","type":"Unauthorized"}})");
  EXPECT_EQ(call("logout"),
            R"({"ok":true,"value":{"authenticated":false,"configured":true,"email":null,"groups":[]}})");
  ASSERT_EQ(completion.wait_for(kReplyLimit), std::future_status::ready);
  EXPECT_EQ(completion.get(),
            R"({"ok":false,"error":{"message":"Login has not been started.","type":"Unauthorized"}})");

  std::string url;
  {
    std::lock_guard lock(mutex_);
    url = held_url_;
  }
  const auto callback_status = std::make_shared<int>(-1);
  ASSERT_TRUE(provider_.browser(callback_status)(url).ok());
  EXPECT_EQ(*callback_status, 0);  // the callback found nobody listening
  EXPECT_EQ(call("get_auth_session"),
            R"({"ok":true,"value":{"authenticated":false,"configured":true,"email":null,"groups":[]}})");
  EXPECT_EQ(store_->secret(), std::nullopt);
}

// A keychain call that waits for the user (a locked keyring asking to be unlocked) holds up no
// other command: while the save at the end of a sign-in, or the deletion of a sign-out, waits, the
// run commands answer and the session view shows the session as it was. Each row starts where the
// one before it left off.
TEST_F(SignInCommands, TheRunCommandsAnswerWhileTheKeychainWaits) {
  const std::string run_id = run_id_of(call(
      "start_audit", R"({"url":"http://127.0.0.1:9/","mode":{"SiteCrawl":{"max_pages":5}},"localApplicable":false})"));
  ASSERT_FALSE(run_id.empty());
  // The crawl (of a port nobody listens on) ends before the sign-in starts, so that its task does
  // not end together with the callback server's: under the sanitizers the allocator's first trim,
  // which every background task makes as it ends, is not safe to make from two threads at once.
  ASSERT_TRUE(test_support::eventually([&] {
    return call("get_run", R"({"runId":)" + run_id + "}").find(R"("status":{"Failed")") != std::string::npos;
  }));
  const std::string signed_out = R"({"authenticated":false,"configured":true,"email":null,"groups":[]})";
  const std::string signed_in = R"({"authenticated":true,"configured":true,"email":"ana@example.com","groups":["staff"]})";
  using Call = test_support::BlockingCredentialStore::Call;
  struct Case {
    const char* what;
    Call held_call;
    const char* command;
    std::string view_meanwhile;
    std::string reply;
  };
  const Case cases[] = {
      {"the save at the end of a sign-in", Call::Write, "complete_login", signed_out, signed_in},
      {"the deletion of a sign-out", Call::Remove, "logout", signed_in, signed_out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.held_call == Call::Write) {
      ASSERT_TRUE(call("start_login").starts_with(R"({"ok":true)"));
    }
    auto hold = keychain_->hold_next(c.held_call, test_support::BlockingCredentialStore::Held::BeforeTheChange);
    std::future<std::string> held = call_async(c.command);
    ASSERT_TRUE(hold.reached());

    const std::pair<std::string, std::string> reads[] = {{"list_runs", R"({"targetId":null})"},
                                                         {"get_run", R"({"runId":)" + run_id + "}"}};
    for (const auto& [command, body] : reads) {
      const std::string reply = call(command, body);
      EXPECT_TRUE(reply.starts_with(R"({"ok":true,)")) << command << ": " << reply;
    }
    EXPECT_EQ(call("get_auth_session"), R"({"ok":true,"value":)" + c.view_meanwhile + "}");
    EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // no reply waited for it

    hold.release();
    ASSERT_EQ(held.wait_for(kReplyLimit), std::future_status::ready);
    EXPECT_EQ(held.get(), R"({"ok":true,"value":)" + c.reply + "}");
    EXPECT_EQ(call("get_auth_session"), R"({"ok":true,"value":)" + c.reply + "}");
  }
  EXPECT_EQ(store_->secret(), std::nullopt);
}

TEST_F(SignInCommands, ShutdownDoesNotWaitForTheBrowser) {
  {
    std::lock_guard lock(mutex_);
    hold_browser_ = true;
  }
  ASSERT_TRUE(call("start_login").starts_with(R"({"ok":true)"));
  std::future<std::string> completion = call_async("complete_login");
  const auto before = std::chrono::steady_clock::now();
  context().runtime().shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  ASSERT_EQ(completion.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(completion.get(), R"({"ok":false,"error":{"message":"Login timed out.","type":"Unauthorized"}})");
}

TEST_F(SignInCommands, ASiteCrawlStartedWhileSignedInIsRefusedToAnotherAccount) {
  ASSERT_TRUE(sign_in().starts_with(R"({"ok":true)"));
  const std::string started =
      call("start_audit", R"({"url":"http://127.0.0.1:9/","mode":{"SiteCrawl":{"max_pages":5}},"localApplicable":false})");
  ASSERT_TRUE(started.starts_with(R"({"ok":true,"value":)")) << started;
  const std::string run_id = started.substr(std::string_view(R"({"ok":true,"value":)").size(),
                                            started.size() - std::string_view(R"({"ok":true,"value":)").size() - 1);
  const std::string get_run = R"({"runId":)" + run_id + "}";
  const std::string owner_reply = call("get_run", get_run);
  EXPECT_NE(owner_reply.find(R"("owner_sub":"user-1")"), std::string::npos) << owner_reply;

  const std::string refused = R"({"ok":false,"error":{"message":"This audit belongs to another signed-in account.","type":"Forbidden"}})";
  ASSERT_TRUE(call("logout").starts_with(R"({"ok":true)"));
  EXPECT_EQ(call("get_run", get_run), refused);  // nobody signed in

  provider_.set_account(FakeAccount{"user-2", "ben@example.com", {}});
  ASSERT_TRUE(sign_in().starts_with(R"({"ok":true,"value":{"authenticated":true,"configured":true,"email":"ben@example.com")"));
  EXPECT_EQ(call("get_run", get_run), refused);
  EXPECT_EQ(call("list_runs", R"({"targetId":null})"), R"({"ok":true,"value":[]})");

  provider_.set_account(FakeAccount{"user-1", std::nullopt, {}});
  ASSERT_TRUE(call("logout").starts_with(R"({"ok":true)"));
  ASSERT_TRUE(sign_in().starts_with(R"({"ok":true)"));
  const std::string owner_again = call("get_run", get_run);  // the owner, signed in afresh
  EXPECT_TRUE(owner_again.starts_with(R"({"ok":true)")) << owner_again;
  EXPECT_NE(owner_again.find(R"("owner_sub":"user-1")"), std::string::npos) << owner_again;
}

}  // namespace
}  // namespace zelqor::app
