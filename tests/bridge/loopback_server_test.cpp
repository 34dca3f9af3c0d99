#include "bridge/loopback_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bridge/raw_connection.hpp"
#include "support/bounded_wait.hpp"

namespace zelqor::bridge {
namespace {

using namespace std::chrono_literals;
using test_support::RawConnection;
using test_support::status_of;

// A clock that moves only when the test moves it.
class ManualClock final : public ServerClock {
 public:
  [[nodiscard]] TimePoint now() const override { return start_ + std::chrono::nanoseconds(offset_.load()); }
  void advance(std::chrono::nanoseconds by) { offset_ += by.count(); }
  [[nodiscard]] std::chrono::nanoseconds elapsed() const { return std::chrono::nanoseconds(offset_.load()); }

 private:
  const TimePoint start_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> offset_{0};
};

// GET answers with `reply_bytes` bytes; POST echoes its body; a request to /refused is refused
// from its head.
class TestHandler : public HttpHandler {
 public:
  explicit TestHandler(std::size_t reply_bytes) : reply_bytes_(reply_bytes) {}

  std::optional<HttpResponse> check_head(const RequestHead& head) override {
    if (head.path() == "/refused") return refusal(403);
    return std::nullopt;
  }
  void handle(const RequestHead& head, std::string body, HttpResponder respond) override {
    if (head.method == "GET") {
      respond(HttpResponse{200, "application/octet-stream", std::string(reply_bytes_, 'r'), {}});
    } else {
      respond(HttpResponse{200, "text/plain", "echo:" + body, {}});
    }
  }
  HttpResponse refusal(int status) override { return HttpResponse{status, "text/plain", "refused", {}}; }

