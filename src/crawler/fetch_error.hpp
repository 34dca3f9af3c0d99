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
  };

  static FetchError timeout() { return FetchError(Kind::Timeout, {}); }
  static FetchError network(std::string message) { return FetchError(Kind::Network, std::move(message)); }

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool is_timeout() const { return kind_ == Kind::Timeout; }
  // The description of a Network error; empty for Timeout.
  [[nodiscard]] const std::string& message() const { return message_; }

  friend bool operator==(const FetchError&, const FetchError&) = default;

 private:
  FetchError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

}  // namespace zelqor::crawler
