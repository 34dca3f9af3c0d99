/*
 * Tests a page server that serves embedded, brotli-compressed files and answers POST
 * /ipc/<command> calls through a dispatcher, driving it over real loopback sockets with an httplib
 * client or raw connections. The fixture compresses the assets, registers three commands and
 * starts a server on a kernel-chosen port with serve() on a thread of its own; a test may call
 * start() again to replace it with other options or with the manual clock. Each test checks only
 * what a client sees: status codes, JSON envelopes, which connections close and when time-outs
 * fall due as the test moves the clock. Commands that run as tasks get a thread each, and TearDown
 * joins those threads after the server is stopped.
 */
#include "bridge/page_server.hpp"

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include "bridge/hostile_clients.hpp"
#include "bridge/manual_clock.hpp"
#include "bridge/raw_connection.hpp"
#include "support/bounded_wait.hpp"

namespace zelqor::bridge {
namespace {

using namespace std::chrono_literals;
// How long a test waits for an answer before it counts as never coming: a deadline for a hang.
constexpr auto kAnswerLimit = test_support::kStuckAfter;
using test_support::HostileClients;
using test_support::RawConnection;
using test_support::status_of;

// Compresses at default quality into a buffer sized by the encoder's worst-case bound plus slack,
// then shrinks it to the bytes actually written; a failed compression is a test failure, though
// the buffer is still returned.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // In and out: the encoder reads this as the room it has and overwrites it with the encoded
  // length.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// The plain texts whose compressed forms are embedded; the bodies the tests read back are compared
// with these.
constexpr std::string_view kIndex = "<!doctype html><title>zelqor</title>";
constexpr std::string_view kScript = "console.log('page')";
// A script that, asked for twenty times at once, is far more than the kernel buffers of a client
// and of the server hold: a client that does not read holds its answers in the server's writes.
const std::string kLargeScript = [] {
  // One line is 36 bytes, so the loop stops at 7282 lines, 262152 bytes, the first size at or over
  // 256 KiB; twenty copies come to about 5 MB.
  std::string script;
  while (script.size() < 256 * 1024) script += "console.log('a large page script');\n";
  return script;
}();

class PageServerTest : public ::testing::Test {
 protected:
  // Each EmbeddedAsset points into index_, script_ or large_script_ through data(), with the
  // compressed size and then the plain size, so those vectors must not change while a server built
  // on them runs.
  void SetUp() override {
    index_ = brotli(kIndex);
    script_ = brotli(kScript);
    large_script_ = brotli(kLargeScript);
    assets_ = {EmbeddedAsset{"/index.html", index_.data(), index_.size(), kIndex.size()},
               EmbeddedAsset{"/assets/index-abc.js", script_.data(), script_.size(), kScript.size()},
               EmbeddedAsset{"/assets/large.js", large_script_.data(), large_script_.size(), kLargeScript.size()}};
    // The echo envelope for a missing key (in AnswersCallsInTheirEnvelopes) shows how a failed
    // required_text ends the call.
    registry_.add("echo", RunsOn::Task, [](const CallArgs& args) -> CommandOutcome {
      return Json(ZQ_TRY(args.required_text("text")));
    });
    // Blocks its task thread until the test opens release_, after signalling through waiting_ that
    // the call has reached its command.
    registry_.add("wait", RunsOn::Task, [this](const CallArgs&) -> CommandOutcome {
      waiting_.count_down();
      test_support::opens_within(release_);
      return Json("released");
    });
    // Runs on the calling thread and fails with an AppError, whose envelope carries an error
    // object rather than a message string.
    registry_.add("fails", RunsOn::CallingThread,
                  [](const CallArgs&) -> CommandOutcome { return fail(CommandFailure(AppError::audit_not_found())); });
    // Port 0 lets the kernel pick a free port, which bind() returns; 1024 is the body cap against
    // which the 413 cases below are measured.
    ASSERT_NO_FATAL_FAILURE(start(PageServerOptions{0, "secret-token", 1024, std::chrono::seconds(1)}));
  }
  // The server is stopped first, so no more task jobs are posted while their threads are joined; a
  // thread still in the wait command would block this join until release_ opens.
  void TearDown() override {
    stop_serving();
    for (std::thread& task : tasks_) task.join();
  }

