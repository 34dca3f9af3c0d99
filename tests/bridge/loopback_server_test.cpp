#include "bridge/loopback_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "bridge/manual_clock.hpp"
#include "bridge/raw_connection.hpp"
#include "support/bounded_wait.hpp"

namespace zelqor::bridge {
namespace {

using namespace std::chrono_literals;
// How long a test waits for an answer before it counts as never coming: a deadline for a hang.
constexpr auto kAnswerLimit = test_support::kStuckAfter;
using test_support::ManualClock;
using test_support::RawConnection;
using test_support::status_of;

// GET answers with `reply_bytes` bytes (GET /small with five, GET /held once released); POST
// echoes its body; a request to /refused is refused from its head.
class TestHandler : public HttpHandler {
 public:
  explicit TestHandler(std::size_t reply_bytes) : reply_bytes_(reply_bytes) {}

  std::latch held{1};      // opens when a GET /held has reached its handler
  std::latch release{1};   // lets GET /held answer

  std::optional<HttpResponse> check_head(const RequestHead& head) override {
    if (head.path() == "/refused") return refusal(403);
    return std::nullopt;
  }
  void handle(const RequestHead& head, std::string body, HttpResponder respond) override {
    if (head.path() == "/held") {
      held.count_down();
      test_support::opens_within(release);
    }
    if (head.method == "GET") {
      const std::size_t size = head.path() == "/small" ? 5 : reply_bytes_;
      respond(HttpResponse{200, "application/octet-stream", std::string(size, 'r'), {}});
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
    stop_serving();
    handler_ = std::make_unique<TestHandler>(reply_bytes);
    server_ = std::make_unique<LoopbackServer>(*handler_, limits, clock ? *clock : steady_server_clock());
    const auto port = server_->bind(0);
    ASSERT_TRUE(port.ok()) << port.error();
    port_ = *port;
    thread_ = std::thread([this] { server_->serve(); });
  }
  void TearDown() override { stop_serving(); }
  void stop_serving() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
  }
  std::string get(const std::string& path) const {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  }
  std::string get_kept_alive(const std::string& path) const {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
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
    const auto first = connection.read_response(c.first_status == 0 ? 200ms : kAnswerLimit);
    EXPECT_EQ(status_of(first), c.first_status) << c.what;
    if (first) {
      EXPECT_EQ(*first, "HTTP/1.1 100 Continue\r\n\r\n") << c.what;
    }
    ASSERT_TRUE(connection.send(c.body)) << c.what;
    const auto final_response = connection.read_response(kAnswerLimit);
    EXPECT_EQ(status_of(final_response), 200) << c.what;
    EXPECT_TRUE(final_response && final_response->ends_with("echo:abcd")) << c.what;
  }

