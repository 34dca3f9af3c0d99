/*
 * Reads a callback connection's request head without blocking. Each call appends to the head it
 * keeps, and reading stops at the blank line, at the size cap, or at the peer's end of stream.
 */
#include "auth/callback_connection.hpp"

#include <sys/socket.h>

#include <array>
#include <cerrno>

namespace zelqor::auth {

bool request_head_ended(std::string_view head) {
  return head.find("\r\n\r\n") != std::string_view::npos || head.find("\n\n") != std::string_view::npos;
}

CallbackConnection::Read CallbackConnection::read_available() {
  // The buffer is as large as the cap and each recv asks only for the room left, so head_ never
  // grows past kRequestHeadLimit.
  std::array<char, kRequestHeadLimit> buffer{};
  for (;;) {
    const std::size_t room = kRequestHeadLimit - head_.size();
    const ssize_t received = ::recv(socket_.get(), buffer.data(), room, 0);
    if (received < 0) {
      if (errno == EINTR) continue;
      // Nothing more has arrived yet; the bytes so far stay in head_ for the next call.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Read::Waiting;
      return Read::Closed;  // reset by the peer, say: nothing a browser is still waiting on
    }
    // At end of stream, a peer that sent nothing is dropped, while one that sent some bytes has
    // that partial head answered.
    if (received == 0) return head_.empty() ? Read::Closed : Read::Complete;
    head_.append(buffer.data(), static_cast<std::size_t>(received));
    if (head_.size() >= kRequestHeadLimit || request_head_ended(head_)) return Read::Complete;
  }
}

}  // namespace zelqor::auth