  // Replaces the running server with one of these options.
  void start(PageServerOptions options, const ServerClock& clock = steady_server_clock()) {
    // The old server is stopped and its thread joined before a new one is made, so at most one
    // serve() runs at a time.
    stop_serving();
    // The dispatcher and the clock are passed by reference and must outlive the server; clock_ and
    // dispatcher_ are members, so they do.
    server_ = std::make_unique<PageServer>(dispatcher_, AssetTable(assets_), std::move(options), clock);
    const auto port = server_->bind();
    ASSERT_TRUE(port.ok()) << port.error();
    port_ = *port;
    // serve() runs until stop() is called from stop_serving().
    thread_ = std::thread([this] { server_->serve(); });
    // The client is rebuilt for each server, as the port changes from one to the next.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // A call that the server does not answer fails the test instead of hanging it.
    client_->set_read_timeout(kAnswerLimit);
  }
  void stop_serving() {
    // The client goes first, then the server is stopped, and only once serve() has returned and
    // its thread is joined is the server destroyed.
    client_.reset();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
  }
  std::string own_origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // A whole request and its answer on a connection of its own. Once the answer is here, the server
  // has read what other connections sent before it, and has looked at their time-outs since the
  // clock last moved.
  void round_trip() const {
    // A connection of its own with Connection: close, so its answer is the sync point described
    // above and leaves no open slot behind.
    RawConnection probe(port_);
    ASSERT_TRUE(probe.send(head("GET /index.html HTTP/1.1", "Connection: close\r\n")));
    ASSERT_EQ(status_of(probe.read_response(kAnswerLimit)), 200);
  }
  // A request head for this server, ending in the blank line.
  std::string head(const std::string& request_line, const std::string& fields) const {
    return request_line + "\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" + fields + "\r\n";
  }

  httplib::Headers call_headers() const {
    // The right token and the server's own origin: the headers under which every check on a call
    // passes.
    return {{"X-Zelqor-Token", "secret-token"}, {"Origin", "http://127.0.0.1:" + std::to_string(port_)}};
  }
  httplib::Result call(const std::string& command, const std::string& body, httplib::Headers headers,
                       const char* type = "application/json") {
    // The command is put into the path as given, so a percent-encoded name reaches the server
    // encoded and is decoded there.
    return client_->Post(("/ipc/" + command).c_str(), headers, body, type);
  }

  std::vector<std::uint8_t> index_, script_, large_script_;
  std::vector<EmbeddedAsset> assets_;
  CommandRegistry registry_;
  std::vector<std::thread> tasks_;
  std::mutex tasks_mutex_;
  // One thread per job, kept for TearDown to join; the mutex guards tasks_ from jobs posted while
  // another is being stored.
  Dispatcher dispatcher_{registry_, [this](std::function<void()> job) {
                           std::lock_guard lock(tasks_mutex_);
                           tasks_.emplace_back(std::move(job));
                         }};
  // waiting_ opens when the wait command has started; release_ lets it return.
  std::latch waiting_{1};
  std::latch release_{1};
  test_support::ManualClock clock_;  // for the servers started on it
  std::unique_ptr<PageServer> server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
};

// Paths are matched exactly: "/" serves the index, case counts, and neither a trailing slash nor
// ".." is normalized into a known file.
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
  // The page address carries the token in the fragment after "#token=".
  EXPECT_EQ(server_->page_address(), "http://127.0.0.1:" + std::to_string(port_) + "/#token=secret-token");
}

// Every call that reaches the dispatcher is answered with 200; success or failure is told by the
// "ok" field of the envelope.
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

// The token must match exactly, a foreign Origin or Host is refused even with the right token, the
// body must be JSON within 1024 bytes, and an absent Origin is accepted.
TEST_F(PageServerTest, RefusesCallsThatDoNotComeFromItsPage) {
  const std::string own_origin = "http://127.0.0.1:" + std::to_string(port_);
  struct Case {
    const char* what;
    httplib::Headers headers;
    std::string body;
    const char* type;
    int status;
  };
  // Every refusal below must still come with an error envelope, checked after the status.
  const Case cases[] = {
      {"no token", {{"Origin", own_origin}}, "{}", "application/json", 403},
      {"wrong token", {{"X-Zelqor-Token", "secret-tokeN"}}, "{}", "application/json", 403},
      {"token prefix", {{"X-Zelqor-Token", "secret"}}, "{}", "application/json", 403},
      {"token with more after it", {{"X-Zelqor-Token", "secret-token0"}}, "{}", "application/json", 403},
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
  // A CORS preflight is refused as well, so a browser page from another origin is not cleared to
  // send the call.
  httplib::Request options;
  options.method = "OPTIONS";
  options.path = "/ipc/echo";
  const auto preflight = client_->send(options);
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 403);
  // The page files too are refused under a Host that is not the server's own.
  const auto page_on_foreign_host = client_->Get("/", {{"Host", "rebound.test"}});
  ASSERT_TRUE(page_on_foreign_host);
  EXPECT_EQ(page_on_foreign_host->status, 403);
}

// The wait command holds its task thread until release_ opens, and an echo on another connection
// must be answered in the meantime.
TEST_F(PageServerTest, AWaitingCallDoesNotHoldUpTheOthers) {
  std::thread waiting_call([this] {
    httplib::Client other("127.0.0.1", port_);
    const auto response = other.Post("/ipc/wait", call_headers(), "{}", "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, R"({"ok":true,"value":"released"})");
  });
  // Kept in a flag and asserted only after the join: leaving the test with waiting_call still
  // joinable would destroy a joinable std::thread, which terminates the program.
  const bool reached = test_support::opens_within(waiting_);
  const auto response = call("echo", R"({"text":"meanwhile"})", call_headers());
  // Opened only once the echo has its answer, so that answer cannot have depended on the waiting
  // call finishing.
  release_.count_down();
  waiting_call.join();
  ASSERT_TRUE(reached);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, R"({"ok":true,"value":"meanwhile"})");
}

// Each request announces a body and sends none, so an answer can only come from a decision made on
// the head.
TEST_F(PageServerTest, RefusesFromTheHeadAloneBeforeReadingTheBody) {
  // Each head announces a body that never comes: the refusal must not wait for it.
  const std::string token = "X-Zelqor-Token: secret-token\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  struct Case {
    const char* what;
    std::string fields;
    int status;
  };
  const Case cases[] = {
      {"no token", json + "Content-Length: 100000\r\n", 403},
      {"wrong token", "X-Zelqor-Token: secret-tokeN\r\n" + json + "Content-Length: 100000\r\n", 403},
      {"longer token", "X-Zelqor-Token: secret-token-and-more\r\n" + json + "Content-Length: 100000\r\n", 403},
      {"look-alike Origin", token + json + "Origin: http://127.0.0.1.evil.test\r\nContent-Length: 100000\r\n", 403},
      {"empty Origin", token + json + "Origin: \r\nContent-Length: 100000\r\n", 403},
      {"text body", token + "Content-Type: text/plain\r\nContent-Length: 100000\r\n", 403},
      {"no token, chunked", json + "Transfer-Encoding: chunked\r\n", 403},
      {"announced length over the limit", token + json + "Content-Length: 1025\r\n", 413},
      {"one chunk over the limit", token + json + "Transfer-Encoding: chunked\r\n", 413},
  };
  for (const Case& c : cases) {
    RawConnection connection(port_);
    ASSERT_TRUE(connection.connected());
    std::string request = head("POST /ipc/echo HTTP/1.1", c.fields);
    // A chunk-size line of hex 401, that is 1025 bytes, one over the 1024 cap, with no chunk data
    // after it: the size line alone must bring the 413.
    if (std::string_view(c.what) == "one chunk over the limit") request += "401\r\n";
    ASSERT_TRUE(connection.send(request)) << c.what;
    const auto response = connection.read_response(kAnswerLimit);
    EXPECT_EQ(status_of(response), c.status) << c.what;
  }
}

