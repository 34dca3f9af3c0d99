/*
 * Runs the sign-in callback server on a background thread and lets its handle stop it and wait for
 * it to end. `start` creates the shared `Control` with its eventfd and spawns `run_server`;
 * `serve` then polls the wake-up, the listener and every open connection. Each complete request
 * head goes through `handle_request` and `read_callback_request`, and the first real outcome ends
 * the loop. `run_server` stores that outcome in the slot unless an abort came, then closes the
 * slot and marks the server ended. `abort` sets the flag, writes the eventfd and waits on the
 * condition variable for that mark.
 */
#include "auth/callback_server.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <stop_token>
#include <system_error>
#include <vector>

#include "auth/callback_connection.hpp"
#include "auth/form_encoding.hpp"
#include "base/os_error.hpp"
#include "base/text.hpp"
#include "url/url.hpp"

namespace zelqor::auth {

// Shared through a shared_ptr by the handle and the server thread, so it lives until both are
// done. The eventfd is never read, so after one write it stays readable and every later poll on it
// returns at once.
struct CallbackServerTask::Control {
  UniqueFd wake;  // an eventfd: readable once the server is to stop
  std::atomic<bool> abort_requested{false};
  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = false;

  // The flag is set before the write, so a thread woken by the eventfd always sees it. A failed
  // write is ignored: `wait_for` also checks the flag before each poll.
  void request_abort() {
    abort_requested.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
  }
  // `ended` changes under the mutex, so `abort`'s wait predicate cannot miss it; the notify comes
  // after the unlock.
  void mark_ended() {
    {
      std::lock_guard lock(mutex);
      ended = true;
    }
    ended_changed.notify_all();
  }
};

namespace {

// When a new connection arrives with 16 already open, the oldest one is dropped to make room.
constexpr std::size_t kMaxOpenConnections = 16;
constexpr std::string_view kMissingCodeMessage = "OAuth callback missing authorization code.";
constexpr std::string_view kNotFoundReply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

using Control = CallbackServerTask::Control;
using Clock = std::chrono::steady_clock;

// Content-Length counts the body's bytes: a 10-byte body gives "Content-Length: 10".
std::string page_reply(std::string_view status_line, std::string_view body) {
  std::string reply(status_line);
  reply += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  reply += std::to_string(body.size());
  reply += "\r\nConnection: close\r\n\r\n";
  reply += body;
  return reply;
}

enum class Wait { Ready, Aborted };

// Waits until `fd` is ready for `events` or the server is to stop.
Wait wait_for(int fd, short events, const Control& control) {
  // The poll has no timeout and EINTR retries it. Any revents on the wake-up, even an error flag,
  // counts as an abort.
  for (;;) {
    if (control.abort_requested.load()) return Wait::Aborted;
    std::array<pollfd, 2> fds{{{fd, events, 0}, {control.wake.get(), POLLIN, 0}}};
    const int count = ::poll(fds.data(), fds.size(), -1);
    if (count < 0 && errno == EINTR) continue;
    if (fds[1].revents != 0 || control.abort_requested.load()) return Wait::Aborted;
    if (count > 0) return Wait::Ready;
  }
}

// EINTR counts as "try again" here, so callers retry the call instead of failing.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// Sends every byte; a send that takes none counts as a failure.
std::optional<Result<void, AppError>> write_all(int fd, std::string_view data, const Control& control) {
  while (!data.empty()) {
    if (wait_for(fd, POLLOUT, control) == Wait::Aborted) return std::nullopt;
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (would_block(errno)) continue;
      return Status<>(AppError::io(os_error_text(errno)));
    }
    if (sent == 0) return Status<>(AppError::io("failed to write whole buffer"));
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return Status<>();
}

// Owned by the thread's lambda through a shared_ptr; `listener` is the fd taken from the
// CallbackListener.
struct ServerState {
  UniqueFd listener;
  std::shared_ptr<CallbackSlot> slot;
  std::string expected_path;
  CallbackServerLimits limits;
  std::shared_ptr<Control> control;
};

// What one request led to: an outcome, or a refusal after which the server waits on.
struct Handled {
  std::optional<Result<CallbackParams>> outcome;  // empty: refused, keep listening
};

// The request target: the second piece of the first line, split at runs of white space.
std::optional<std::string> request_target(std::string_view request) {
  // With no newline, npos makes substr take the whole request. "GET /cb?code=x HTTP/1.1\r\n"
  // yields "/cb?code=x".
  std::string_view line = request.substr(0, request.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  const auto pieces = text::split_white_space(line);
  if (pieces.size() < 2) return std::nullopt;
  return std::string(pieces[1]);
}

// Answers the request as read_callback_request says. nullopt: aborted while writing.
std::optional<Handled> handle_request(int connection, std::string_view request, const ServerState& state) {
  CallbackRequest read = read_callback_request(request, state.expected_path);
  std::string page;
  switch (read.answer) {
    case CallbackRequest::Answer::NotFound: {
      // Not the callback (a stray request or a probe): refused, and the slot stays untouched. The
      // short reply fits the fresh socket's buffer; a peer that has gone away is no concern here.
      [[maybe_unused]] const ssize_t sent =
          ::send(connection, kNotFoundReply.data(), kNotFoundReply.size(), MSG_NOSIGNAL);
      return Handled{};
    }
    // The callback without a code gets no reply page; its error outcome still ends the server.
    case CallbackRequest::Answer::Nothing: return Handled{std::move(read.outcome)};
    case CallbackRequest::Answer::ErrorPage: page = error_page_reply(read.page_message); break;
    case CallbackRequest::Answer::SuccessPage: page = success_page_reply(); break;
  }
  const auto written = write_all(connection, page, *state.control);
  if (!written) return std::nullopt;
  // A failed page write replaces the read's outcome with the Io error, even when a code was found.
  if (!written->ok()) return Handled{Result<CallbackParams>(written->error())};
  return Handled{std::move(read.outcome)};
}

// Accepts every connection that is waiting. When too many are open, the one open longest (and so
// silent longest) makes room: a flood of idle connections never shuts out the browser's callback.
Status<> accept_waiting(const ServerState& state, std::vector<CallbackConnection>& connections) {
  // Loops until accept would block. ECONNABORTED is a connection that went away before it was
  // accepted and is skipped.
  for (;;) {
    UniqueFd socket(::accept4(state.listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!socket.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (would_block(errno)) return {};
      return AppError::io("OAuth callback accept failed: " + os_error_text(errno));
    }
    // Connections stay in accept order (emplace_back here, order kept in `serve`), so the front
    // one is the oldest.
    if (connections.size() >= kMaxOpenConnections) connections.erase(connections.begin());
    connections.emplace_back(std::move(socket), Clock::now() + state.limits.request_head_time);
  }
}

int poll_timeout_ms(Clock::time_point now, Clock::time_point until) {
  // Rounding up keeps 0.4 ms left from becoming a zero timeout that would spin: 1500.2 ms gives
  // 1501. The clamp turns a past deadline into 0 and caps huge values at INT_MAX.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, std::numeric_limits<int>::max()));
}

// nullopt: aborted, or the window passed. Otherwise the outcome to store.
std::optional<Result<CallbackParams>> serve(const ServerState& state) {
  const Control& control = *state.control;
  // The window starts when serving starts, not when the sign-in began.
  const Clock::time_point window_end = Clock::now() + state.limits.lifetime;
  std::vector<CallbackConnection> connections;
  std::vector<pollfd> watched;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= window_end) return std::nullopt;
    // Drops every connection whose head deadline has passed before building the poll set.
    std::erase_if(connections, [now](const CallbackConnection& connection) { return connection.deadline() <= now; });

    Clock::time_point wake_at = window_end;
    // Index 0 is the wake-up and index 1 the listener; connection i sits at index i + 2, which the
    // loop below relies on.
    watched.assign({{control.wake.get(), POLLIN, 0}, {state.listener.get(), POLLIN, 0}});
    for (const CallbackConnection& connection : connections) {
      wake_at = std::min(wake_at, connection.deadline());
      watched.push_back({connection.fd(), POLLIN, 0});
    }
    if (::poll(watched.data(), watched.size(), poll_timeout_ms(now, wake_at)) < 0) {
      if (errno == EINTR) continue;
      return Result<CallbackParams>(AppError::io("OAuth callback accept failed: " + os_error_text(errno)));
    }
    // The abort is checked before any connection is read, so an aborted server answers no further
    // request.
    if (watched[0].revents != 0 || control.abort_requested.load()) return std::nullopt;

    // Connections that closed, or whose request was refused, are left out and so dropped.
    std::vector<CallbackConnection> still_open;
    for (std::size_t index = 0; index < connections.size(); ++index) {
      CallbackConnection& connection = connections[index];
      if (watched[index + 2].revents == 0) {
        still_open.push_back(std::move(connection));
        continue;
      }
      switch (connection.read_available()) {
        case CallbackConnection::Read::Waiting: still_open.push_back(std::move(connection)); break;
        case CallbackConnection::Read::Closed: break;
        case CallbackConnection::Read::Complete: {
          const std::string request = text::decode_utf8_lossy(connection.head());
          auto handled = handle_request(connection.fd(), request, state);
          if (!handled) return std::nullopt;
          // An early return drops the rest of the open connections along with the vectors.
          if (handled->outcome) return std::move(*handled->outcome);
          break;
        }
      }
    }
    connections = std::move(still_open);
    // Accepted only after the reads, so new sockets join the poll set in the next round and the
    // index mapping stays right.
    if (watched[1].revents != 0) {
      if (auto accepted = accept_waiting(state, connections); !accepted.ok()) {
        return Result<CallbackParams>(accepted.error());
      }
    }
  }
}

void run_server(ServerState& state, const StopSignal& stop) {
  Control& control = *state.control;
  // The application's stop reaches the server's waits through the same wake-up as an abort.
  const std::stop_callback on_stop(stop.token(), [&control] { control.request_abort(); });
  // Whatever happens below, the server ends as ended and its slot closed: an abort, a logout or a
  // new sign-in waits for that mark while holding the sign-in state, and complete_login stops
  // waiting for a slot that will stay empty.
  struct EndMark {
    Control& control;
    CallbackSlot& slot;
    ~EndMark() {
      slot.close();
      control.mark_ended();
    }
  } const end_mark{control, *state.slot};
  std::optional<Result<CallbackParams>> outcome;
  // An exception from `serve` becomes an Io outcome, so `complete_login` still gets a display text
  // instead of a slot that only closes.
  try {
    outcome = serve(state);
  } catch (const std::exception& error) {
    outcome = Result<CallbackParams>(AppError::io(std::string("OAuth callback server failed: ") + error.what()));
  }
  // The port is freed before the outcome becomes visible in the slot.
  state.listener.reset();  // no further connection is ever accepted
  // An aborted server stores nothing, even when it has a result; an empty outcome (window passed)
  // stores nothing either.
  if (outcome && !control.abort_requested.load()) {
    if (outcome->ok()) {
      state.slot->store(std::move(*outcome).value());
    } else {
      state.slot->store(outcome->error().display_text());
    }
  }
}

}  // namespace

CallbackRequest read_callback_request(std::string_view request, std::string_view expected_path) {
  using Answer = CallbackRequest::Answer;
  const auto unauthorized = [](std::string message) {
    return CallbackRequest{Answer::Nothing, Result<CallbackParams>(AppError::unauthorized(std::move(message))), ""};
  };
  // Without a target that makes a URL there is no path to match: not the callback.
  const auto target = request_target(request);
  if (!target) return CallbackRequest{};
  // The fixed origin turns the origin-form target into a URL that can be parsed: "/cb?code=a" has
  // path "/cb" and query "code=a".
  auto url = url::Url::parse("http://localhost" + *target);
  if (!url.ok() || url->path() != expected_path) return CallbackRequest{};

  const FormPairs pairs = parse_form_urlencoded(url->query().value_or(""));
  // `error` wins over `code`. The page and the outcome show `error_description` when it is
  // present, or else `error`'s value.
  if (const auto error = first_form_value(pairs, "error")) {
    std::string message = first_form_value(pairs, "error_description").value_or(*error);
    return CallbackRequest{Answer::ErrorPage, Result<CallbackParams>(AppError::unauthorized(message)), message};
  }
  auto code = first_form_value(pairs, "code");
  if (!code) return unauthorized(std::string(kMissingCodeMessage));
  // A present but empty `code` ("code=") still counts as success; `state` stays empty when it is
  // absent.
  return CallbackRequest{Answer::SuccessPage,
                         Result<CallbackParams>(CallbackParams{std::move(*code), first_form_value(pairs, "state")}), ""};
}

void CallbackSlot::store(CallbackOutcome outcome) {
  std::lock_guard lock(mutex_);
  // The first store wins, and a closed slot takes none, so an outcome can never appear after the
  // close.
  if (!outcome_ && !closed_) outcome_ = std::move(outcome);
}

void CallbackSlot::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

std::optional<CallbackOutcome> CallbackSlot::peek() const {
  std::lock_guard lock(mutex_);
  // Returns a copy and leaves the outcome in place for later peeks.
  return outcome_;
}

bool CallbackSlot::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

// Escapes the five HTML-special characters: "a<b&c" becomes "a&lt;b&amp;c".
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string error_page_reply(std::string_view message) {
  return page_reply("HTTP/1.1 400 Bad Request", "<html><body><h1>Sign-in stopped</h1><p>" + html_escape(message) +
                                                    "</p><p>You can return to Zelqor.</p></body></html>");
}

std::string success_page_reply() {
  return page_reply("HTTP/1.1 200 OK", "<html><body><h1>Signed in</h1><p>You can return to Zelqor.</p></body></html>");
}

Result<CallbackServerTask> CallbackServerTask::start(BackgroundTasks& tasks, CallbackListener listener,
                                                     std::shared_ptr<CallbackSlot> slot, std::string expected_path,
                                                     CallbackServerLimits limits) {
  auto control = std::make_shared<Control>();
  // The eventfd is created before any thread starts, so a failure here leaves nothing to stop.
  control->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!control->wake.valid()) return AppError::io("unable to start OAuth callback listener: " + os_error_text(errno));
  // If spawning fails, the listener's fd closes when `state` is released, so no port stays bound.
  auto state = std::make_shared<ServerState>(ServerState{listener.release(), std::move(slot), std::move(expected_path), limits, control});
  bool started = false;
  std::string failure = "the application is stopping";
  try {
    // A false return from spawn means the application is stopping; a system_error means no thread
    // could be made.
    started = tasks.spawn("oauth callback", [state](const StopSignal& stop) { run_server(*state, stop); });
  } catch (const std::system_error& error) {
    failure = error.what();
  }
  if (!started) return AppError::io("unable to start OAuth callback listener: " + failure);
  return CallbackServerTask(std::move(control));
}

void CallbackServerTask::abort() {
  // A moved-from handle has no control and does nothing.
  if (!control_) return;
  control_->request_abort();
  std::unique_lock lock(control_->mutex);
  // For a server that has already ended the predicate holds at once; the eventfd write before it
  // is harmless.
  control_->ended_changed.wait(lock, [this] { return control_->ended; });
}

bool CallbackServerTask::ended() const {
  // A handle without control counts as ended.
  if (!control_) return true;
  std::lock_guard lock(control_->mutex);
  return control_->ended;
}

}  // namespace zelqor::auth
