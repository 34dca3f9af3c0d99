/*
 * The constructor makes a wake pipe and a loopback listener on a port the system picks, then
 * starts an acceptor thread that gives each accepted connection a worker thread of its own. Each
 * worker reads a request head and any Content-Length body. Under the mutex, respond_to records the
 * request and picks its script: the exact target's route, else the fallback, else a 404. The
 * worker then writes the reply with the framing and misbehaviour the script asks for. stop()
 * writes one byte into the pipe that nothing reads, so every later poll on wake_read_fd_ reports
 * it, and stop then joins all threads.
 */
#include "support/scripted_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/ascii_case.hpp"
#include "support/bounded_wait.hpp"

namespace zelqor::test_support {
namespace {

// Limits both the buffered bytes of a head still without its blank line and a request's
// Content-Length; going past either ends the connection.
constexpr std::size_t kMaxRequestHead = 64 * 1024;
// A 40,000-byte body is sent as chunks of 16384, 16384 and 7232 bytes, whose size lines read 4000,
// 4000 and 1c40.
constexpr std::size_t kChunkSize = 16 * 1024;

// Set-up failures print the errno text and abort the whole test program, since no test can run
// without the pipe or socket.
[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::abort();
}

// Only spaces and tabs are stripped, so "Host:  a \t" yields "a".
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Writes all of `data`; false when the peer has gone.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE in the
    // test process.
    ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    // A zero return also ends the loop, so it cannot spin without progress.
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The method and target are the text around the first two spaces of the request line, and whatever
// follows the second space is ignored.
std::optional<ReceivedRequest> parse_request_head(std::string_view head) {
  ReceivedRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  std::size_t first_space = request_line.find(' ');
  std::size_t second_space = request_line.find(' ', first_space + 1);
  // With fewer than two spaces there is no usable request line, and serve drops the connection.
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
    return std::nullopt;
  }
  request.method = std::string(request_line.substr(0, first_space));
  request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
  // If the head has no CRLF, it is all request line and no headers follow.
  std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(pos, end - pos);
    pos = end + 2;
    std::size_t colon = line.find(':');
    // Lines without a colon are skipped, not rejected.
    if (colon == std::string_view::npos) continue;
    // Names keep their case and order and duplicates are all kept; header() returns the first
    // match.
    request.headers.emplace_back(std::string(line.substr(0, colon)),
                                 std::string(trim_ows(line.substr(colon + 1))));
  }
  return request;
}

std::string chunked(std::string_view body) {
  std::string out;
  for (std::size_t pos = 0; pos < body.size(); pos += kChunkSize) {
    std::string_view chunk = body.substr(pos, kChunkSize);
    char size_line[32];
    // Chunk sizes are written in lowercase hex without leading zeros.
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
    out += size_line;
    out += chunk;
    out += "\r\n";
  }
  // The last chunk, with no trailers; an empty body becomes only these five bytes.
  out += "0\r\n\r\n";
  return out;
}

}  // namespace

ScriptedResponse ScriptedResponse::html(std::string body) {
  return with_type("text/html; charset=utf-8", std::move(body));
}

ScriptedResponse ScriptedResponse::with_type(std::string content_type, std::string body) {
  ScriptedResponse response;
  response.headers.emplace_back("Content-Type", std::move(content_type));
  response.body = std::move(body);
  return response;
}

// Has no body, so with the default framing it goes out with Content-Length: 0.
ScriptedResponse ScriptedResponse::redirect(std::uint16_t status, std::string location) {
  ScriptedResponse response;
  response.status = status;
  response.reason = "Redirect";
  response.headers.emplace_back("Location", std::move(location));
  return response;
}

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

std::string gzip_compress(std::string_view data) {
  z_stream stream{};
  // Adding 16 to windowBits 15 asks zlib for a gzip wrapper instead of a zlib one; memLevel 9 is
  // the largest.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    die("deflateInit2");
  }
  // deflateBound covers the whole input, so one Z_FINISH call must reach the stream end; any other
  // result aborts.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) die("deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Feeds the same 1 MiB buffer again and again, so memory stays bounded for any count: 2.5 MiB runs
// as 1 MiB, 1 MiB and then 0.5 MiB with Z_FINISH, and a count of 0 makes one round that yields an
// empty gzip stream.
std::string gzip_repeated(char byte, std::size_t count) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    die("deflateInit2");
  }
  const std::string piece(1024 * 1024, byte);
  std::string out;
  char buffer[64 * 1024];
  while (true) {
    std::size_t take = std::min(count, piece.size());
    count -= take;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uInt>(take);
    int flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      status = deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    if (flush == Z_FINISH) {
      if (status != Z_STREAM_END) die("deflate");
      break;
    }
  }
  deflateEnd(&stream);
  return out;
}