 private:
  std::size_t reply_bytes_;
};

class LoopbackServerTest : public ::testing::Test {
 protected:
  void start(std::size_t reply_bytes, LoopbackLimits limits, const ServerClock* clock = nullptr) {
    handler_ = std::make_unique<TestHandler>(reply_bytes);
    server_ = std::make_unique<LoopbackServer>(*handler_, limits, clock ? *clock : steady_server_clock());
    const auto port = server_->bind(0);
    ASSERT_TRUE(port.ok()) << port.error();
    port_ = *port;
    thread_ = std::thread([this] { server_->serve(); });
  }
  void TearDown() override {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string get(const std::string& path) const {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  }

  ManualClock clock_;
  std::unique_ptr<TestHandler> handler_;
  std::unique_ptr<LoopbackServer> server_;
  std::thread thread_;
  int port_ = 0;
};

// Reads until the server closes the connection, pausing `pause` after each piece of at most
// `piece` bytes; gives up (and returns what it has) after `limit`.
std::string read_paced(RawConnection& connection, std::size_t piece, std::chrono::milliseconds pause,
                       std::chrono::milliseconds limit) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto some = connection.read_some(100ms, piece);
    if (!some) continue;
    if (some->empty()) break;
    received += *some;
    std::this_thread::sleep_for(pause);
  }
  return received;
}

std::size_t body_size(const std::string& response) {
  const std::size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? 0 : response.size() - end - 4;
}

// Answers far larger than the kernel buffers of both ends (a few MB), so most of each waits for
// its reader. Time runs on a manual clock that only the test moves, so a busy machine that leaves
// a thread unscheduled for a while changes nothing.
constexpr std::size_t kLargeReply = 16 * 1024 * 1024;
constexpr std::chrono::milliseconds kWriteTimeout{1000};

TEST_F(LoopbackServerTest, AReaderThatKeepsReadingGetsALargeAnswerWholeHoweverLongItTakes) {
  LoopbackLimits limits;
  limits.write_timeout = kWriteTimeout;
  ASSERT_NO_FATAL_FAILURE(start(kLargeReply, limits, &clock_));

  // After each piece it reads, the reader lets an eighth of the time-out pass: the answer takes
  // half a minute of the server's time, and within any one time-out the reader takes far more
  // than its kernel buffers hold, so the kernel must have handed over more of the answer.
  constexpr std::size_t kPiece = 64 * 1024;
  RawConnection slow(port_, static_cast<int>(kPiece));
  ASSERT_TRUE(slow.send(get("/big")));
  std::string whole;
  std::size_t since_tick = 0;
  for (;;) {
    const auto some = slow.read_some(test_support::kStuckAfter, kPiece);
    ASSERT_TRUE(some.has_value()) << "nothing came for " << test_support::kStuckAfter.count() << " s after "
                                  << whole.size() << " bytes";
    if (some->empty()) break;
    whole += *some;
    since_tick += some->size();
    if (since_tick >= kPiece) {
      since_tick = 0;
      clock_.advance(kWriteTimeout / 8);
      server_->wake();
    }
  }
  EXPECT_GT(clock_.elapsed(), kWriteTimeout * 20);
  EXPECT_EQ(status_of(whole), 200);
  EXPECT_EQ(body_size(whole), kLargeReply);
}

TEST_F(LoopbackServerTest, AReaderThatStopsReadingForTheWriteTimeOutLosesItsAnswer) {
  LoopbackLimits limits;
  limits.write_timeout = kWriteTimeout;
  ASSERT_NO_FATAL_FAILURE(start(kLargeReply, limits, &clock_));

  RawConnection stalled(port_, 64 * 1024);
  ASSERT_TRUE(stalled.send(get("/big")));
  // The stall counts once the answer has begun to come.
  const auto first = stalled.read_some(test_support::kStuckAfter, 1);
  ASSERT_TRUE(first && !first->empty());
  EXPECT_TRUE(test_support::eventually([&] {
    clock_.advance(kWriteTimeout);
    server_->wake();
    return server_->open_connections() == 0;
  })) << "the server kept a connection whose client read nothing";
  const std::string cut = *first + read_paced(stalled, 1024 * 1024, 0ms, test_support::kStuckAfter);
  EXPECT_EQ(status_of(cut), 200);
  EXPECT_LT(body_size(cut), kLargeReply);
}

TEST_F(LoopbackServerTest, AClientThatExpectsContinueIsToldToSendItsBody) {
  ASSERT_NO_FATAL_FAILURE(start(0, LoopbackLimits{}));
  const struct {
    const char* what;
    std::string head;
    std::string body;
    int first_status;  // what comes before the body is sent; 0: nothing
  } cases[] = {
      {"length", "POST /call HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n", "abcd", 100},
      {"chunked", "POST /call HTTP/1.1\r\nHost: h\r\nExpect: 100-Continue\r\nTransfer-Encoding: chunked\r\n\r\n",
       "4\r\nabcd\r\n0\r\n\r\n", 100},
      // An HTTP/1.0 client knows no interim answers: it sends its body after a pause of its own.
      {"HTTP/1.0", "POST /call HTTP/1.0\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n", "abcd", 0},
  };
  for (const auto& c : cases) {
    RawConnection connection(port_);
    ASSERT_TRUE(connection.send(c.head)) << c.what;
    const auto first = connection.read_response(c.first_status == 0 ? 200ms : 2s);
    EXPECT_EQ(status_of(first), c.first_status) << c.what;
    if (first) {
      EXPECT_EQ(*first, "HTTP/1.1 100 Continue\r\n\r\n") << c.what;
    }
    ASSERT_TRUE(connection.send(c.body)) << c.what;
    const auto final_response = connection.read_response(2s);
    EXPECT_EQ(status_of(final_response), 200) << c.what;
    EXPECT_TRUE(final_response && final_response->ends_with("echo:abcd")) << c.what;
  }

  // A head that is refused gets its final answer at once, and no invitation to send the body.
  RawConnection refused(port_);
  ASSERT_TRUE(refused.send("POST /refused HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
  EXPECT_EQ(status_of(refused.read_response(2s)), 403);
}

}  // namespace
}  // namespace zelqor::bridge
