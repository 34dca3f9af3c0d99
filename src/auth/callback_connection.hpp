#pragma once

// One connection to the sign-in callback listener, read until its request head is complete.
// Browsers open connections they never use (a speculative preconnect, a port check) and may send
// a head in several pieces, so each connection keeps its own bytes and its own deadline, and the
// callback server reads from all of them side by side: none of them holds up another.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "auth/unique_fd.hpp"

namespace zelqor::auth {

// A longer head is cut here: the request is read from its first bytes alone.
inline constexpr std::size_t kRequestHeadLimit = 8192;

class CallbackConnection {
 public:
  enum class Read {
    Waiting,   // more of the head is to come
    Complete,  // head() holds the request to answer
    Closed,    // the peer went away without a request, or failed: drop the connection
  };

  CallbackConnection(UniqueFd socket, std::chrono::steady_clock::time_point deadline)
      : socket_(std::move(socket)), deadline_(deadline) {}

  // Takes what the peer has sent so far, without waiting. The head is complete at its blank line,
  // at kRequestHeadLimit bytes, or when the peer stops sending after some bytes (what it sent is
  // all there is of its request).
  Read read_available();

  [[nodiscard]] int fd() const { return socket_.get(); }
  [[nodiscard]] const std::string& head() const { return head_; }
  // Past this point a connection that has not completed its head is dropped.
  [[nodiscard]] std::chrono::steady_clock::time_point deadline() const { return deadline_; }

 private:
  UniqueFd socket_;
  std::chrono::steady_clock::time_point deadline_;
  std::string head_;
};

// True once `head` holds the blank line that ends a request head (CRLF or a bare LF).
bool request_head_ended(std::string_view head);

}  // namespace zelqor::auth