  // A head that is refused gets its final answer at once, and no invitation to send the body.
  RawConnection refused(port_);
  ASSERT_TRUE(refused.send("POST /refused HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
  EXPECT_EQ(status_of(refused.read_response(kAnswerLimit)), 403);
}

// A client that asks for many large answers at once with a small receive buffer and reads none of
// them: its connection holds a slot with an answer stuck in writing. Returns once the server has
// begun to answer it.
std::unique_ptr<RawConnection> non_reader(int port, const std::string& request) {
  auto client = std::make_unique<RawConnection>(port, 4096);
  std::string pipelined;
  for (int i = 0; i < 20; ++i) pipelined += request;
  EXPECT_TRUE(client->send(pipelined));
  EXPECT_TRUE(client->readable_within(kAnswerLimit)) << "the server never began to answer";
  return client;
}

// The server is full of clients that do not read their answers when a connection of the page
// needs its slot, and more such clients keep arriving: each takes the slot of one that has not
// read for longer, never the page's. Time moves only when the test moves it, a second between
// arrivals, so the order is the server's choice and not the machine's.
TEST_F(LoopbackServerTest, ClientsThatDoNotReadLoseTheirSlotsBeforeThePageDoes) {
  constexpr std::size_t kSlots = 4;
  constexpr std::size_t kReaderBuffer = 16 * 1024;
  // More than a reader takes here and the kernel buffers hold: its answer is still being written.
  constexpr std::size_t kReply = 8 * 1024 * 1024;
  enum class Page { Fresh, KeptAlive, Reader };
  const struct {
    const char* what;
    Page page;
  } cases[] = {
      // Connected after the others stopped reading, and has not sent its request yet.
      {"a connection that has just arrived", Page::Fresh},
      // Between two calls, idle for less time than the others have not read.
      {"a kept-alive connection between calls", Page::KeptAlive},
      // There before all of them, taking a large answer piece by piece.
      {"a reader taking a large answer", Page::Reader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackLimits limits;
    limits.max_connections = kSlots;
    ASSERT_NO_FATAL_FAILURE(start(kReply, limits, &clock_));
    std::string taken;
    // Each time, the reader takes four times what its own buffer holds, so the kernel has sent it
    // more of the answer since the clock last moved; yet too little beside the server's send
    // buffer for the server to be woken to write more: only asking the kernel shows it.
    const auto read_on = [&](RawConnection& reader) {
      for (std::size_t got = 0; got < 4 * kReaderBuffer;) {
        const auto some = reader.read_some(kAnswerLimit, kReaderBuffer);
        ASSERT_TRUE(some && !some->empty());
        got += some->size();
        taken += *some;
      }
    };

    std::unique_ptr<RawConnection> page;
    if (c.page == Page::Reader) {
      page = std::make_unique<RawConnection>(port_, static_cast<int>(kReaderBuffer));
      ASSERT_TRUE(page->send(get("/big")));
      ASSERT_NO_FATAL_FAILURE(read_on(*page));
      clock_.advance(1s);
    }
    std::vector<std::unique_ptr<RawConnection>> hostile;
    while (hostile.size() < kSlots - 1) {
      hostile.push_back(non_reader(port_, get_kept_alive("/big")));
    }
    clock_.advance(1s);
    if (c.page == Page::Fresh) {
      page = std::make_unique<RawConnection>(port_);
      // Taken in before the clock moves on.
      ASSERT_TRUE(test_support::eventually([&] { return server_->open_connections() == kSlots; }));
    }
    if (c.page == Page::KeptAlive) {
      page = std::make_unique<RawConnection>(port_);
      ASSERT_TRUE(page->send(get_kept_alive("/small")));
      ASSERT_EQ(status_of(page->read_response(kAnswerLimit)), 200);
    }
    // As many newcomers as there are clients to make room: each is answered, so it has a slot.
    const std::size_t holders = hostile.size();
    for (std::size_t i = 0; i < holders; ++i) {
      clock_.advance(1s);
      if (c.page == Page::Reader) {
        ASSERT_NO_FATAL_FAILURE(read_on(*page));
      }
      hostile.push_back(non_reader(port_, get_kept_alive("/big")));
    }

    // The clients that held the slots learn at once that their answers were given up on.
    for (std::size_t i = 0; i < holders; ++i) EXPECT_TRUE(hostile[i]->closed_within(kAnswerLimit)) << i;
    if (c.page == Page::Reader) {
      taken += read_paced(*page, 1024 * 1024, 0ms, kAnswerLimit);
      EXPECT_EQ(status_of(taken), 200);
      EXPECT_EQ(body_size(taken), kReply);
    } else {
      ASSERT_TRUE(page->send(get("/small")));
      EXPECT_EQ(status_of(page->read_response(kAnswerLimit)), 200);
    }
  }
}

// Two connections come at once while every slot is busy with a request being handled: the
// first is read before the second can take its slot, so its request, already sent, is answered.
TEST_F(LoopbackServerTest, ANewConnectionIsReadBeforeAnotherNewOneCanTakeItsSlot) {
  LoopbackLimits limits;
  limits.max_connections = 1;
  ASSERT_NO_FATAL_FAILURE(start(0, limits));
  RawConnection busy(port_);
  ASSERT_TRUE(busy.send(get("/held")));
  ASSERT_TRUE(test_support::opens_within(handler_->held));
  // No slot can be made while the only one is being handled: both wait to be accepted together.
  RawConnection first(port_);
  ASSERT_TRUE(first.send(get("/small")));
  RawConnection second(port_);
  ASSERT_TRUE(second.send(get("/small")));
  handler_->release.count_down();
  EXPECT_EQ(status_of(busy.read_response(kAnswerLimit)), 200);
  EXPECT_EQ(status_of(first.read_response(kAnswerLimit)), 200);
  EXPECT_EQ(status_of(second.read_response(kAnswerLimit)), 200);
}

}  // namespace
}  // namespace zelqor::bridge
