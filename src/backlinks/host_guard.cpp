/*
 * Decides whether a URL's host may be visited by checking, in turn, its text, any literal address,
 * and every address a name resolves to against the caller's policy. Resolution goes through a
 * NameResolver. The system one runs getaddrinfo on a detached thread and shares a Lookup with the
 * caller, who waits on its condition variable until the result arrives, the time-out passes or a
 * stop is requested.
 */
#include "backlinks/host_guard.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "crawler/ascii.hpp"

namespace zelqor::backlinks {
namespace {

using http::PeerAddress;

// One lookup, shared by the waiting caller and the thread that runs it.
struct Lookup {
  std::mutex mutex;
  std::condition_variable_any finished;  // waits that a stop token can end
  bool done = false;
  Result<std::vector<PeerAddress>, std::string> outcome{std::vector<PeerAddress>()};
};

Result<std::vector<PeerAddress>, std::string> resolve_now(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Stream sockets only, so each address is not repeated once per socket type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0) {
    return fail(std::string(::gai_strerror(code)));
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
  std::vector<PeerAddress> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    // Entries of other families, or too short to hold the address structure, are skipped; a name
    // with only such entries yields an empty list.
    if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in in{};
      std::memcpy(&in, entry->ai_addr, sizeof in);
      const auto* octets = reinterpret_cast<const std::uint8_t*>(&in.sin_addr);
      addresses.push_back(PeerAddress::v4(octets[0], octets[1], octets[2], octets[3]));
    } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
      sockaddr_in6 in6{};
      std::memcpy(&in6, entry->ai_addr, sizeof in6);
      std::array<std::uint8_t, 16> bytes{};
      std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
      addresses.push_back(PeerAddress::v6(bytes));
    }
  }
  return addresses;
}

bool is_local_name(std::string_view host) {
  return host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local");
}

std::string_view strip_brackets(std::string_view host) {
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
  return host;
}

std::uint16_t port_for(const url::Url& url) {
  if (auto port = url.port_or_known_default()) return *port;
  // A URL with neither an explicit nor a known default port gets 80 for http and 443 for anything
  // else.
  return url.scheme() == "http" ? 80 : 443;
}

}  // namespace

NameResolver system_name_resolver(std::chrono::milliseconds timeout, std::stop_token stop) {
  return [timeout, stop](const std::string& host, std::uint16_t port) -> Result<std::vector<PeerAddress>, std::string> {
    // Shared ownership lets a lookup outlive this call when the wait gives up; the thread still
    // writes into it later, and nobody reads the result.
    auto lookup = std::make_shared<Lookup>();
    try {
      // getaddrinfo cannot be interrupted; the thread keeps the lookup alive past a time-out.
      std::thread([lookup, host, port] {
        auto outcome = resolve_now(host, port);
        std::lock_guard lock(lookup->mutex);
        lookup->outcome = std::move(outcome);
        lookup->done = true;
        lookup->finished.notify_all();
      }).detach();
    } catch (const std::exception& error) {
      return fail(std::string("unable to start the name lookup: ") + error.what());
    }
    std::unique_lock lock(lookup->mutex);
    // The predicate form returns false only when the time-out passes or the stop is requested
    // before `done` is set.
    if (!lookup->finished.wait_for(lock, stop, timeout, [&] { return lookup->done; })) {
      return fail(std::string(stop.stop_requested() ? "name lookup stopped" : "name lookup timed out"));
    }
    return lookup->outcome;
  };
}

bool is_public_host(const url::Url& url, const http::PeerAddressPolicy& policy, const NameResolver& resolve) {
  const std::string host = ascii_lowercase(strip_brackets(url.host()));
  if (host.empty() || is_local_name(host)) return false;
  if (std::optional<PeerAddress> literal = PeerAddress::parse(host)) return policy(*literal);
  auto addresses = resolve(host, port_for(url));
  // A failed or empty resolution refuses the host. So does a single address the policy refuses, as
  // with a name that has one admitted and one refused address.
  if (!addresses.ok() || addresses->empty()) return false;
  for (const PeerAddress& address : *addresses) {
    if (!policy(address)) return false;
  }
  return true;
}

}  // namespace zelqor::backlinks