// Hex 40 is 64 bytes, so sixteen chunks make exactly 1024 and the seventeenth goes over; the
// server must count across chunks and answer while the client is still sending.
TEST_F(PageServerTest, CapsAChunkedBodyHoweverItIsCut) {
  const std::string fields = "X-Zelqor-Token: secret-token\r\nContent-Type: application/json\r\n"
                             "Transfer-Encoding: chunked\r\n";
  // Small chunks that add up past the 1024-byte limit, sent without end.
  RawConnection endless(port_);
  ASSERT_TRUE(endless.send(head("POST /ipc/echo HTTP/1.1", fields)));
  std::optional<std::string> refused;
  for (int chunk = 0; chunk < 200 && !refused; ++chunk) {
    // A failed send means the server has already closed after refusing; the answer is then read
    // below.
    if (!endless.send("40\r\n" + std::string(64, ' ') + "\r\n")) break;
    // A short poll after each chunk, so the loop stops soon after the refusal.
    refused = endless.read_response(1ms);
  }
  if (!refused) refused = endless.read_response(kAnswerLimit);
  EXPECT_EQ(status_of(refused), 413);
  EXPECT_NE(refused->find(R"({"ok":false,"error":"the request body is too large"})"), std::string::npos) << *refused;

  // Within the limit, in pieces and with an extension and a trailer, it is read as one body.
  RawConnection pieces(port_);
  // A chunk of 5 bytes with an extension, ";name=x", that must be skipped; the body is split in
  // the middle of its key.
  ASSERT_TRUE(pieces.send(head("POST /ipc/echo HTTP/1.1", fields) + "5;name=x\r\n{\"tex\r\n"));
  // 8 more bytes complete {"text":"hi"}; the zero chunk ends the body, and the trailer field
  // before the blank line is read past.
  ASSERT_TRUE(pieces.send("8\r\nt\":\"hi\"}\r\n0\r\nX-Trailer: 1\r\n\r\n"));
  const auto echoed = pieces.read_response(kAnswerLimit);
  ASSERT_EQ(status_of(echoed), 200);
  EXPECT_TRUE(echoed->ends_with(R"({"ok":true,"value":"hi"})")) << *echoed;

  RawConnection malformed(port_);
  // "zz" is not a hex chunk size, so the body cannot be framed: 400.
  ASSERT_TRUE(malformed.send(head("POST /ipc/echo HTTP/1.1", fields) + "zz\r\n"));
  EXPECT_EQ(status_of(malformed.read_response(kAnswerLimit)), 400);
}

