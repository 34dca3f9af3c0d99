#pragma once

// Why a request produced no response. Callers word it themselves (a crawl record, a backlink
// check and an audit failure each have their own texts).

#include <string>
#include <utility>

namespace zelqor::crawler {

class FetchError {
 public:
  enum class Kind {
    Timeout,  // no complete response head within the time limit
    Network,  // anything else; message() says what
    // The client's peer address policy refused the address a connection was about to reach.
    // Callers that know no policy may treat it as Network: message() says what happened.
    PeerRefused,
  };

  static FetchError timeout() { return FetchError(Kind::Timeout, {}); }
  static FetchError network(std::string message) { return FetchError(Kind::Network, std::move(message)); }
  static FetchError peer_refused(std::string message) { return FetchError(Kind::PeerRefused, std::move(message)); }

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool is_timeout() const { return kind_ == Kind::Timeout; }
  [[nodiscard]] bool is_peer_refused() const { return kind_ == Kind::PeerRefused; }
  // The description of a Network or PeerRefused error; empty for Timeout.
  [[nodiscard]] const std::string& message() const { return message_; }

  friend bool operator==(const FetchError&, const FetchError&) = default;

 private:
  FetchError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

}  // namespace zelqor::crawler
