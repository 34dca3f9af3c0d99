#pragma once

// The server that takes the browser's return from the identity provider. It reads request heads
// from every connection to the callback listener side by side, refuses (404) requests for any
// other path, drops connections that close or stay silent without a request, and ends on the
// first request for the redirect address's path: it takes `code` and `state` (or the provider's
// `error`) from its query, answers with a small page, closes the listener and leaves its outcome
// in a CallbackSlot, which complete_login looks at.
//
// The server also ends, storing nothing, when the sign-in's completion window has passed, so a
// sign-in nobody completes does not keep its port open. It runs on a thread of the application's
// BackgroundTasks; it can be aborted at any of its waits, and it ends when the application stops.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "auth/callback_listener.hpp"
#include "base/background_tasks.hpp"
#include "base/result.hpp"

namespace zelqor::auth {

struct CallbackParams {
  std::string code;                  // the first `code` pair's value; may be empty
  std::optional<std::string> state;  // the first `state` pair's value, if any

  friend bool operator==(const CallbackParams&, const CallbackParams&) = default;
};

// The code and state, or the display text of the error that ended the server.
using CallbackOutcome = std::variant<CallbackParams, std::string>;

// Written at most once, by the server; a reader copies the outcome and leaves it in place. The
// server closes the slot when it ends, after any store: a closed slot without an outcome will
// never get one (the server was aborted or its window passed).
class CallbackSlot {
 public:
  void store(CallbackOutcome outcome);
  void close();
  [[nodiscard]] std::optional<CallbackOutcome> peek() const;
  [[nodiscard]] bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::optional<CallbackOutcome> outcome_;
  bool closed_ = false;
};

// What one request to the callback listener says, read from its request line alone.
struct CallbackRequest {
  enum class Answer {
    NotFound,     // another path, or no usable target: refused with 404, the server goes on waiting
    Nothing,      // the callback without a code: the outcome's error, no page
    ErrorPage,    // the provider's error: "Sign-in stopped" with `page_message`
    SuccessPage,  // the code: "Signed in"
  };
  Answer answer = Answer::NotFound;
  std::optional<Result<CallbackParams>> outcome;  // empty for NotFound
  std::string page_message;
};
CallbackRequest read_callback_request(std::string_view request, std::string_view expected_path);

// "Sign-in stopped" and "Signed in" pages, as the browser receives them.
std::string html_escape(std::string_view text);
std::string error_page_reply(std::string_view message);
std::string success_page_reply();

inline constexpr std::chrono::milliseconds kRequestHeadTime{10'000};

struct CallbackServerLimits {
  // The sign-in's completion window: when it has passed the server ends and frees the port.
  std::chrono::milliseconds lifetime;
  // How long one connection may take to send its request head before it is dropped.
  std::chrono::milliseconds request_head_time = kRequestHeadTime;
};

// The handle of a running server; dropping it stops the server.
class CallbackServerTask {
 public:
  // Starts the server on `tasks` with the listener and one share of the slot. Io "unable to
  // start OAuth callback listener: {}" when no thread can be had for it.
  static Result<CallbackServerTask> start(BackgroundTasks& tasks, CallbackListener listener,
                                          std::shared_ptr<CallbackSlot> slot, std::string expected_path,
                                          CallbackServerLimits limits);

  // The server never outlives its handle: a sign-in that fails or unwinds after the server has
  // started frees the port instead of leaving it bound until a restart.
  CallbackServerTask(CallbackServerTask&&) noexcept = default;
  CallbackServerTask& operator=(CallbackServerTask&& other) noexcept {
    if (this != &other) {
      abort();
      control_ = std::move(other.control_);
    }
    return *this;
  }
  CallbackServerTask(const CallbackServerTask&) = delete;
  CallbackServerTask& operator=(const CallbackServerTask&) = delete;
  ~CallbackServerTask() { abort(); }

  // Stops the server wherever it waits and returns once its sockets are closed, so the port is
  // free again; an aborted server stores nothing. Does nothing when the server has ended.
  void abort();
  [[nodiscard]] bool ended() const;

  struct Control;

 private:
  explicit CallbackServerTask(std::shared_ptr<Control> control) : control_(std::move(control)) {}
  std::shared_ptr<Control> control_;
};

}  // namespace zelqor::auth