// With the configured token empty, neither an empty token field nor none at all may match it.
TEST_F(PageServerTest, AnEmptyConfiguredTokenAdmitsNoCall) {
  ASSERT_NO_FATAL_FAILURE(start(PageServerOptions{0, "", 1024}));
  for (const httplib::Headers& headers : {httplib::Headers{{"X-Zelqor-Token", ""}}, httplib::Headers{}}) {
    const auto response = call("echo", R"({"text":"hi"})", headers);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 403);
    EXPECT_EQ(response->body, R"({"ok":false,"error":"missing or wrong token"})");
  }
}

TEST_F(PageServerTest, OnlyItsOwnOriginMayCall) {
  const std::string port = std::to_string(port_);
  const struct {
    std::string origin;
    int status;
  } cases[] = {
      {"http://127.0.0.1:" + port, 200},
      {"http://127.0.0.1.evil.test", 403},
      {"http://127.0.0.1:" + port + ".evil.test", 403},
      {"http://127.0.0.1:" + port + "/", 403},
      {"http://localhost:" + port, 403},
      {"https://127.0.0.1:" + port, 403},
      {"null", 403},
      {"", 403},
  };
  for (const auto& c : cases) {
    const auto response = call("echo", R"({"text":"hi"})", {{"X-Zelqor-Token", "secret-token"}, {"Origin", c.origin}});
    ASSERT_TRUE(response) << c.origin;
    EXPECT_EQ(response->status, c.status) << c.origin;
  }
}

// Heads whose framing could be read in two ways are refused with 400 before any body is read; Host
// problems give 403, an oversize head 431, other methods 405.
TEST_F(PageServerTest, MalformedOrAmbiguousHeadsAreRefused) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const struct {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"bare line feeds", "GET / HTTP/1.1\n" + host + "\n", 400},
      {"length and chunked at once",
       "POST /ipc/echo HTTP/1.1\r\n" + host + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"two lengths", "POST /ipc/echo HTTP/1.1\r\n" + host + "Content-Length: 3\r\nContent-Length: 3\r\n\r\n", 400},
      {"gzip transfer coding", "POST /ipc/echo HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n", 400},
      {"two hosts", "GET / HTTP/1.1\r\n" + host + "Host: evil.test\r\n\r\n", 403},
      {"no host", "GET / HTTP/1.1\r\n\r\n", 403},
      {"head over 64 KiB", "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(70000, 'a') + "\r\n\r\n", 431},
      {"another method", "PUT /ipc/echo HTTP/1.1\r\n" + host + "\r\n", 405},
      {"page file with a body", "GET / HTTP/1.1\r\n" + host + "Content-Length: 1000000\r\n\r\n", 400},
      {"page file with a chunked body", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", 400},
      {"post outside /ipc/", "POST /index.html HTTP/1.1\r\n" + host + "\r\n", 404},
  };
  for (const auto& c : cases) {
    RawConnection connection(port_);
    ASSERT_TRUE(connection.send(c.request)) << c.what;
    EXPECT_EQ(status_of(connection.read_response(kAnswerLimit)), c.status) << c.what;
  }
}

// The first request keeps the connection open and the second asks for close; both are in one
// write, so the server must split them at the Content-Length.
TEST_F(PageServerTest, KeepsAConnectionForRequestsThatFollowEachOther) {
  RawConnection connection(port_);
  const std::string call_fields = "X-Zelqor-Token: secret-token\r\nContent-Type: application/json\r\n";
  const std::string first = R"({"text":"one"})";
  const std::string second = R"({"text":"two"})";
  // Two requests in one write: answered in order on the same connection.
  ASSERT_TRUE(connection.send(
      head("POST /ipc/echo HTTP/1.1", call_fields + "Content-Length: " + std::to_string(first.size()) + "\r\n") +
      first +
      head("POST /ipc/echo HTTP/1.1",
           call_fields + "Connection: close\r\nContent-Length: " + std::to_string(second.size()) + "\r\n") +
      second));
  const auto one = connection.read_response(kAnswerLimit);
  const auto two = connection.read_response(kAnswerLimit);
  ASSERT_TRUE(one && two);
  EXPECT_TRUE(one->ends_with(R"({"ok":true,"value":"one"})")) << *one;
  // Only the answer to the request that asked for close carries Connection: close.
  EXPECT_EQ(one->find("Connection: close"), std::string::npos);
  EXPECT_TRUE(two->ends_with(R"({"ok":true,"value":"two"})")) << *two;
  EXPECT_NE(two->find("Connection: close"), std::string::npos);
  // After the second answer the server closes with nothing more to send.
  EXPECT_EQ(connection.read_until_closed(kAnswerLimit), "");
}

