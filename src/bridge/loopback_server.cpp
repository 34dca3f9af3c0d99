#include "bridge/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "base/log.hpp"
#include "bridge/chunked_body.hpp"

namespace zelqor::bridge {

using Clock = std::chrono::steady_clock;

namespace {
class SteadyServerClock final : public ServerClock {
 public:
  [[nodiscard]] TimePoint now() const override { return Clock::now(); }
};
}  // namespace

const ServerClock& steady_server_clock() {
  static const SteadyServerClock clock;
  return clock;
}

// Answers that handler threads hand to the connection thread, and the wake-up that tells it.
// Shared with every responder, so it outlives the server when a late answer comes.
struct ServerMailbox {
  ServerMailbox() : wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~ServerMailbox() {
    if (wake_fd >= 0) ::close(wake_fd);
  }
  ServerMailbox(const ServerMailbox&) = delete;
  ServerMailbox& operator=(const ServerMailbox&) = delete;

  void post(std::uint64_t request, HttpResponse response) {
    {
      std::lock_guard lock(mutex);
      if (closed) return;
      answers.emplace_back(request, std::move(response));
    }
    wake();
  }
  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd, &one, sizeof one);
  }
  std::vector<std::pair<std::uint64_t, HttpResponse>> take() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wake_fd, &count, sizeof count);
    std::lock_guard lock(mutex);
    return std::exchange(answers, {});
  }
  void close() {
    std::lock_guard lock(mutex);
    closed = true;
    answers.clear();
  }

  const int wake_fd;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> open_connections{0};
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, HttpResponse>> answers;
  bool closed = false;
};