ScriptedHttpServer::ScriptedHttpServer(std::string bind_address) : address_(std::move(bind_address)) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) die("pipe2");
  wake_read_fd_ = wake[0];
  wake_write_fd_ = wake[1];

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) die("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, address_.c_str(), &address.sin_addr) != 1) die("inet_pton");
  // Port 0 lets the kernel choose a free port, which getsockname reads back.
  address.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) die("bind");
  if (::listen(listen_fd_, 128) != 0) die("listen");
  socklen_t length = sizeof address;
  if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    die("getsockname");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because accept_loop reads the descriptors that are set above.
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  // Called before the closes, so no thread still polls a descriptor as it is closed.
  stop();
  ::close(listen_fd_);
  ::close(wake_read_fd_);
  ::close(wake_write_fd_);
}

void ScriptedHttpServer::stop() {
  {
    std::lock_guard lock(mutex_);
    // A second call, such as the destructor's after an explicit stop, returns at once.
    if (stopping_) return;
    stopping_ = true;
  }
  char byte = 1;
  // The byte is never read, so the pipe stays readable and also wakes workers that begin holding
  // after this point.
  [[maybe_unused]] ssize_t written = ::write(wake_write_fd_, &byte, 1);
  acceptor_.join();
  // No worker is added once the acceptor has ended, so the list is stable here.
  for (auto& worker : workers_) worker.join();
}

void ScriptedHttpServer::on(std::string target, ScriptedResponse response) {
  // Wraps the response in a script that returns a copy of it for every request.
  on(std::move(target), [response = std::move(response)](const ReceivedRequest&) { return response; });
}

void ScriptedHttpServer::on(std::string target, ResponseScript script) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier script for the same target.
  routes_[std::move(target)] = std::move(script);
}

void ScriptedHttpServer::otherwise(ResponseScript script) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(script);
}

std::string ScriptedHttpServer::url(std::string_view target) const {
  // The target is appended as given, so it should begin with "/".
  return "http://" + address_ + ":" + std::to_string(port_) + std::string(target);
}

std::vector<ReceivedRequest> ScriptedHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t ScriptedHttpServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool ScriptedHttpServer::wait_for_requests(std::size_t count) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked under the lock; the result is true once requests_.size() reaches
  // count, even at the deadline.
  return request_arrived_.wait_for(lock, kStuckAfter, [&] { return requests_.size() >= count; });
}

std::size_t ScriptedHttpServer::connection_count() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool ScriptedHttpServer::hold(int fd, std::optional<std::chrono::milliseconds> limit) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_read_fd_, POLLIN, 0}};
  // Without a limit, poll waits with no end (-1).
  int timeout = limit ? static_cast<int>(limit->count()) : -1;
  while (true) {
    int ready = ::poll(fds, 2, timeout);
    // An interrupted poll starts again with the full timeout.
    if (ready < 0 && errno == EINTR) continue;
    // Only a readable wake pipe gives false; a readable client, a hang-up, the timeout or a poll
    // error all give true, and callers find out what happened by reading.
    return !(ready > 0 && (fds[1].revents & POLLIN));
  }
}

bool ScriptedHttpServer::send_when_writable(int fd, std::string_view data) const {
  while (!data.empty()) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_read_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // Gives up on a stop, a poll failure, or an error or hang-up on the socket.
    if (ready < 0 || (fds[1].revents & POLLIN) || (fds[0].revents & (POLLERR | POLLHUP))) return false;
    // MSG_DONTWAIT keeps a send from blocking past a stop; after a partial send the loop polls
    // again.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void ScriptedHttpServer::accept_loop() {
  pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_fd_, POLLIN, 0}};
  while (true) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      die("poll");
    }
    // The wake pipe is checked before accepting, so a stop takes effect even while connections are
    // waiting.
    if (fds[1].revents & POLLIN) return;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept is skipped and the loop polls again.
    if (client < 0) continue;
    // Small writes go out at once; otherwise Nagle and delayed ACKs add 40 ms to each reply.
    int no_delay = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
    // Held while the worker is added, so stop, which joins the acceptor first and then walks
    // workers_, and connection_count see a consistent state.
    std::lock_guard lock(mutex_);
    ++connections_;
    workers_.emplace_back([this, client] {
      serve(client);
      ::close(client);
    });
  }
}