// The head is at least 100 bytes, so at one byte per 20 ms or more it would take two seconds
// against a 200 ms head time-out.
TEST_F(PageServerTest, AHeadThatTricklesInIsCutOffAtItsTimeOut) {
  // The idle time-out is far longer than the whole head takes: only the head's own time-out, counted
  // from its first byte, can cut it off.
  ASSERT_NO_FATAL_FAILURE(start(PageServerOptions{0, "secret-token", 1024, 30s, 200ms}));
  RawConnection slow(port_);
  const std::string request = head("GET /index.html HTTP/1.1", "X-Padding: " + std::string(40, 'p') + "\r\n");
  bool cut_off = false;
  // One byte every 20 ms at the least: the whole head would take over a second.
  for (const char byte : request) {
    // A failed send counts as cut off too: the server may close before the 408 can be read.
    if (!slow.send(std::string(1, byte))) {
      cut_off = true;
      break;
    }
    // Waits up to 20 ms per byte, which also paces the sending.
    const auto answer = slow.read_until_closed(20ms);
    if (answer) {
      EXPECT_EQ(status_of(answer), 408);
      cut_off = true;
      break;
    }
  }
  EXPECT_TRUE(cut_off);
}

// Twenty clients each trickle a head of over 200 bytes at one byte per 20 ms into eight slots, so
// the slots stay full for seconds while each page call opens a connection of its own.
TEST_F(PageServerTest, SlowClientsNeverStopThePagesCalls) {
  // Few connection slots, and head and idle time-outs far beyond the calls' own: only making room
  // for new connections lets the page's calls through.
  ASSERT_NO_FATAL_FAILURE(start(PageServerOptions{0, "secret-token", 1024, 30s, 30s, 8}));
  std::atomic<bool> done{false};
  std::vector<std::thread> slow_clients;
  std::latch all_connected(20);
  for (int i = 0; i < 20; ++i) {
    slow_clients.emplace_back([&] {
      RawConnection slow(port_);
      all_connected.count_down();
      const std::string request = head("GET / HTTP/1.1", "X-Slow: " + std::string(200, 's') + "\r\n");
      for (std::size_t at = 0; at < request.size() && !done.load(); ++at) {
        if (!slow.send(request.substr(at, 1))) return;
        std::this_thread::sleep_for(20ms);
      }
    });
  }
  ASSERT_TRUE(test_support::opens_within(all_connected));
  // Gives the slow clients time to fill the slots before the page calls begin.
  std::this_thread::sleep_for(100ms);
  for (int i = 0; i < 10; ++i) {
    httplib::Client page("127.0.0.1", port_);
    page.set_connection_timeout(10s);
    page.set_read_timeout(10s);
    const auto response = page.Post("/ipc/echo", call_headers(), R"({"text":"still here"})", "application/json");
    if (!response) {
      ADD_FAILURE() << "call " << i << " was not answered";
      break;
    }
    EXPECT_EQ(response->body, R"({"ok":true,"value":"still here"})");
  }
  // Ends the slow clients' loops early, so the join does not wait for their heads to finish.
  done = true;
  for (std::thread& client : slow_clients) client.join();
}

