#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the page server. One thread reads and writes every
// connection without blocking (poll), so a slow or silent client holds a descriptor for a
// bounded time and never a thread:
//  - the whole head must arrive within the head time-out, a body within the body time-out, and a
//    kept-alive connection with no next request is closed after the idle time-out;
//  - an answer goes out as fast as its client reads it, however large; a client that takes none of
//    it for the write time-out is closed (what the client has taken is asked of the kernel, so a
//    reader that keeps reading slowly, or a server thread that ran late, never counts as stalled);
//  - the head is judged (HttpHandler::check_head) before any body byte is read, and a body is
//    never held past its limit, whatever its framing (Content-Length or chunked);
//  - at most `max_connections` connections are open; when a new one arrives at the limit, the one
//    that has waited longest on its client is closed to make room: for a request, counted from
//    when it began to wait for it; for an answer, from when its client last took any of it (an
//    answer given up on resets the connection). So clients that never finish a request or never
//    read their answers go first, and cannot lock out the page, whose calls arrive whole at once
//    and are read at once. A connection whose request is being handled is never closed for room,
//    and a new one is read before another new one can take its place;
//  - complete requests go to a small fixed pool of handler threads; a handler answers at once or
//    later from any thread, and the answer is written by the connection thread.
// The port is bound exclusively: no other socket can share it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "bridge/http_request.hpp"

namespace zelqor::bridge {

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<HttpHeader> headers;  // besides Content-Type, Content-Length and Connection
};

// Answers one request; only the first call counts. May be called on any thread, also after the
// server has stopped (the answer is then dropped).
using HttpResponder = std::function<void(HttpResponse)>;

class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  // Called with the head alone, on the connection thread: must be quick. A response refuses the
  // request: it is sent without reading the body, and the connection is closed after it.
  virtual std::optional<HttpResponse> check_head(const RequestHead& head) = 0;
  // Called with the whole request on a handler thread.
  virtual void handle(const RequestHead& head, std::string body, HttpResponder respond) = 0;
  // The response for a request the server refuses on its own: 400 (malformed), 408 (too slow),
  // 413 (body too large), 431 (head too large), 500 (the handler threw).
  virtual HttpResponse refusal(int status) = 0;
};

struct LoopbackLimits {
  std::size_t max_head_bytes = 64 * 1024;
  std::size_t max_body_bytes = 16 * 1024 * 1024;
  std::chrono::milliseconds head_timeout{5000};
  std::chrono::milliseconds body_timeout{30000};
  std::chrono::milliseconds idle_timeout{5000};
  std::chrono::milliseconds write_timeout{30000};
  std::size_t max_connections = 128;
  std::size_t handler_threads = 4;
};

// The time the server's time-outs are measured in. Tests put a manual clock in its place, so that
// they need not depend on how a busy machine schedules their threads.
class ServerClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~ServerClock() = default;
  [[nodiscard]] virtual TimePoint now() const = 0;
};

// The monotonic clock.
const ServerClock& steady_server_clock();

struct ServerMailbox;

// Pending connections the kernel queues before they are accepted: far more than a browser opens
// at once (six per host, a few hundred in all).
inline constexpr int kListenBacklog = 1024;

class LoopbackServer {
 public:
  // `clock` must outlive the server.
  LoopbackServer(HttpHandler& handler, LoopbackLimits limits, const ServerClock& clock = steady_server_clock());
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  // Binds 127.0.0.1:`port` (0: a free port) and listens; returns the port or why it could not.
  Result<int, std::string> bind(int port);
  // Serves until stop(); call after a successful bind().
  void serve();
  // From any thread, before or during serve(): serve() returns soon after.
  void stop();
  // From any thread: serve() looks at its connections' time-outs again (a manual clock moved).
  void wake();

  [[nodiscard]] int port() const { return port_; }
  // The connections open at the end of serve()'s last round.
  [[nodiscard]] std::size_t open_connections() const;

 private:
  HttpHandler& handler_;
  LoopbackLimits limits_;
  const ServerClock& clock_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::shared_ptr<ServerMailbox> mailbox_;
};

}  // namespace zelqor::bridge
