#pragma once

// A plain TCP connection to a server on 127.0.0.1 for tests that need control of every byte a
// client sends and of when it sends them; every read has a time limit.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zelqor::test_support {

class RawConnection {
 public:
  // `receive_buffer` (bytes, 0: the system's) bounds what the kernel takes in for this client
  // before it reads: a small one makes a slow reader slow for the server too.
  explicit RawConnection(int port, int receive_buffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ >= 0 && receive_buffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  [[nodiscard]] bool connected() const { return connected_; }
  // For polling it beside others.
  [[nodiscard]] int fd() const { return fd_; }

  // False once the server has closed the connection.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Everything the server sends until it closes the connection or `limit` passes; none when the
  // limit passed first (what came meanwhile is kept for the next call).
  std::optional<std::string> read_until_closed(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (!wait_readable(deadline)) return std::nullopt;
      char chunk[4096];
      const ssize_t count = ::recv(fd_, chunk, sizeof chunk, 0);
      if (count <= 0) return std::exchange(pending_, {});
      pending_.append(chunk, static_cast<std::size_t>(count));
    }
  }

  // What one read gives within `limit`: some bytes, or "" when the server has closed; none when
  // nothing came in time.
  std::optional<std::string> read_some(std::chrono::milliseconds limit, std::size_t at_most = 64 * 1024) {
    if (!wait_readable(std::chrono::steady_clock::now() + limit)) return std::nullopt;
    std::string chunk(at_most, '\0');
    const ssize_t count = ::recv(fd_, chunk.data(), chunk.size(), 0);
    chunk.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return chunk;
  }

  // True once the server has sent something (or closed) within `limit`; nothing is read.
  [[nodiscard]] bool readable_within(std::chrono::milliseconds limit) const {
    return wait_readable(std::chrono::steady_clock::now() + limit);
  }

  // True once the server has closed or reset the connection within `limit`, whatever it sent
  // before and the client has not read.
  [[nodiscard]] bool closed_within(std::chrono::milliseconds limit) const {
    pollfd fd{fd_, POLLRDHUP, 0};
    if (::poll(&fd, 1, static_cast<int>(limit.count())) <= 0) return false;
    return (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }

  // One whole response (head and Content-Length body) within `limit`; none when it does not come.
  std::optional<std::string> read_response(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::size_t head_end = pending_.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const std::size_t at = pending_.find("Content-Length: ");
        const std::size_t length = at < head_end ? std::stoul(pending_.substr(at + 16)) : 0;
        if (pending_.size() >= head_end + 4 + length) {
          std::string response = pending_.substr(0, head_end + 4 + length);
          pending_.erase(0, response.size());
          return response;
        }
      }
      if (!wait_readable(deadline)) return std::nullopt;
      char chunk[4096];
      const ssize_t count = ::recv(fd_, chunk, sizeof chunk, 0);
      if (count <= 0) return std::nullopt;
      pending_.append(chunk, static_cast<std::size_t>(count));
    }
  }

 private:
  bool wait_readable(std::chrono::steady_clock::time_point deadline) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{fd_, POLLIN, 0};
    return ::poll(&fd, 1, static_cast<int>(left.count())) > 0;
  }

  int fd_;
  bool connected_ = false;
  std::string pending_;
};

// The status code of a response text ("HTTP/1.1 403 Forbidden…" gives 403); 0 for none.
inline int status_of(const std::optional<std::string>& response) {
  if (!response || response->size() < 12 || !response->starts_with("HTTP/1.1 ")) return 0;
  return std::stoi(response->substr(9, 3));
}

}  // namespace zelqor::test_support