// With only a port and a token given, the body cap is 16 MiB: a body of exactly that size is read
// whole, and one byte more is refused.
TEST_F(PageServerTest, ABodyMayBeSixteenMebibytesToTheByteWithALengthOrChunked) {
  ASSERT_NO_FATAL_FAILURE(start(PageServerOptions{0, "secret-token"}));
  constexpr std::size_t kCap = 16 * 1024 * 1024;
  constexpr std::size_t kChunk = 1024 * 1024;
  const std::string fields = "X-Zelqor-Token: secret-token\r\nContent-Type: application/json\r\n";
  // A call that names no command: its body is read whole and then refused (404) without being
  // parsed, which for 16 MiB of JSON would take long in a checked build. A body over the cap is
  // refused (413) before that.
  const struct {
    const char* what;
    bool chunked;
    std::size_t size;
    int status;
  } cases[] = {
      {"with a length, exactly the cap", false, kCap, 404},
      {"with a length, one byte over", false, kCap + 1, 413},
      {"chunked, exactly the cap", true, kCap, 404},
      {"chunked, one byte over", true, kCap + 1, 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body(c.size, ' ');
    RawConnection connection(port_);
    if (c.chunked) {
      std::string wire = head("POST /ipc/ HTTP/1.1", fields + "Transfer-Encoding: chunked\r\n");
      // 1 MiB pieces, hex size 100000 each: sixteen of them make the cap, and one byte over adds a
      // seventeenth chunk of size "1".
      for (std::size_t at = 0; at < body.size(); at += kChunk) {
        const std::string_view piece = std::string_view(body).substr(at, kChunk);
        wire += fmt::format("{:x}\r\n", piece.size());
        wire += piece;
        wire += "\r\n";
      }
      ASSERT_TRUE(connection.send(wire + "0\r\n\r\n"));
    } else {
      ASSERT_TRUE(connection.send(head("POST /ipc/ HTTP/1.1", fields + fmt::format("Content-Length: {}\r\n", c.size))));
      // A length over the cap is refused from the head alone.
      if (c.status != 413) {
        ASSERT_TRUE(connection.send(body));
      }
    }
    EXPECT_EQ(status_of(connection.read_response(kAnswerLimit)), c.status);
  }
}

TEST_F(PageServerTest, AHeadMayBeSixtyFourKibibytesToTheByteHoweverItArrives) {
  constexpr std::size_t kLimit = 64 * 1024;
  // A page request whose head, everything before the blank line that ends it, is `size` bytes.
  const auto head_of = [this](std::size_t size) {
    std::string text = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nX-Pad: ";
    text.resize(size, 'p');
    return text;
  };
  const struct {
    const char* what;
    std::string first;
    std::string then;  // sent once the server has had the first part
    int status;
  } cases[] = {
      {"exactly the limit", head_of(kLimit) + "\r\n\r\n", "", 200},
      {"one byte over", head_of(kLimit + 1) + "\r\n\r\n", "", 431},
      {"exactly the limit, its blank line cut short", head_of(kLimit) + "\r\n\r", "\n", 200},
      {"over the limit by the blank line's length, with no end", head_of(kLimit + 4), "", 431},
  };
  for (const auto& c : cases) {
    RawConnection connection(port_);
    ASSERT_TRUE(connection.send(c.first)) << c.what;
    if (!c.then.empty()) {
      // Once round_trip() is answered, the server has read the first part from this earlier
      // connection.
      ASSERT_NO_FATAL_FAILURE(round_trip());
      ASSERT_TRUE(connection.send(c.then)) << c.what;
    }
    EXPECT_EQ(status_of(connection.read_response(kAnswerLimit)), c.status) << c.what;
  }
}

// 127 silent connections and one that calls fill the 128 slots; a 129th must close the silent
// connection that has waited longest, the first one made, and no other.
TEST_F(PageServerTest, Holds128ConnectionsAndClosesTheOneWaitingLongestForThe129th) {
  // The clock never moves: nothing times out while the server fills up.
  ASSERT_NO_FATAL_FAILURE(start(PageServerOptions{0, "secret-token"}, clock_));
  constexpr std::size_t kCap = 128;
  const std::string body = R"({"text":"counted"})";
  const std::string call = head("POST /ipc/echo HTTP/1.1",
                                "X-Zelqor-Token: secret-token\r\nContent-Type: application/json\r\n" +
                                    fmt::format("Content-Length: {}\r\n", body.size())) +
                           body;
  std::vector<std::unique_ptr<RawConnection>> silent;
  for (std::size_t i = 0; i + 1 < kCap; ++i) {
    silent.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(silent.back()->connected());
  }
  // The server accepts connections in the order they came: when a call on a later one is
  // answered, every silent one has been accepted, and one closed for room has been closed.
  RawConnection last_with_room(port_);
  ASSERT_TRUE(last_with_room.send(call));
  ASSERT_EQ(status_of(last_with_room.read_response(kAnswerLimit)), 200);
  // A wait of 0 ms asks only whether the connection is closed already.
  for (std::size_t i = 0; i < silent.size(); ++i) EXPECT_FALSE(silent[i]->closed_within(0ms)) << i;

  RawConnection one_too_many(port_);
  ASSERT_TRUE(one_too_many.send(call));
  ASSERT_EQ(status_of(one_too_many.read_response(kAnswerLimit)), 200);
  EXPECT_TRUE(silent.front()->closed_within(kAnswerLimit));
  for (std::size_t i = 1; i < silent.size(); ++i) EXPECT_FALSE(silent[i]->closed_within(0ms)) << i;
  EXPECT_FALSE(last_with_room.closed_within(0ms));
}

// Each case is tried 1 ms before its limit and exactly at it: the answer must be 200 just inside,
// and the time-out must have fired at the limit itself.
TEST_F(PageServerTest, TimeOutsEndExactlyWhenDue) {
  ASSERT_NO_FATAL_FAILURE(start(PageServerOptions{0, "secret-token"}, clock_));
  const std::string page = head("GET /index.html HTTP/1.1", "");
  const std::string body = R"({"text":"in time"})";
  const std::string call_head =
      head("POST /ipc/echo HTTP/1.1", "X-Zelqor-Token: secret-token\r\nContent-Type: application/json\r\n" +
                                          fmt::format("Content-Length: {}\r\n", body.size()));
  const struct {
    const char* what;
    std::string first;  // sent before the wait
    bool first_answered;
    std::chrono::milliseconds limit;
    std::string rest;  // sent after a wait shorter than the limit
    int timed_out;     // the answer once the limit has passed; 0: closed without one
  } cases[] = {
      // The head's time runs from its first byte.
      {"a head", page.substr(0, page.size() - 2), false, 5s, "\r\n", 408},
      {"a body", call_head + body.substr(0, 5), false, 30s, body.substr(5), 408},
      {"a kept-alive connection", page, true, 5s, page, 0},
      {"a connection without a request yet", "", false, 5s, page, 0},
  };
  for (const auto& c : cases) {
    for (const auto wait : {c.limit - 1ms, c.limit}) {
      const bool in_time = wait < c.limit;
      SCOPED_TRACE(fmt::format("{}, after {} ms", c.what, wait.count()));
      RawConnection connection(port_);
      if (!c.first.empty()) {
        ASSERT_TRUE(connection.send(c.first));
      }
      if (c.first_answered) {
        ASSERT_EQ(status_of(connection.read_response(kAnswerLimit)), 200);
      }
      // The first round trip makes sure the server has the first part with the clock unmoved; the
      // second, after the clock moves, makes sure it has since checked the time-outs.
      ASSERT_NO_FATAL_FAILURE(round_trip());
      clock_.advance(wait);
      ASSERT_NO_FATAL_FAILURE(round_trip());
      if (in_time) {
        ASSERT_TRUE(connection.send(c.rest));
        EXPECT_EQ(status_of(connection.read_response(kAnswerLimit)), 200);
      } else {
        const auto last = connection.read_until_closed(kAnswerLimit);
        ASSERT_TRUE(last.has_value()) << "still open";
        EXPECT_EQ(status_of(last), c.timed_out);
      }
    }
  }
}

TEST_F(PageServerTest, AnswersOnlyRequestsThatNameItsOwnHostAndPort) {
  const std::string port = std::to_string(port_);
  // A port that differs from the server's while staying in range: 65535 cannot go one up.
  const std::string other_port = std::to_string(port_ == 65535 ? port_ - 1 : port_ + 1);
  const struct {
    std::string host;
    int status;
  } cases[] = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 403},
      {"127.0.0.1:" + other_port, 403},
      {"127.0.0.1", 403},
      {"127.0.0.2:" + port, 403},
      {"[::1]:" + port, 403},
      {"", 403},
  };
  for (const auto& c : cases) {
    RawConnection connection(port_);
    ASSERT_TRUE(connection.send("GET /index.html HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n")) << c.host;
    EXPECT_EQ(status_of(connection.read_response(kAnswerLimit)), c.status) << c.host;
  }
}

