/*
 * Opens the non-blocking TCP listener for the sign-in callback, on loopback addresses only. bind
 * first checks the host text and resolves it with getaddrinfo. It refuses the whole name if any
 * result lies outside the loopback network. It then tries each result in order until one socket
 * binds and listens, and reports the port actually bound.
 */
#include "auth/callback_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <string>

#include "base/os_error.hpp"

namespace zelqor::auth {
namespace {

constexpr int kBacklog = 128;

struct AddrInfoFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

AppError bind_error(const std::string& text) { return AppError::io("unable to bind OAuth callback listener: " + text); }

// Reads back the port the kernel bound, which differs from the one asked for when that was 0. It
// returns 0 if getsockname fails, and any family other than AF_INET is read as IPv6.
std::uint16_t bound_port(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
}

}  // namespace

bool is_loopback_address(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(ipv4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(address);
    return IN6_IS_ADDR_LOOPBACK(&ipv6->sin6_addr);
  }
  return false;
}

Result<CallbackListener> CallbackListener::bind(const CallbackAddress& address) {
  if (!is_loopback_host(address.host)) return bind_error(address.host + " is not a loopback address");
  std::string host = address.host;
  // getaddrinfo takes no brackets, so "[::1]" becomes "::1" and is parsed only as a numeric
  // literal, while an unbracketed name such as localhost may be looked up.
  const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) host = host.substr(1, host.size() - 2);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV: the port is passed as digits, so no service name is looked up.
  hints.ai_flags = AI_NUMERICSERV | (bracketed ? AI_NUMERICHOST : 0);
  addrinfo* raw = nullptr;
  const std::string port = std::to_string(address.port);
  if (const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &raw); status != 0) {
    // EAI_SYSTEM leaves the cause in errno; every other code has its own text.
    return bind_error(status == EAI_SYSTEM ? os_error_text(errno) : gai_strerror(status));
  }
  const std::unique_ptr<addrinfo, AddrInfoFree> addresses(raw);
  // A name that also leads off this machine is not used at all.
  for (const addrinfo* entry = addresses.get(); entry != nullptr; entry = entry->ai_next) {
    if (!is_loopback_address(entry->ai_addr)) return bind_error(address.host + " resolves to an address outside the loopback network");
  }

  // This is reported when every entry fails; each failure overwrites it, so the error from the
  // last entry tried is the one shown.
  int last_error = EADDRNOTAVAIL;
  for (const addrinfo* entry = addresses.get(); entry != nullptr; entry = entry->ai_next) {
    // SOCK_CLOEXEC keeps the listening socket out of processes spawned from this one.
    UniqueFd socket(::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol));
    if (!socket.valid()) {
      last_error = errno;
      continue;
    }
    const int reuse = 1;
    // SO_REUSEADDR lets a later sign-in bind the same port while connections from an earlier
    // listener are still in TIME_WAIT.
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        ::bind(socket.get(), entry->ai_addr, entry->ai_addrlen) != 0 || ::listen(socket.get(), kBacklog) != 0) {
      last_error = errno;
      continue;
    }
    const int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
      // A failure to configure the socket ends the search instead of moving on to the next entry.
      return AppError::io("unable to configure OAuth callback listener: " + os_error_text(errno));
    }
    const std::uint16_t bound = bound_port(socket.get());
    return CallbackListener(std::move(socket), bound);
  }
  return bind_error(os_error_text(last_error));
}

}  // namespace zelqor::auth
