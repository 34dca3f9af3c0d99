#pragma once

// A scripted HTTP/1.1 server for tests: it binds 127.0.0.1 on a port the system picks and answers
// each request target with a canned response. Responses can be delayed, stall before the head or
// in the middle of the body, arrive gzip-compressed, chunked or close-delimited, and carry header
// bytes a real server should never send, so that client code can be tested against them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zelqor::test_support {

// How the end of a response body is marked on the wire.
enum class BodyFraming {
  ContentLength,  // Content-Length header with the body's byte count as sent
  Chunked,        // Transfer-Encoding: chunked, one chunk per 16 KiB
  Close,          // neither; the server closes the connection after the body
};

struct ScriptedResponse {
  std::uint16_t status = 200;
  std::string reason = "OK";
  // Written in order and byte for byte, so tests may repeat names or use non-ASCII bytes.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  BodyFraming framing = BodyFraming::ContentLength;
  // Compresses the body with gzip before framing it and adds "Content-Encoding: gzip".
  bool gzip = false;
  // Overrides the Content-Length the framing would send (a length that lies about the body).
  std::optional<std::uint64_t> announced_length;
  // Written byte for byte before the head: interim (1xx) heads, each ending in its blank line.
  std::string interim_heads;
  // Waits this long before the first byte of the reply.
  std::chrono::milliseconds delay_before_head{0};
  // Sends nothing at all and holds the connection until the client leaves or the server stops.
  bool never_answer = false;
  // Sends the head and this many body bytes, then holds the connection like never_answer.
  std::optional<std::size_t> stall_after_body_bytes;
  // Sends the head and this many body bytes, then resets the connection (RST, not FIN).
  std::optional<std::size_t> reset_after_body_bytes;
  // With chunked framing: repeats the body as chunks without end, until the client leaves or the
  // server stops.
  bool endless = false;

  static ScriptedResponse html(std::string body);
  static ScriptedResponse with_type(std::string content_type, std::string body);
  static ScriptedResponse redirect(std::uint16_t status, std::string location);
};

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // as framed by Content-Length; empty without one

  // The first value of a header, matched ASCII case-insensitively.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

using ResponseScript = std::function<ScriptedResponse(const ReceivedRequest&)>;

class ScriptedHttpServer {
 public:
  // Binds and starts listening; aborts the test program when the loopback socket cannot be made.
  // Another loopback address ("127.0.0.2", ...) gives a second host without any set-up on Linux.
  explicit ScriptedHttpServer(std::string bind_address = "127.0.0.1");
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  // Answers every request for `target` (path and query as sent) with `response`.
  void on(std::string target, ScriptedResponse response);
  // Answers every request for `target` with what `script` returns for it.
  void on(std::string target, ResponseScript script);
  // Answers requests no route matches; a plain 404 unless set.
  void otherwise(ResponseScript script);

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // "http://ADDRESS:PORT" followed by `target`.
  [[nodiscard]] std::string url(std::string_view target = "/") const;

  [[nodiscard]] std::vector<ReceivedRequest> requests() const;
  [[nodiscard]] std::size_t request_count() const;
  // Blocks until at least `count` requests have arrived, for at most kStuckAfter; false when they
  // did not arrive in that time.
  [[nodiscard]] bool wait_for_requests(std::size_t count) const;
  // Connections accepted so far; shows whether clients reuse connections.
  [[nodiscard]] std::size_t connection_count() const;

  // Stops accepting, wakes every held connection and joins the server's threads.
  void stop();

 private:
  void accept_loop();
  void serve(int client_fd);
  ScriptedResponse respond_to(const ReceivedRequest& request);
  // Waits until `fd` is readable or hung up, the server stops, or `limit` passes (when given).
  // Returns false when the server is stopping.
  bool hold(int fd, std::optional<std::chrono::milliseconds> limit) const;
  // Sends `data` once `fd` takes it; false when the client left or the server is stopping.
  bool send_when_writable(int fd, std::string_view data) const;

  int listen_fd_ = -1;
  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  std::uint16_t port_ = 0;
  std::string address_;

  mutable std::mutex mutex_;
  mutable std::condition_variable request_arrived_;
  std::map<std::string, ResponseScript, std::less<>> routes_;
  ResponseScript fallback_;
  std::vector<ReceivedRequest> requests_;
  std::size_t connections_ = 0;
  bool stopping_ = false;

  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

// gzip-compresses `data` (for scripted bodies and for tests that need the compressed size).
std::string gzip_compress(std::string_view data);
// gzip of `count` copies of `byte`, compressed piece by piece (a decompression bomb for tests).
std::string gzip_repeated(char byte, std::size_t count);

}  // namespace zelqor::test_support
