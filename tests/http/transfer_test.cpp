#include "http/transfer.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// response's head, whichever redirect status it has; a redirect it does not follow is the final
// response.
TEST(Transfer, TheHeadKeptIsThatOfTheFinalResponse) {
  ScriptedHttpServer server;
  ScriptedResponse target = ScriptedResponse::html("done");
  target.headers.emplace_back("X-Hop", "target");
  server.on("/target", target);
  const CurlEasy handle = easy_handle();
  for (const std::uint16_t redirect_status : {301, 302, 303, 307, 308}) {
    const std::string start = "/start-" + std::to_string(redirect_status);
    ScriptedResponse redirect = ScriptedResponse::redirect(redirect_status, "/target");
    redirect.headers.emplace_back("X-Hop", "redirect");
    server.on(start, redirect);
    for (const bool follow : {true, false}) {
      SCOPED_TRACE(testing::Message() << redirect_status << (follow ? " followed" : " not followed"));
      TransferSettings settings = settings_for(server.url(start));
      settings.follows_redirects = follow;
      Transfer transfer(handle.get(), std::move(settings));
      transfer.set(CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
      auto outcome = transfer.perform();
      ASSERT_TRUE(outcome.ok()) << outcome.error();
      EXPECT_EQ(outcome->status_code, follow ? 200 : redirect_status);
      EXPECT_EQ(outcome->headers.first("X-Hop"), std::optional<std::string_view>(follow ? "target" : "redirect"));
      EXPECT_EQ(outcome->body, follow ? "done" : "");
    }
  }
}

// Header fields of `bytes` bytes in all, as lines well under libcurl's limit on one line.
std::vector<std::pair<std::string, std::string>> filler_fields(std::size_t bytes) {
  constexpr std::size_t kLineBytes = 10 * 1024;
  std::vector<std::pair<std::string, std::string>> fields;
  for (std::size_t made = 0; made < bytes; made += kLineBytes) {
    fields.emplace_back("X-Filler-" + std::to_string(fields.size()), std::string(kLineBytes - 20, 'f'));
  }
  return fields;
}

// A whole head of filler fields, its blank line included.
std::string head_text(std::string_view status_line, std::size_t filler_bytes) {
  std::string head = std::string(status_line) + "\r\n";
  for (const auto& [name, value] : filler_fields(filler_bytes)) head += name + ": " + value + "\r\n";
  return head + "\r\n";
}

// The head cap bounds each response's head on its own: the heads of a followed redirect or of an
// interim (1xx) answer do not count towards the final head's, so two heads under the cap pass
// though together they are over it. One head over it still ends the transfer. (libcurl itself
// refuses more than 300 KiB of heads in one transfer, so the two heads stay under that.)
TEST(Transfer, TheHeadCapHoldsForEachHeadOnItsOwn) {
  constexpr std::size_t kKiB = 1024;
  static_assert(140 * kKiB < kMaxHeadBytes && 2 * 140 * kKiB > kMaxHeadBytes);
  ScriptedHttpServer server;
  ScriptedResponse redirect = ScriptedResponse::redirect(302, "/final");
  redirect.headers = filler_fields(140 * kKiB);
  redirect.headers.emplace_back("Location", "/final");
  server.on("/large-redirect", redirect);
  ScriptedResponse oversized = redirect;
  oversized.headers = filler_fields(270 * kKiB);
  oversized.headers.emplace_back("Location", "/final");
  server.on("/oversized-redirect", oversized);
  ScriptedResponse final_response = ScriptedResponse::html("ok");
  final_response.headers = filler_fields(140 * kKiB);
  final_response.headers.emplace_back("X-Hop", "final");
  server.on("/final", final_response);
  ScriptedResponse after_interim = final_response;
  after_interim.interim_heads = head_text("HTTP/1.1 103 Early Hints", 140 * kKiB);
  server.on("/after-interim", after_interim);
  struct Case {
    const char* name;
    std::string url;
    bool fits;
  };
  const Case cases[] = {
      {"a 140 KiB redirect head, then a 140 KiB final head", server.url("/large-redirect"), true},
      {"a 140 KiB interim head, then a 140 KiB final head", server.url("/after-interim"), true},
      {"a 270 KiB redirect head", server.url("/oversized-redirect"), false},
  };
  const CurlEasy handle = easy_handle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferSettings settings = settings_for(c.url);
    settings.follows_redirects = true;
    Transfer transfer(handle.get(), std::move(settings));
    transfer.set(CURLOPT_FOLLOWLOCATION, 1L);
    auto outcome = transfer.perform();
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    if (!c.fits) {
      EXPECT_EQ(outcome->stop, TransferStop::HeadTooLarge);
      continue;
    }
    EXPECT_EQ(outcome->stop, TransferStop::None);
    EXPECT_EQ(outcome->code, CURLE_OK) << outcome->error_text;
    EXPECT_EQ(outcome->status_code, 200);
    EXPECT_EQ(outcome->headers.first("X-Hop"), std::optional<std::string_view>("final"));
    EXPECT_EQ(outcome->body, "ok");
  }
}

}  // namespace
}  // namespace zelqor::http