namespace {

constexpr std::string_view kLogTarget = "zelq_audit::bridge::loopback_server";
constexpr const char* kLoopback = "127.0.0.1";
constexpr std::size_t kReadChunk = 64 * 1024;
// After a refusal the rest of the request is read and dropped for a moment before closing, so the
// client sees the answer instead of a reset; never for long, and never kept.
constexpr std::chrono::milliseconds kLingerTime{1000};
constexpr std::size_t kLingerBytes = 1024 * 1024;
// When the process is out of descriptors, accepting waits a little instead of spinning.
constexpr std::chrono::milliseconds kAcceptPause{100};
constexpr std::size_t kAcceptBurst = 16;
// What the kernel holds of a connection's answers, at most (it doubles the figure for its own
// bookkeeping): plenty for loopback at full speed. Left to itself it grows to megabytes, which a
// client that reads nothing then pins, and the server keeps answering the requests such a client
// has queued until those megabytes are full.
constexpr int kSendBuffer = 256 * 1024;

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

std::string serialize(HttpResponse response, bool close) {
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " ";
  head += reason_phrase(response.status);
  head += "\r\n";
  if (!response.content_type.empty()) head += "Content-Type: " + response.content_type + "\r\n";
  for (const HttpHeader& header : response.headers) head += header.name + ": " + header.value + "\r\n";
  head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (close) head += "Connection: close\r\n";
  head += "\r\n";
  // The head goes in front of the body in the body's own text: a reply of megabytes is sent from
  // where it was written instead of from a copy (made on the thread that serves every connection).
  std::string text = std::move(response.body);
  text.insert(0, head);
  return text;
}

// The fixed pool of handler threads.
class HandlerPool {
 public:
  explicit HandlerPool(std::size_t threads) {
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
      workers_.emplace_back([this] { work(); });
    }
  }
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;
  // Jobs not yet started are dropped: their connections are gone.
  ~HandlerPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      jobs_.clear();
    }
    ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  void submit(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

enum class Phase {
  Idle,      // kept alive, waiting for the first byte of a request
  Head,      // reading the head
  Body,      // reading the body
  Handling,  // the handler has the request
  Writing,   // sending the answer
  Lingering  // answer sent, reading and dropping the rest before closing
};

struct Connection {
  int fd = -1;
  Phase phase = Phase::Idle;
  Clock::time_point deadline = Clock::time_point::max();
  // Since when the connection has waited on its client: for the request to arrive (from when it
  // began to wait for it), or for the client to take more of its answer.
  Clock::time_point waiting_on_client_since;
  std::string input;
  std::size_t head_scanned = 0;
  std::optional<RequestHead> head;
  BodyFraming framing;
  std::optional<ChunkedBody> chunked;
  std::string body;
  std::uint64_t request = 0;  // the request the handler has, while Handling
  bool keep_alive = true;
  std::string output;
  std::size_t written = 0;
  std::size_t taken = 0;  // of the output, what the client had taken when last asked
  bool close_after_write = false;
  bool body_after_write = false;  // the output is "100 Continue": the body is read next
  std::size_t lingered = 0;

  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
};

// One whose request a handler has is never closed for room: only the page's own calls get that far.
bool may_close_for_room(const Connection& connection) { return connection.phase != Phase::Handling; }

// An answer the server gives up on is not left to the kernel to deliver to a client that takes
// none of it: closing resets the connection, so neither end keeps it.
void reset_when_closed(const Connection& connection) {
  const linger abort_on_close{1, 0};
  ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
}

class ConnectionLoop {
 public:
  ConnectionLoop(HttpHandler& handler, const LoopbackLimits& limits, const ServerClock& clock, int listen_fd,
                 std::shared_ptr<ServerMailbox> mailbox)
      : handler_(handler), limits_(limits), clock_(clock), listen_fd_(listen_fd), mailbox_(std::move(mailbox)),
        pool_(limits.handler_threads) {}

  void run() {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    while (!mailbox_->stopping.load()) {
      const Clock::time_point now = clock_.now();
      fds.clear();
      ids.clear();
      fds.push_back({mailbox_->wake_fd, POLLIN, 0});
      const bool accepting = now >= accept_paused_until_ && can_take_one_more();
      fds.push_back({listen_fd_, static_cast<short>(accepting ? POLLIN : 0), 0});
      Clock::time_point next_deadline =
          now < accept_paused_until_ ? accept_paused_until_ : Clock::time_point::max();
      for (const auto& [id, connection] : connections_) {
        short events = 0;
        if (connection->phase == Phase::Writing) {
          events = POLLOUT;
        } else if (connection->phase != Phase::Handling) {
          events = POLLIN;
        }
        fds.push_back({connection->fd, events, 0});
        ids.push_back(id);
        next_deadline = std::min(next_deadline, connection->deadline);
      }
      int timeout = -1;
      if (next_deadline != Clock::time_point::max()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_deadline - now).count();
        timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
      }
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
        log::error(kLogTarget, "poll failed: {}", std::strerror(errno));
        break;
      }
      if (fds[0].revents != 0) deliver_answers();
      for (std::size_t i = 0; i < ids.size(); ++i) {
        if (fds[i + 2].revents != 0) on_ready(ids[i], fds[i + 2].revents);
      }
      if (fds[1].revents != 0) accept_new();
      expire(clock_.now());
      mailbox_->open_connections.store(connections_.size());
    }
    mailbox_->close();
    connections_.clear();
    mailbox_->open_connections.store(0);
  }

 private:
  using Connections = std::map<std::uint64_t, std::unique_ptr<Connection>>;

  // Whether there is room for a new connection, or one that could be closed to make it.
  [[nodiscard]] bool can_take_one_more() const {
    return connections_.size() < limits_.max_connections ||
           std::ranges::any_of(connections_, [](const auto& entry) { return may_close_for_room(*entry.second); });
  }

  // The connection to close for room: a lingering one (its answer has gone), else the one that has
  // waited longest on its client, whether for its request or for it to take its answer. So clients
  // that stop reading, or never finish a request, go before a connection that has just arrived or
  // whose client is taking its answer; among equals the older connection goes. Connections from
  // `first_unread` on were accepted in this burst and not yet read: their requests may be here
  // already, so they are not closed for the room of others.
  Connections::iterator room_victim(std::uint64_t first_unread) {
    const Clock::time_point now = clock_.now();
    auto chosen = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end() && it->first < first_unread; ++it) {
      Connection& connection = *it->second;
      if (!may_close_for_room(connection)) continue;
      // What the client has taken since last asked counts, not only what the server last wrote.
      if (connection.phase == Phase::Writing && client_took_more(connection)) note_progress(connection, now);
      if (chosen == connections_.end()) {
        chosen = it;
        continue;
      }
      const Connection& current = *chosen->second;
      const bool lingers = connection.phase == Phase::Lingering;
      if (lingers != (current.phase == Phase::Lingering)) {
        if (lingers) chosen = it;
        continue;
      }
      if (connection.waiting_on_client_since < current.waiting_on_client_since) chosen = it;
    }
    return chosen;
  }

  void close_for_room(Connections::iterator victim) {
    if (victim->second->phase == Phase::Writing) reset_when_closed(*victim->second);
    connections_.erase(victim);
  }

  void accept_new() {
    // A few at a time: the new ones are read before the next burst, and none of them makes room by
    // closing another new one.
    const std::uint64_t first_new = next_id_;
    for (std::size_t accepted = 0; accepted < kAcceptBurst; ++accepted) {
      const bool full = connections_.size() >= limits_.max_connections;
      const auto victim = full ? room_victim(first_new) : connections_.end();
      if (full && victim == connections_.end()) return;
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          accept_paused_until_ = clock_.now() + kAcceptPause;
        }
        return;
      }
      // Room is made only for a connection that has come: none is closed when none is waiting.
      if (full) close_for_room(victim);
      // Small answers go out at once instead of waiting for delayed acknowledgements.
      const int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
      auto connection = std::make_unique<Connection>();
      connection->fd = fd;
      wait_for_request(*connection, clock_.now());
      connections_.emplace(next_id_++, std::move(connection));
    }
  }

  void wait_for_request(Connection& connection, Clock::time_point now) {
    connection.phase = Phase::Idle;
    connection.deadline = now + limits_.idle_timeout;
    connection.waiting_on_client_since = now;
    connection.head.reset();
    connection.head_scanned = 0;
    connection.chunked.reset();
    connection.body.clear();
    connection.framing = {};
  }

  void on_ready(std::uint64_t id, short revents) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    Connection& connection = *found->second;
    bool open = true;
    if (connection.phase == Phase::Writing && (revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      open = write_some(connection);
    } else if (connection.phase == Phase::Handling) {
      // The client left while its request is handled; the answer will find nobody.
      open = (revents & (POLLERR | POLLHUP)) == 0;
    } else if ((revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      open = read_some(connection);
    }
    if (!open) connections_.erase(found);
  }

  // Returns false when the connection is to be closed.
  bool read_some(Connection& connection) {
    char chunk[kReadChunk];
    const ssize_t count = ::recv(connection.fd, chunk, sizeof chunk, 0);
    if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (count == 0) return false;
    if (connection.phase == Phase::Lingering) {
      connection.lingered += static_cast<std::size_t>(count);
      return connection.lingered < kLingerBytes;
    }
    connection.input.append(chunk, static_cast<std::size_t>(count));
    return advance(connection);
  }

  // Moves the request on with the bytes it has. Returns false when the connection is to be closed.
  bool advance(Connection& connection) {
    const Clock::time_point now = clock_.now();
    if (connection.phase == Phase::Idle) {
      if (connection.input.empty()) return true;
      // The head's time runs from its first byte.
      connection.phase = Phase::Head;
      connection.deadline = now + limits_.head_timeout;
    }
    if (connection.phase == Phase::Head) {
      const HeadScan scan = scan_request_head(connection.input, connection.head_scanned, limits_.max_head_bytes);
      switch (scan.state) {
        case HeadScan::State::NeedMore:
          connection.head_scanned = connection.input.size();
          return true;
        case HeadScan::State::TooLarge: return refuse(connection, 431);
        case HeadScan::State::Malformed: return refuse(connection, 400);
        case HeadScan::State::Complete: break;
      }
      const std::size_t end = scan.end;
      connection.head = parse_request_head(std::string_view(connection.input).substr(0, end));
      connection.input.erase(0, end + 4);
      if (!connection.head) return refuse(connection, 400);
      const auto framing = body_framing(*connection.head);
      if (!framing) return refuse(connection, 400);
      connection.framing = *framing;
      connection.keep_alive = keeps_connection(*connection.head);
      if (auto refused = handler_.check_head(*connection.head)) return answer(connection, std::move(*refused), true);
      if (framing->kind == BodyFraming::Kind::Length && framing->length > limits_.max_body_bytes) {
        return refuse(connection, 413);
      }
      if (framing->kind == BodyFraming::Kind::Chunked) connection.chunked.emplace(limits_.max_body_bytes);
      connection.phase = Phase::Body;
      connection.deadline = now + limits_.body_timeout;
      // A client that asks for it waits for "100 Continue" before it sends the body (curl for a
      // second, then it sends anyway).
      if (framing->kind != BodyFraming::Kind::None && connection.input.empty() && expects_continue(*connection.head)) {
        return invite_body(connection);
      }
    }
    if (connection.phase == Phase::Body) {
      switch (connection.framing.kind) {
        case BodyFraming::Kind::None:
          break;
        case BodyFraming::Kind::Length: {
          const std::size_t missing = connection.framing.length - connection.body.size();
          const std::size_t take = std::min(missing, connection.input.size());
          connection.body.append(connection.input, 0, take);
          connection.input.erase(0, take);
          if (connection.body.size() < connection.framing.length) return true;
          break;
        }
        case BodyFraming::Kind::Chunked: {
          std::string_view rest = connection.input;
          const ChunkedBody::State state = connection.chunked->feed(rest, connection.body);
          connection.input.erase(0, connection.input.size() - rest.size());
          if (state == ChunkedBody::State::NeedMore) return true;
          if (state == ChunkedBody::State::TooLarge) return refuse(connection, 413);
          if (state == ChunkedBody::State::Malformed) return refuse(connection, 400);
          break;
        }
      }
      hand_over(connection);
    }
    return true;
  }

  void hand_over(Connection& connection) {
    connection.phase = Phase::Handling;
    connection.deadline = Clock::time_point::max();
    connection.request = next_request_++;
    const std::uint64_t request = connection.request;
    auto head = std::move(*connection.head);
    connection.head.reset();
    auto body = std::exchange(connection.body, {});
    HttpResponder respond = [mailbox = mailbox_, request, once = std::make_shared<std::atomic<bool>>(false)](
                                HttpResponse response) {
      if (!once->exchange(true)) mailbox->post(request, std::move(response));
    };
    pool_.submit([this, head = std::move(head), body = std::move(body), respond]() mutable {
      try {
        handler_.handle(head, std::move(body), respond);
      } catch (const std::exception& error) {
        log::error(kLogTarget, "request {} {} failed: {}", head.method, head.target, error.what());
        respond(handler_.refusal(500));
      } catch (...) {
        log::error(kLogTarget, "request {} {} failed", head.method, head.target);
        respond(handler_.refusal(500));
      }
    });
  }

  void deliver_answers() {
    for (auto& [request, response] : mailbox_->take()) {
      for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        Connection& connection = *it->second;
        if (connection.phase != Phase::Handling || connection.request != request) continue;
        if (!answer(connection, std::move(response), !connection.keep_alive)) connections_.erase(it);
        break;
      }
    }
  }

  bool invite_body(Connection& connection) {
    connection.output = "HTTP/1.1 100 Continue\r\n\r\n";
    connection.written = 0;
    connection.taken = 0;
    connection.close_after_write = false;
    connection.body_after_write = true;
    connection.phase = Phase::Writing;
    note_progress(connection, clock_.now());
    return write_some(connection);
  }

  bool refuse(Connection& connection, int status) { return answer(connection, handler_.refusal(status), true); }

  // Starts sending `response`; returns false when the connection is to be closed.
  bool answer(Connection& connection, HttpResponse response, bool close) {
    connection.output = serialize(std::move(response), close);
    connection.written = 0;
    connection.taken = 0;
    connection.close_after_write = close;
    connection.body_after_write = false;
    connection.phase = Phase::Writing;
    note_progress(connection, clock_.now());
    return write_some(connection);
  }

  bool write_some(Connection& connection) {
    while (connection.written < connection.output.size()) {
      const ssize_t sent = ::send(connection.fd, connection.output.data() + connection.written,
                                  connection.output.size() - connection.written, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        // The write time-out counts from the last progress: a client that keeps reading gets a
        // large answer whole however long it takes; one that stops reading loses it. Progress is
        // what the client has taken, not what the kernel took from the server.
        if (client_took_more(connection)) note_progress(connection, clock_.now());
        return true;
      }
      connection.written += static_cast<std::size_t>(sent);
    }
    connection.output.clear();
    const Clock::time_point now = clock_.now();
    if (connection.body_after_write) {
      connection.body_after_write = false;
      connection.phase = Phase::Body;
      connection.deadline = now + limits_.body_timeout;
      return advance(connection);
    }
    if (connection.close_after_write) {
      ::shutdown(connection.fd, SHUT_WR);
      connection.phase = Phase::Lingering;
      connection.deadline = now + kLingerTime;
      connection.input.clear();
      return true;
    }
    wait_for_request(connection, now);
    // A request that came right behind the last one is already here.
    return advance(connection);
  }

  // The client is taking its answer: its write time-out starts again, and it has not waited on
  // its client since.
  void note_progress(Connection& connection, Clock::time_point now) const {
    connection.waiting_on_client_since = now;
    connection.deadline = now + limits_.write_timeout;
  }

  // True when the client has taken more of the answer than when last asked. Taken is what the
  // kernel has sent it, which moves only as far as the client's receive window lets it, that is as
  // the client reads. Neither what the server has written nor what the client has acknowledged
  // will do: the kernel takes a send buffer's worth while the client reads nothing, and a client
  // that reads nothing acknowledges late (delayed acknowledgements) what its own buffer took at
  // once.
  static bool client_took_more(Connection& connection) {
    int unsent = 0;
    if (::ioctl(connection.fd, SIOCOUTQNSD, &unsent) != 0 || unsent < 0) return false;
    const std::size_t held = static_cast<std::size_t>(unsent);
    const std::size_t taken = connection.written > held ? connection.written - held : 0;
    if (taken <= connection.taken) return false;
    connection.taken = taken;
    return true;
  }

  void expire(Clock::time_point now) {
    for (auto it = connections_.begin(); it != connections_.end();) {
      Connection& connection = *it->second;
      if (connection.deadline > now) {
        ++it;
        continue;
      }
      // The write time-out counts time without progress, however late this round runs.
      if (connection.phase == Phase::Writing) {
        if (client_took_more(connection)) {
          note_progress(connection, now);
          ++it;
          continue;
        }
        reset_when_closed(connection);
      }
      if (connection.phase == Phase::Head || connection.phase == Phase::Body) {
        // Told once, without waiting for the client to read it.
        const std::string refusal = serialize(handler_.refusal(408), true);
        [[maybe_unused]] const ssize_t sent = ::send(connection.fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
      }
      it = connections_.erase(it);
    }
  }

  HttpHandler& handler_;
  const LoopbackLimits& limits_;
  const ServerClock& clock_;
  int listen_fd_;
  std::shared_ptr<ServerMailbox> mailbox_;
  Connections connections_;
  std::uint64_t next_id_ = 1;
  std::uint64_t next_request_ = 1;
  Clock::time_point accept_paused_until_{};
  // Declared last: destroyed (and joined) first, while everything its jobs use still exists.
  HandlerPool pool_;
};

}  // namespace