TEST_F(PageServerTest, ListensOn127001Alone) {
  // Every 127.x.x.x address reaches this machine; only 127.0.0.1 reaches the server.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ASSERT_EQ(::inet_pton(AF_INET, "127.0.0.2", &address.sin_addr), 1);
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // errno is read before close() can overwrite it.
  const int error = errno;
  ::close(fd);
  EXPECT_EQ(connected, -1);
  EXPECT_EQ(error, ECONNREFUSED);
  EXPECT_TRUE(RawConnection(port_).connected());
}

// Clients that take a slot each and never let it go: they ask for the page's large script many
// times over and do not read the answers (or read a byte now and then), and come back as soon as
// the server closes them. Three times as many as there are slots, they keep the server full, and
// still every call of the page on a fresh connection is answered. The limits are far beyond the
// test: only making room takes connections away.
TEST_F(PageServerTest, ClientsThatDoNotReadTheirAnswersCannotLockThePageOut) {
  constexpr std::size_t kSlots = 8;
  const struct {
    const char* what;
    std::size_t non_reading;
    std::size_t slow_reading;
  } cases[] = {
      {"pipeliners that never read", 3 * kSlots, 0},
      {"slow readers", 0, 3 * kSlots},
      {"both", 2 * kSlots, kSlots},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Head and idle time-outs of 60 s, so within the test only making room frees a slot.
    ASSERT_NO_FATAL_FAILURE(start(PageServerOptions{0, "secret-token", 1024, 60s, 60s, kSlots}));
    std::string pipelined;
    // Twenty requests for the large script in one write, about 5 MB of answers, far beyond what
    // the kernel buffers hold.
    for (int i = 0; i < 20; ++i) pipelined += head("GET /assets/large.js HTTP/1.1", "");
    HostileClients hostile({port_, pipelined, c.non_reading, c.slow_reading});
    // Every slot has held an unread answer, and the clients closed for room are coming back.
    ASSERT_TRUE(test_support::eventually(
        [&] { return hostile.answered() >= kSlots && hostile.closed_by_server() >= kSlots; }));
    for (int i = 0; i < 10; ++i) {
      httplib::Client page("127.0.0.1", port_);
      page.set_connection_timeout(kAnswerLimit);
      page.set_read_timeout(kAnswerLimit);
      const auto response = page.Post("/ipc/echo", call_headers(), R"({"text":"still here"})", "application/json");
      ASSERT_TRUE(response) << "call " << i << ": " << httplib::to_string(response.error());
      EXPECT_EQ(response->body, R"({"ok":true,"value":"still here"})");
    }
    // The page's own large script comes whole beside them.
    httplib::Client page("127.0.0.1", port_);
    page.set_read_timeout(kAnswerLimit);
    // The large script must still come whole while the slots are contested.
    const auto script = page.Get("/assets/large.js");
    ASSERT_TRUE(script) << httplib::to_string(script.error());
    EXPECT_EQ(script->body.size(), kLargeScript.size());
  }
}

