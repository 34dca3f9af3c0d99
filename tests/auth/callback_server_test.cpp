/*
 * Tests the loopback OAuth callback server over real TCP. A fixture binds a listener on a
 * system-chosen port, starts the server task with a shared slot and the "/callback" path, and
 * sends raw HTTP bytes through the test client. Table-driven cases compare both the exact bytes
 * written back to the browser and the outcome stored in the slot. Other cases cover stray traffic,
 * head timeouts, the serving window, abort, the application's stop, and which addresses the
 * listener accepts.
 */
#include "auth/callback_server.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "callback_test_client.hpp"

namespace zelqor::auth {
namespace {

using testing::eventually;
using testing::send_request;

class CallbackServer : public ::testing::Test {
 protected:
  // Each test starts with a one-minute window; a test that needs a shorter window or head timeout
  // calls start_server again.
  void SetUp() override { start_server({std::chrono::minutes(1)}); }

  void start_server(CallbackServerLimits limits) {
    // Drops any earlier server before a new slot and listener are made, so the fixture holds only
    // the new server and a slot nothing has written to.
    server_.reset();
    slot_ = std::make_shared<CallbackSlot>();
    // Port 0 lets the system pick a free port; port_ records it so the client knows where to
    // connect.
    auto listener = CallbackListener::bind({"127.0.0.1", 0});
    ASSERT_TRUE(listener.ok()) << listener.error().display_text();
    port_ = listener->port();
    // The server writes its outcome into slot_, which the test shares; requests whose path is not
    // exactly "/callback" get a 404 and do not count.
    auto server = CallbackServerTask::start(tasks_, std::move(listener).value(), slot_, "/callback", limits);
    ASSERT_TRUE(server.ok());
    server_.emplace(std::move(server).value());
  }

  // The outcome once the server has ended.
  std::optional<CallbackOutcome> outcome() {
    // Waits within eventually's bound, so a server that never ends fails the test instead of
    // hanging it.
    EXPECT_TRUE(eventually([&] { return server_->ended(); }));
    return slot_->peek();
  }

