#include "http/transfer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/scripted_http_server.hpp"

namespace zelqor::http {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;

CurlEasy easy_handle() {
  auto made = make_easy_handle();
  EXPECT_TRUE(made.ok());
  return std::move(made).value();
}

TransferSettings settings_for(std::string url) {
  TransferSettings settings;
  settings.url = std::move(url);
  settings.timeout = std::chrono::seconds(30);
  settings.max_body_bytes = 1024;
  return settings;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// What a caller's hook throws inside a libcurl callback ends the transfer as a failure that says
// so; it never unwinds through libcurl's C frames.
TEST(Transfer, AnExceptionInACallbackEndsTheTransferAsAFailure) {
  ScriptedHttpServer server;
  server.on("/", ScriptedResponse::html("<p>hi</p>"));
  const CurlEasy handle = easy_handle();
  TransferSettings settings = settings_for(server.url("/"));
  settings.plan_body = [](std::uint16_t, const ResponseHeaders&) -> BodyPlan {
    throw std::runtime_error("hook failed");
  };
  Transfer transfer(handle.get(), std::move(settings));
  auto outcome = transfer.perform();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->stop, TransferStop::Failed);
  EXPECT_EQ(outcome->failure, "hook failed");
  EXPECT_NE(outcome->code, CURLE_OK);
}

// A handle outlives its transfers (clients reuse it for their connections): once a transfer has
// ended, none of its buffers, lists or callback data may be reachable through the handle. Under
// AddressSanitizer, a second use of the handle that reached them would be a use after free.
TEST(Transfer, NothingOfATransferStaysAttachedToItsHandle) {
  ScriptedHttpServer server;
  server.on("/first", ScriptedResponse::html("first"));
  server.on("/second", ScriptedResponse::html("second"));
  const CurlEasy handle = easy_handle();
  {
    Transfer transfer(handle.get(), settings_for(server.url("/first")));
    transfer.set_list(CURLOPT_HTTPHEADER, {"X-First: 1"});
    auto outcome = transfer.perform();
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->body, "first");
  }
  // Only the address and a sink: everything else is what the handle still holds.
  const std::string second = server.url("/second");
  curl_easy_setopt(handle.get(), CURLOPT_URL, second.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &discard);
  EXPECT_EQ(curl_easy_perform(handle.get()), CURLE_OK);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("X-First"), std::nullopt);
}

// Only the final response's head is kept: a redirect libcurl follows gives way to the next
// response's head; a redirect it does not follow is the final response.
TEST(Transfer, TheHeadKeptIsThatOfTheFinalResponse) {
  ScriptedHttpServer server;
  ScriptedResponse redirect = ScriptedResponse::redirect(302, "/target");
  redirect.headers.emplace_back("X-Hop", "redirect");
  server.on("/start", redirect);
  ScriptedResponse target = ScriptedResponse::html("done");
  target.headers.emplace_back("X-Hop", "target");
  server.on("/target", target);
  const CurlEasy handle = easy_handle();
  struct Case {
    bool follow;
    std::uint16_t status;
    const char* hop;
  };
  for (const Case& c : {Case{true, 200, "target"}, Case{false, 302, "redirect"}}) {
    TransferSettings settings = settings_for(server.url("/start"));
    settings.follows_redirects = c.follow;
    Transfer transfer(handle.get(), std::move(settings));
    transfer.set(CURLOPT_FOLLOWLOCATION, c.follow ? 1L : 0L);
    auto outcome = transfer.perform();
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->status_code, c.status) << c.follow;
    EXPECT_EQ(outcome->headers.first("X-Hop"), std::optional<std::string_view>(c.hop)) << c.follow;
  }
}

}  // namespace
}  // namespace zelqor::http