// Bound but never serving, so nothing is accepted and the 64 connections can only wait in the
// listen backlog; each must be established within 500 ms.
TEST_F(PageServerTest, TheBacklogTakesABurstOfConnectionsBeforeAnyIsAccepted) {
  // Bound but not yet serving: the kernel alone queues the connections.
  PageServer idle(dispatcher_, AssetTable(assets_), PageServerOptions{0, "secret-token"});
  const auto port = idle.bind();
  ASSERT_TRUE(port.ok());
  constexpr int kBurst = 64;
  std::vector<int> sockets;
  for (int i = 0; i < kBurst; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(*port));
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    sockets.push_back(fd);
  }
  int established = 0;
  for (const int fd : sockets) {
    pollfd ready{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (::poll(&ready, 1, 500) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
      ++established;
    }
    ::close(fd);
  }
  EXPECT_EQ(established, kBurst);
}

TEST_F(PageServerTest, ASecondServerCannotShareThePort) {
  // Asks for the port the running server already holds.
  PageServer second(dispatcher_, AssetTable(assets_), PageServerOptions{port_, "other-token"});
  const auto bound = second.bind();
  ASSERT_FALSE(bound.ok());
  // bind() reports the failure as a message rather than taking the port from the running server.
  EXPECT_EQ(bound.error(), "cannot listen on 127.0.0.1:" + std::to_string(port_) + ": the port is already in use");
  // The first keeps every call.
  const auto response = call("echo", R"({"text":"mine"})", call_headers());
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, R"({"ok":true,"value":"mine"})");
}

// Browsers leave the scheme's default port out of Host and Origin: a server on port 80 is named
// "127.0.0.1" there.
TEST(PageServerAddress, HostAndOriginNameThisServerAsBrowsersWriteThem) {
  const struct {
    std::string_view value;
    int port;
    bool host;    // as a Host field
    bool origin;  // as an Origin field, with "http://" before it
  } cases[] = {
      {"127.0.0.1:8123", 8123, true, true},
      {"127.0.0.1", 8123, false, false},
      {"127.0.0.1:80", 80, true, true},
      {"127.0.0.1", 80, true, true},
      {"127.0.0.1:8080", 80, false, false},
      {"127.0.0.1:", 80, false, false},
      {"127.0.0.1:0080", 80, false, false},
      {"localhost", 80, false, false},
      {"127.0.0.1.evil.test", 80, false, false},
      {"127.0.0.1:8123.evil.test", 8123, false, false},
      {"localhost:8123", 8123, false, false},
      {"127.0.0.1:8124", 8123, false, false},
      {"127.0.0.2:8123", 8123, false, false},
      {"[::1]:8123", 8123, false, false},
      {"127.0.0.1:8123:8123", 8123, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names_own_host(c.value, c.port), c.host) << c.value << " on " << c.port;
    EXPECT_EQ(is_own_origin("http://" + std::string(c.value), c.port), c.origin) << c.value << " on " << c.port;
  }
  // A different scheme, no scheme at all and a trailing path are not an origin of this server even
  // on port 80.
  EXPECT_FALSE(is_own_origin("https://127.0.0.1", 80));
  EXPECT_FALSE(is_own_origin("127.0.0.1", 80));
  EXPECT_FALSE(is_own_origin("http://127.0.0.1/", 80));
}

// 64 lowercase hex characters, and two tokens made one after the other differ.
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
