#pragma once

// The TCP listener of the sign-in callback, bound on the redirect address's loopback host and
// port with address reuse and a backlog of 128, and switched to non-blocking mode.

#include <cstdint>

#include "auth/callback_address.hpp"
#include "auth/unique_fd.hpp"
#include "base/result.hpp"

struct sockaddr;

namespace zelqor::auth {

// True for an IPv4 address in 127.0.0.0/8 and for the IPv6 address ::1.
bool is_loopback_address(const sockaddr* address);

class CallbackListener {
 public:
  // Resolves the host (an IP literal directly, a name through the system resolver) and binds the
  // first address that takes it, in the resolver's order. Every address must be a loopback one;
  // a host that is not, or a name that resolves to any other address, is refused. Errors:
  // Io "unable to bind OAuth callback listener: {}" and "unable to configure OAuth callback
  // listener: {}" with the system's text.
  static Result<CallbackListener> bind(const CallbackAddress& address);

  [[nodiscard]] int fd() const { return socket_.get(); }
  // The bound port (the chosen one when the address asked for port 0).
  [[nodiscard]] std::uint16_t port() const { return port_; }
  UniqueFd release() { return std::move(socket_); }

 private:
  CallbackListener(UniqueFd socket, std::uint16_t port) : socket_(std::move(socket)), port_(port) {}

  UniqueFd socket_;
  std::uint16_t port_ = 0;
};

}  // namespace zelqor::auth