  // Owns the server's background work; stop_and_join on it ends a server that is still waiting.
  BackgroundTasks tasks_;
  // Shared with the running server; start_server replaces it with a fresh slot.
  std::shared_ptr<CallbackSlot> slot_ = std::make_shared<CallbackSlot>();
  // Optional so start_server can replace the running server.
  std::optional<CallbackServerTask> server_;
  // The port the system chose at bind, read back from the listener.
  std::uint16_t port_ = 0;
};

std::string request_line(std::string_view target) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Content-Length is the body's byte count, and Connection: close matches a client that reads until
// the server closes.
std::string page(std::string_view status, std::string_view body) {
  return std::string(status) + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// The exact reply expected for every accepted callback.
const std::string kSignedIn =
    page("HTTP/1.1 200 OK", "<html><body><h1>Signed in</h1><p>You can return to Zelqor.</p></body></html>");

// The expected reply when the sign-in stops; `paragraph` is already in the HTML-escaped form the
// server must write.
std::string stopped(std::string_view paragraph) {
  return page("HTTP/1.1 400 Bad Request", "<html><body><h1>Sign-in stopped</h1><p>" + std::string(paragraph) +
                                              "</p><p>You can return to Zelqor.</p></body></html>");
}

// One row: `request` is the raw bytes sent, `reply` the exact bytes expected back (empty when the
// server closes without answering), `stored` what the slot holds afterwards.
struct CallbackCase {
  const char* what;
  std::string request;
  std::string reply;
  CallbackOutcome stored;
};

class CallbackRequests : public CallbackServer, public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(CallbackRequests, AnswerTheBrowserAndStoreTheOutcome) {
  const CallbackCase& c = GetParam();
  EXPECT_EQ(send_request(port_, c.request), c.reply);
  EXPECT_EQ(outcome(), c.stored);
}

// Among the rows: the first of two codes wins, an error wins over a code, and "+" and percent
// escapes are decoded, so "%3Cno%3E" is stored as "<no>" but written into the page as
// "&lt;no&gt;". A request without a code, or whose code lies past 8192 bytes, gets no reply yet
// still ends the sign-in with the missing-code message.
INSTANTIATE_TEST_SUITE_P(
    Table, CallbackRequests,
    ::testing::Values(
        CallbackCase{"code and state", request_line("/callback?code=abc&state=xyz"), kSignedIn,
                     CallbackParams{"abc", "xyz"}},
        CallbackCase{"pairs in another order", request_line("/callback?state=xyz&code=abc"), kSignedIn,
                     CallbackParams{"abc", "xyz"}},
        CallbackCase{"an empty code is a code", request_line("/callback?code=&state=s"), kSignedIn,
                     CallbackParams{"", "s"}},
        CallbackCase{"the first of two codes, no state", request_line("/callback?code=1&code=2"), kSignedIn,
                     CallbackParams{"1", std::nullopt}},
        CallbackCase{"a bare line feed after the request line", "GET /callback?code=c HTTP/1.1\n\n", kSignedIn,
                     CallbackParams{"c", std::nullopt}},
        CallbackCase{"the provider's error with a description",
                     request_line("/callback?error=access_denied&error_description=User+said+%3Cno%3E"),
                     stopped("User said &lt;no&gt;"), std::string("Unauthorized: User said <no>")},
        CallbackCase{"an error wins over a code", request_line("/callback?error=x&code=abc"), stopped("x"),
                     std::string("Unauthorized: x")},
        CallbackCase{"an error without description", request_line("/callback?error=access_denied"),
                     stopped("access_denied"), std::string("Unauthorized: access_denied")},
        CallbackCase{"an empty error", request_line("/callback?error="), stopped(""), std::string("Unauthorized: ")},
        CallbackCase{"escaping, ampersand first", request_line("/callback?error=a%26b%3Cc%22d'e%3E"),
                     stopped("a&amp;b&lt;c&quot;d&#39;e&gt;"), std::string("Unauthorized: a&b<c\"d'e>")},
        CallbackCase{"no code: no reply", request_line("/callback?state=xyz"), "",
                     std::string("Unauthorized: OAuth callback missing authorization code.")},
        CallbackCase{"a request cut at 8192 bytes", request_line("/callback?pad=" + std::string(9000, 'a') + "&code=late"),
                     "", std::string("Unauthorized: OAuth callback missing authorization code.")}),
    [](const ::testing::TestParamInfo<CallbackCase>& info) { return "Case" + std::to_string(info.index); });

// The reply to stray requests: an empty 404 that closes the connection.
const std::string kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Connections that stay open until the case's callback has been answered.
using OpenConnections = std::vector<UniqueFd>;

// What a browser or the system sends to the port besides the callback (a speculative preconnect,
// a port check, a stray request, a head in pieces), followed by the browser's real callback:
// none of it ends the sign-in, and the callback is answered and stored.
struct TrafficCase {
  const char* what;
  // Runs before the callback and returns the connections it wants held open while the callback is
  // sent.
  std::function<OpenConnections(std::uint16_t port)> before;
  std::vector<std::string> callback;  // sent piece by piece

  // Lets the test framework name a failing case by its description instead of printing a function
  // object.
  friend void PrintTo(const TrafficCase& c, std::ostream* out) { *out << c.what; }
};

// For cases that send nothing before the callback.
OpenConnections nothing_left_open(std::uint16_t) { return {}; }

// Opens `count` connections that never send anything; connect_loopback gives -1 for a refused
// connection, and that value is stored as it is.
OpenConnections silent_connections(std::uint16_t port, int count) {
  OpenConnections open;
  for (int i = 0; i < count; ++i) open.emplace_back(testing::connect_loopback(port));
  return open;
}

// The real callback, sent as a single piece after the stray traffic.
const std::vector<std::string> kCallback = {request_line("/callback?code=good&state=s")};

class OrdinaryTraffic : public CallbackServer, public ::testing::WithParamInterface<TrafficCase> {};

TEST_P(OrdinaryTraffic, LeavesTheSignInToTheCallback) {
  const TrafficCase& c = GetParam();
  // Kept until the end of the test, so the callback must be answered while these connections are
  // still open.
  const OpenConnections open = c.before(port_);
  EXPECT_EQ(testing::send_pieces(port_, c.callback), kSignedIn) << c.what;
  EXPECT_EQ(outcome(), CallbackOutcome(CallbackParams{"good", "s"})) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OrdinaryTraffic,
    ::testing::Values(
        TrafficCase{"a connect and close",
                    [](std::uint16_t port) {
                      ::close(testing::connect_loopback(port));
                      // A connect and close with no bytes must not end the sign-in.
                      return OpenConnections{};
                    },
                    kCallback},
        TrafficCase{"a connection that ends its sending side without a request",
                    [](std::uint16_t port) {
                      // With no pieces, send_pieces shuts its sending side at once; the server
                      // closes without a reply.
                      EXPECT_EQ(testing::send_pieces(port, {}), "");
                      return OpenConnections{};
                    },
                    kCallback},
        TrafficCase{"requests for other paths, or without a usable target",
                    [](std::uint16_t port) {
                      // A longer path, a head without a target, and a target that is not a usable
                      // path all get the 404.
                      for (const std::string& request :
                           {request_line("/favicon.ico"), request_line("/callback/extra?code=evil&state=s"),
                            std::string("GET\r\n\r\n"), request_line(":99999/callback?code=evil")}) {
                        EXPECT_EQ(send_request(port, request), kNotFound) << request;
                      }
                      return OpenConnections{};
                    },
                    kCallback},
        TrafficCase{"a head far over the size bound, for another path",
                    [](std::uint16_t port) {
                      (void)send_request(port, request_line("/other?pad=" + std::string(100'000, 'a')));
                      // The reply does not matter; the server only has to keep serving after the
                      // oversized head.
                      return OpenConnections{};
                    },
                    kCallback},
        TrafficCase{"a silent connection left open", [](std::uint16_t port) { return silent_connections(port, 1); },
                    kCallback},
        TrafficCase{"more silent connections than the server keeps",
                    [](std::uint16_t port) { return silent_connections(port, 40); }, kCallback},
        TrafficCase{"a callback head that stops before its end and stays open",
                    [](std::uint16_t port) {
                      // The head lacks its closing blank line, so its code=evil must never be
                      // taken as the callback.
                      OpenConnections open = silent_connections(port, 1);
                      const std::string part = "GET /callback?code=evil&state=s HTTP/1.1\r\nHost: 127.0.0.1\r\n";
                      ::send(open[0].get(), part.data(), part.size(), MSG_NOSIGNAL);
                      return open;
                    },
                    kCallback},
        TrafficCase{"the callback's head in three writes", nothing_left_open,
                    {"GET /callback?code=go", "od&state=s HTTP/1.1\r\nHost: 127.0.0.1\r\n", "\r\n"}}),
    [](const ::testing::TestParamInfo<TrafficCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(CallbackServer, AConnectionThatSendsNoWholeHeadInItsTimeIsDropped) {
  // The second limit bounds how long one connection may take to send a whole head, here 100 ms.
  start_server({std::chrono::minutes(1), std::chrono::milliseconds(100)});
  const OpenConnections open = silent_connections(port_, 2);
  const std::string part = "GET /callback?code=late HTTP/1.1\r\n";
  ::send(open[1].get(), part.data(), part.size(), MSG_NOSIGNAL);
  // Both the silent connection and the one with a partial head are closed without an answer.
  for (const UniqueFd& connection : open) EXPECT_EQ(testing::read_reply(connection.get()), "");  // closed, no reply
  // Dropping a slow connection neither ends the server nor stores an outcome.
  EXPECT_FALSE(server_->ended());
  EXPECT_EQ(slot_->peek(), std::nullopt);

  // A fresh connection after the drops is still served as the callback.
  EXPECT_EQ(send_request(port_, kCallback[0]), kSignedIn);
  EXPECT_EQ(outcome(), CallbackOutcome(CallbackParams{"good", "s"}));
}

TEST_F(CallbackServer, TheServerEndsWhenItsWindowHasPassed) {
  // A 200 ms window with no callback at all.
  start_server({std::chrono::milliseconds(200)});
  EXPECT_TRUE(eventually([&] { return server_->ended(); }));
  // The slot is closed with nothing in it, which the waiting sign-in can tell apart from a stored
  // outcome.
  EXPECT_TRUE(slot_->closed());
  EXPECT_EQ(slot_->peek(), std::nullopt);
  // nullopt means the connection was refused because the listener is gone.
  EXPECT_EQ(send_request(port_, kCallback[0]), std::nullopt);  // a browser coming back now finds nobody
}

TEST_F(CallbackServer, AfterTheCallbackThePortRefusesConnections) {
  EXPECT_EQ(send_request(port_, request_line("/callback?code=a")), kSignedIn);
  ASSERT_TRUE(outcome().has_value());
  // A second callback is refused, and the first outcome stays as it was stored.
  EXPECT_EQ(send_request(port_, request_line("/callback?code=b")), std::nullopt);
  EXPECT_EQ(slot_->peek(), CallbackOutcome(CallbackParams{"a", std::nullopt}));
}

TEST_F(CallbackServer, AnAbortStoresNothingAndFreesThePort) {
  // A connection that is open but silent must not keep the port bound after the abort.
  const int waiting = testing::connect_loopback(port_);  // a browser that connected and says nothing yet
  ASSERT_GE(waiting, 0);
  server_->abort();
  EXPECT_TRUE(server_->ended());
  EXPECT_TRUE(slot_->closed());
  EXPECT_EQ(slot_->peek(), std::nullopt);
  ::close(waiting);
  // Binding the same port again succeeds only if the aborted server closed its listener.
  EXPECT_TRUE(CallbackListener::bind({"127.0.0.1", port_}).ok());
}

TEST_F(CallbackServer, TheApplicationsStopEndsAWaitingServer) {
  // Stopping the application's background tasks ends the server with nothing stored.
  tasks_.stop_and_join();
  EXPECT_TRUE(server_->ended());
  EXPECT_EQ(slot_->peek(), std::nullopt);
}

TEST(CallbackListenerBind, RefusesAnythingButLoopbackAndReportsTheSystemsText) {
  auto taken = CallbackListener::bind({"127.0.0.1", 0});
  ASSERT_TRUE(taken.ok());
  // A second bind to a port in use fails, and the system's text and errno go into the error.
  const auto again = CallbackListener::bind({"127.0.0.1", taken->port()});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), AppError::io("unable to bind OAuth callback listener: Address already in use (os error 98)"));

  // A wildcard address or a host name that is not loopback is refused before any bind.
  EXPECT_EQ(CallbackListener::bind({"0.0.0.0", 0}).error(),
            AppError::io("unable to bind OAuth callback listener: 0.0.0.0 is not a loopback address"));
  EXPECT_EQ(CallbackListener::bind({"zelqor.test", 0}).error(),
            AppError::io("unable to bind OAuth callback listener: zelqor.test is not a loopback address"));

  for (const char* host : {"localhost", "127.0.0.2"}) {
    const auto bound = CallbackListener::bind({host, 0});
    EXPECT_TRUE(bound.ok()) << host << ": " << bound.error().display_text();
  }
}

TEST(CallbackListenerBind, OnlyLoopbackAddressesCount) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true}, {"127.255.3.4", true}, {"128.0.0.1", false}, {"10.0.0.1", false}, {"0.0.0.0", false},
      {"::1", true},       {"::", false},         {"::ffff:127.0.0.1", false}, {"fe80::1", false},
  };
  for (const auto& [text, loopback] : cases) {
    sockaddr_storage storage{};
    // A colon in the text marks an IPv6 address, which selects the sockaddr layout to fill.
    if (std::string_view(text).find(':') != std::string_view::npos) {
      auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
      ipv6->sin6_family = AF_INET6;
      ASSERT_EQ(inet_pton(AF_INET6, text, &ipv6->sin6_addr), 1) << text;
    } else {
      auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage);
      ipv4->sin_family = AF_INET;
      ASSERT_EQ(inet_pton(AF_INET, text, &ipv4->sin_addr), 1) << text;
    }
    // is_loopback_address reads the family field to decide which layout the storage holds.
    EXPECT_EQ(is_loopback_address(reinterpret_cast<const sockaddr*>(&storage)), loopback) << text;
  }
}

}  // namespace
}  // namespace zelqor::auth
