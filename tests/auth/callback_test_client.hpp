#pragma once

// A bare TCP client for the callback listener: sends bytes as a browser would and reads the reply
// until the server closes, all within a time limit, so a stuck server fails the test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/bounded_wait.hpp"

namespace zelqor::auth::testing {

inline int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes the connection, within a time limit.
inline std::string read_reply(int fd) {
  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() + test_support::kStuckAfter;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watch{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&watch, 1, static_cast<int>(left.count())) <= 0) {
      reply += "<timed out>";
      break;
    }
    char buffer[4096];
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    if (count <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(count));
  }
  return reply;
}

// The reply to `pieces` sent one after another, each as a TCP write of its own with a pause
// between, as a browser may split a request head; nullopt when the connection was refused. No
// piece at all connects and closes the sending side at once.
inline std::optional<std::string> send_pieces(std::uint16_t port, const std::vector<std::string>& pieces) {
  const int fd = connect_loopback(port);
  if (fd < 0) return std::nullopt;
  const int no_delay = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    if (index > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::send(fd, pieces[index].data(), pieces[index].size(), MSG_NOSIGNAL);
  }
  if (pieces.empty()) ::shutdown(fd, SHUT_WR);
  std::string reply = read_reply(fd);
  ::close(fd);
  return reply;
}

// The reply, or nullopt when the connection was refused. An empty `request` connects and closes
// its sending side at once.
inline std::optional<std::string> send_request(std::uint16_t port, std::string_view request) {
  if (request.empty()) return send_pieces(port, {});
  return send_pieces(port, {std::string(request)});
}

using test_support::eventually;

}  // namespace zelqor::auth::testing