ScriptedResponse ScriptedHttpServer::respond_to(const ReceivedRequest& request) {
  ResponseScript script;
  {
    std::lock_guard lock(mutex_);
    // Every request is recorded, even one answered with the plain 404.
    requests_.push_back(request);
    auto route = routes_.find(request.target);
    if (route != routes_.end()) {
      script = route->second;
    } else {
      script = fallback_;
    }
  }
  // Notified after the lock is released, so woken waiters can take the mutex at once.
  request_arrived_.notify_all();
  if (!script) {
    ScriptedResponse missing = ScriptedResponse::with_type("text/plain", "not found");
    missing.status = 404;
    missing.reason = "Not Found";
    return missing;
  }
  // The script runs outside the lock, so a slow script does not hold up other connections or the
  // test's queries.
  return script(request);
}

void ScriptedHttpServer::serve(int client_fd) {
  std::string buffer;
  while (true) {
    std::size_t head_end;
    // Bytes after a head (a body or pipelined requests) stay in buffer for the next round.
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxRequestHead || !hold(client_fd, std::nullopt)) return;
      char chunk[4096];
      ssize_t received = ::recv(client_fd, chunk, sizeof chunk, 0);
      if (received <= 0) return;
      buffer.append(chunk, static_cast<std::size_t>(received));
    }
    std::optional<ReceivedRequest> request = parse_request_head(std::string_view(buffer).substr(0, head_end));
    // Removes the head and its blank line; any body bytes already received stay at the front.
    buffer.erase(0, head_end + 4);
    if (!request) return;
    // A request body (of a POST) framed by Content-Length is read before the request is answered,
    // so that the next request on the connection starts where it should.
    const std::optional<std::string> length_text = request->header("Content-Length");
    // strtoull gives 0 for text that is not a number, so such a length counts as no body.
    const std::size_t body_length = length_text ? std::strtoull(length_text->c_str(), nullptr, 10) : 0;
    if (body_length > kMaxRequestHead) return;
    while (buffer.size() < body_length) {
      if (!hold(client_fd, std::nullopt)) return;
      char chunk[4096];
      ssize_t received = ::recv(client_fd, chunk, sizeof chunk, 0);
      if (received <= 0) return;
      buffer.append(chunk, static_cast<std::size_t>(received));
    }
    request->body = buffer.substr(0, body_length);
    buffer.erase(0, body_length);

    ScriptedResponse response = respond_to(*request);
    if (response.never_answer) {
      // Returns once the client sends more bytes, hangs up or the server stops.
      hold(client_fd, std::nullopt);
      return;
    }
    if (response.delay_before_head.count() > 0) {
      // A stop during the delay ends the connection unanswered; a client that sends or hangs up
      // cuts the wait short, and the reply is still attempted.
      if (!hold(client_fd, response.delay_before_head)) return;
    }

    // Compression comes before framing, so Content-Length and the chunks count compressed bytes.
    std::string body = response.gzip ? gzip_compress(response.body) : response.body;
    std::string head =
        response.interim_heads + "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (response.gzip) head += "Content-Encoding: gzip\r\n";
    switch (response.framing) {
      case BodyFraming::ContentLength:
        head += "Content-Length: " +
                std::to_string(response.announced_length.value_or(body.size())) + "\r\n";
        break;
      case BodyFraming::Chunked:
        head += "Transfer-Encoding: chunked\r\n";
        body = chunked(body);
        break;
      case BodyFraming::Close:
        head += "Connection: close\r\n";
        break;
    }
    head += "\r\n";

    // Reset is checked before endless and stall, so it takes precedence when several are set;
    // substr clamps a count larger than the body.
    if (response.reset_after_body_bytes) {
      send_all(client_fd, head);
      send_all(client_fd, std::string_view(body).substr(0, *response.reset_after_body_bytes));
      // A zero linger time makes the close that follows send RST.
      const linger abort_on_close{1, 0};
      ::setsockopt(client_fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
      // The worker's close after serve returns is what sends the RST.
      return;
    }
    if (response.endless && response.framing == BodyFraming::Chunked) {
      // body holds the chunks and the last-chunk marker; repeat the chunks only.
      const std::string_view chunks = std::string_view(body).substr(0, body.size() - 5);
      if (chunks.empty() || !send_when_writable(client_fd, head)) return;
      while (send_when_writable(client_fd, chunks)) {
      }
      return;
    }
    if (response.stall_after_body_bytes) {
      send_all(client_fd, head);
      send_all(client_fd, std::string_view(body).substr(0, *response.stall_after_body_bytes));
      hold(client_fd, std::nullopt);
      return;
    }
    if (!send_all(client_fd, head + body)) return;
    bool client_closes = request->header("Connection").has_value() &&
                         equals_ignoring_ascii_case(*request->header("Connection"), "close");
    // The connection is kept for another request only with Content-Length framing, an honest
    // length and no "Connection: close" from the client.
    if (response.framing == BodyFraming::Close || client_closes || response.announced_length) return;
  }
}

}  // namespace zelqor::test_support
