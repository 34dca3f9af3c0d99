#include "bridge/page_server.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <latch>
#include <mutex>
#include <thread>

namespace zelqor::bridge {
namespace {

std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

constexpr std::string_view kIndex = "<!doctype html><title>zelqor</title>";
constexpr std::string_view kScript = "console.log('page')";

class PageServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    index_ = brotli(kIndex);
    script_ = brotli(kScript);
    assets_ = {EmbeddedAsset{"/index.html", index_.data(), index_.size(), kIndex.size()},
               EmbeddedAsset{"/assets/index-abc.js", script_.data(), script_.size(), kScript.size()}};
    registry_.add("echo", RunsOn::Task, [](const CallArgs& args) -> CommandOutcome {
      return Json(ZQ_TRY(args.required_text("text")));
    });
    registry_.add("wait", RunsOn::Task, [this](const CallArgs&) -> CommandOutcome {
      waiting_.count_down();
      release_.wait();
      return Json("released");
    });
    registry_.add("fails", RunsOn::CallingThread,
                  [](const CallArgs&) -> CommandOutcome { return fail(CommandFailure(AppError::audit_not_found())); });
    server_ = std::make_unique<PageServer>(dispatcher_, AssetTable(assets_),
                                           PageServerOptions{0, "secret-token", 1024, std::chrono::seconds(1)});
    const auto port = server_->bind();
    ASSERT_TRUE(port.ok());
    port_ = *port;
    thread_ = std::thread([this] { server_->serve(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  }
  void TearDown() override {
    client_.reset();
    server_->stop();
    thread_.join();
    for (std::thread& task : tasks_) task.join();
  }

  httplib::Headers call_headers() const {
    return {{"X-Zelqor-Token", "secret-token"}, {"Origin", "http://127.0.0.1:" + std::to_string(port_)}};
  }
  httplib::Result call(const std::string& command, const std::string& body, httplib::Headers headers,
                       const char* type = "application/json") {
    return client_->Post(("/ipc/" + command).c_str(), headers, body, type);
  }

  std::vector<std::uint8_t> index_, script_;
  std::vector<EmbeddedAsset> assets_;
  CommandRegistry registry_;
  std::vector<std::thread> tasks_;
  std::mutex tasks_mutex_;
  Dispatcher dispatcher_{registry_, [this](std::function<void()> job) {
                           std::lock_guard lock(tasks_mutex_);
                           tasks_.emplace_back(std::move(job));
                         }};
  std::latch waiting_{1};
  std::latch release_{1};
  std::unique_ptr<PageServer> server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
};

TEST_F(PageServerTest, ServesTheEmbeddedFilesByExactPath) {
  struct Case {
    const char* path;
    int status;
    std::string_view body;
    const char* type;
  };
  const Case cases[] = {
      {"/", 200, kIndex, "text/html"},
      {"/index.html", 200, kIndex, "text/html"},
      {"/assets/index-abc.js", 200, kScript, "text/javascript"},
      {"/assets/index-ABC.js", 404, "Not found", "text/plain"},
      {"/index.html/", 404, "Not found", "text/plain"},
      {"/../index.html", 404, "Not found", "text/plain"},
  };
  for (const Case& c : cases) {
    const auto response = client_->Get(c.path);
    ASSERT_TRUE(response) << c.path;
    EXPECT_EQ(response->status, c.status) << c.path;
    EXPECT_EQ(response->body, c.body) << c.path;
    EXPECT_EQ(response->get_header_value("Content-Type"), c.type) << c.path;
  }
  EXPECT_EQ(server_->page_address(), "http://127.0.0.1:" + std::to_string(port_) + "/#token=secret-token");
}

TEST_F(PageServerTest, AnswersCallsInTheirEnvelopes) {
  struct Case {
    std::string command;
    std::string body;
    std::string envelope;
  };
  const Case cases[] = {
      {"echo", R"({"text":"hi"})", R"({"ok":true,"value":"hi"})"},
      {"echo", R"({})",
       R"({"ok":false,"error":"invalid args `text` for command `echo`: command echo missing required key text"})"},
      {"fails", "{}", R"({"ok":false,"error":{"type":"AuditNotFound"}})"},
      {"Echo", "{}", R"({"ok":false,"error":"Command Echo not found"})"},
      {"plugin%3Ashell%7Copen", "{}", R"({"ok":false,"error":"Command plugin:shell|open not found"})"},
  };
  for (const Case& c : cases) {
    const auto response = call(c.command, c.body, call_headers());
    ASSERT_TRUE(response) << c.command;
    EXPECT_EQ(response->status, 200) << c.command;
    EXPECT_EQ(response->body, c.envelope) << c.command;
  }
}

TEST_F(PageServerTest, RefusesCallsThatDoNotComeFromItsPage) {
  const std::string own_origin = "http://127.0.0.1:" + std::to_string(port_);
  struct Case {
    const char* what;
    httplib::Headers headers;
    std::string body;
    const char* type;
    int status;
  };
  const Case cases[] = {
      {"no token", {{"Origin", own_origin}}, "{}", "application/json", 403},
      {"wrong token", {{"X-Zelqor-Token", "secret-tokeN"}}, "{}", "application/json", 403},
      {"token prefix", {{"X-Zelqor-Token", "secret"}}, "{}", "application/json", 403},
      {"foreign origin", {{"X-Zelqor-Token", "secret-token"}, {"Origin", "http://evil.test"}}, "{}", "application/json",
       403},
      {"foreign host", {{"X-Zelqor-Token", "secret-token"}, {"Host", "evil.test:" + std::to_string(port_)}}, "{}",
       "application/json", 403},
      {"text body", {{"X-Zelqor-Token", "secret-token"}}, "{}", "text/plain", 403},
      {"broken json", {{"X-Zelqor-Token", "secret-token"}}, "{\"text\":", "application/json", 403},
      {"huge body", {{"X-Zelqor-Token", "secret-token"}}, std::string(4096, ' '), "application/json", 413},
      {"no origin is fine", {{"X-Zelqor-Token", "secret-token"}}, R"({"text":"ok"})", "application/json; charset=utf-8",
       200},
  };
  for (const Case& c : cases) {
    const auto response = call("echo", c.body, c.headers, c.type);
    ASSERT_TRUE(response) << c.what;
    EXPECT_EQ(response->status, c.status) << c.what;
    if (c.status != 200) {
      EXPECT_TRUE(response->body.starts_with(R"({"ok":false,"error":")")) << c.what << ": " << response->body;
    }
  }
  httplib::Request options;
  options.method = "OPTIONS";
  options.path = "/ipc/echo";
  const auto preflight = client_->send(options);
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 403);
  const auto page_on_foreign_host = client_->Get("/", {{"Host", "rebound.test"}});
  ASSERT_TRUE(page_on_foreign_host);
  EXPECT_EQ(page_on_foreign_host->status, 403);
}

TEST_F(PageServerTest, AWaitingCallDoesNotHoldUpTheOthers) {
  std::thread waiting_call([this] {
    httplib::Client other("127.0.0.1", port_);
    const auto response = other.Post("/ipc/wait", call_headers(), "{}", "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, R"({"ok":true,"value":"released"})");
  });
  waiting_.wait();
  const auto response = call("echo", R"({"text":"meanwhile"})", call_headers());
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, R"({"ok":true,"value":"meanwhile"})");
  release_.count_down();
  waiting_call.join();
}

TEST(PageToken, IsLongRandomAndHex) {
  const auto first = make_page_token();
  const auto second = make_page_token();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first->size(), 64u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace zelqor::bridge