LoopbackServer::LoopbackServer(HttpHandler& handler, LoopbackLimits limits, const ServerClock& clock)
    : handler_(handler), limits_(limits), clock_(clock), mailbox_(std::make_shared<ServerMailbox>()) {}

LoopbackServer::~LoopbackServer() {
  stop();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

Result<int, std::string> LoopbackServer::bind(int port) {
  const std::string where = std::string(kLoopback) + ":" + std::to_string(port);
  if (mailbox_->wake_fd < 0) return fail("cannot listen on " + where + ": " + std::strerror(errno));
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail("cannot listen on " + where + ": " + std::strerror(errno));
  // SO_REUSEADDR only lets a new start take the port over from connections of an ended one that
  // linger in TIME_WAIT; on Linux it never lets two sockets listen on one port. SO_REUSEPORT, which
  // would, is never set.
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, kListenBacklog) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EADDRINUSE) return fail("cannot listen on " + where + ": the port is already in use");
    return fail("cannot listen on " + where + ": " + std::strerror(error));
  }
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(fd);
    return fail("cannot listen on " + where + ": " + std::strerror(error));
  }
  listen_fd_ = fd;
  port_ = ntohs(address.sin_port);
  return port_;
}

void LoopbackServer::serve() {
  if (listen_fd_ < 0) return;
  ConnectionLoop loop(handler_, limits_, clock_, listen_fd_, mailbox_);
  loop.run();
}

void LoopbackServer::stop() {
  mailbox_->stopping.store(true);
  mailbox_->wake();
}

void LoopbackServer::wake() { mailbox_->wake(); }

std::size_t LoopbackServer::open_connections() const { return mailbox_->open_connections.load(); }

}  // namespace zelqor::bridge
