#include "auth/callback_server.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <stop_token>
#include <system_error>

#include "auth/form_encoding.hpp"
#include "base/os_error.hpp"
#include "base/text.hpp"
#include "url/url.hpp"

namespace zelqor::auth {

struct CallbackServerTask::Control {
  UniqueFd wake;  // an eventfd: readable once the server is to stop
  std::atomic<bool> abort_requested{false};
  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = false;

  void request_abort() {
    abort_requested.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
  }
  void mark_ended() {
    {
      std::lock_guard lock(mutex);
      ended = true;
    }
    ended_changed.notify_all();
  }
};

namespace {

constexpr std::size_t kRequestBufferBytes = 8192;
constexpr std::string_view kNoTargetMessage = "OAuth callback did not include a request target.";
constexpr std::string_view kMissingCodeMessage = "OAuth callback missing authorization code.";
constexpr std::string_view kNotFoundReply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

using Control = CallbackServerTask::Control;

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
  for (;;) {
    if (control.abort_requested.load()) return Wait::Aborted;
    std::array<pollfd, 2> fds{{{fd, events, 0}, {control.wake.get(), POLLIN, 0}}};
    const int count = ::poll(fds.data(), fds.size(), -1);
    if (count < 0 && errno == EINTR) continue;
    if (fds[1].revents != 0 || control.abort_requested.load()) return Wait::Aborted;
    if (count > 0) return Wait::Ready;
  }
}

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

struct ServerState {
  UniqueFd listener;
  std::shared_ptr<CallbackSlot> slot;
  std::string expected_path;
  std::shared_ptr<Control> control;
};

// What one request led to: an outcome, or a refusal after which the server waits on.
struct Handled {
  std::optional<Result<CallbackParams>> outcome;  // empty: refused, keep listening
};

// The request target: the second piece of the first line, split at runs of white space.
std::optional<std::string> request_target(std::string_view request) {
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
    case CallbackRequest::Answer::NotFound:
      // Not the callback (a stray request or a probe): refused, and the slot stays untouched.
      if (!write_all(connection, kNotFoundReply, *state.control)) return std::nullopt;
      return Handled{};
    case CallbackRequest::Answer::Nothing: return Handled{std::move(read.outcome)};
    case CallbackRequest::Answer::ErrorPage: page = error_page_reply(read.page_message); break;
    case CallbackRequest::Answer::SuccessPage: page = success_page_reply(); break;
  }
  const auto written = write_all(connection, page, *state.control);
  if (!written) return std::nullopt;
  if (!written->ok()) return Handled{Result<CallbackParams>(written->error())};
  return Handled{std::move(read.outcome)};
}

// nullopt: aborted. Otherwise the outcome to store.
std::optional<Result<CallbackParams>> serve(const ServerState& state) {
  const Control& control = *state.control;
  for (;;) {
    if (wait_for(state.listener.get(), POLLIN, control) == Wait::Aborted) return std::nullopt;
    UniqueFd connection(::accept4(state.listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection.valid()) {
      if (would_block(errno)) continue;
      return Result<CallbackParams>(AppError::io("OAuth callback accept failed: " + os_error_text(errno)));
    }
    if (wait_for(connection.get(), POLLIN, control) == Wait::Aborted) return std::nullopt;
    std::array<char, kRequestBufferBytes> buffer{};
    ssize_t received = -1;
    do {
      received = ::recv(connection.get(), buffer.data(), buffer.size(), 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) return Result<CallbackParams>(AppError::io(os_error_text(errno)));

    const std::string request = text::decode_utf8_lossy(std::string_view(buffer.data(), static_cast<std::size_t>(received)));
    auto handled = handle_request(connection.get(), request, state);
    if (!handled) return std::nullopt;
    if (handled->outcome) return std::move(*handled->outcome);
  }
}

void run_server(ServerState& state, const StopSignal& stop) {
  Control& control = *state.control;
  // The application's stop reaches the server's waits through the same wake-up as an abort.
  const std::stop_callback on_stop(stop.token(), [&control] { control.request_abort(); });
  // Whatever happens below, the server ends as ended: an abort, a logout or a new sign-in waits
  // for that mark while holding the sign-in state.
  struct EndMark {
    Control& control;
    ~EndMark() { control.mark_ended(); }
  } const end_mark{control};
  std::optional<Result<CallbackParams>> outcome;
  try {
    outcome = serve(state);
  } catch (const std::exception& error) {
    outcome = Result<CallbackParams>(AppError::io(std::string("OAuth callback server failed: ") + error.what()));
  }
  state.listener.reset();  // no further connection is ever accepted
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
  const auto target = request_target(request);
  if (!target) return unauthorized(std::string(kNoTargetMessage));
  auto url = url::Url::parse("http://localhost" + *target);
  if (!url.ok()) return unauthorized("invalid callback URL: " + std::string(url.error().message()));
  if (url->path() != expected_path) return CallbackRequest{};

  const FormPairs pairs = parse_form_urlencoded(url->query().value_or(""));
  if (const auto error = first_form_value(pairs, "error")) {
    std::string message = first_form_value(pairs, "error_description").value_or(*error);
    return CallbackRequest{Answer::ErrorPage, Result<CallbackParams>(AppError::unauthorized(message)), message};
  }
  auto code = first_form_value(pairs, "code");
  if (!code) return unauthorized(std::string(kMissingCodeMessage));
  return CallbackRequest{Answer::SuccessPage,
                         Result<CallbackParams>(CallbackParams{std::move(*code), first_form_value(pairs, "state")}), ""};
}

void CallbackSlot::store(CallbackOutcome outcome) {
  std::lock_guard lock(mutex_);
  if (!outcome_) outcome_ = std::move(outcome);
}

std::optional<CallbackOutcome> CallbackSlot::peek() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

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
                                                     std::shared_ptr<CallbackSlot> slot, std::string expected_path) {
  auto control = std::make_shared<Control>();
  control->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!control->wake.valid()) return AppError::io("unable to start OAuth callback listener: " + os_error_text(errno));
  auto state = std::make_shared<ServerState>(ServerState{listener.release(), std::move(slot), std::move(expected_path), control});
  bool started = false;
  std::string failure = "the application is stopping";
  try {
    started = tasks.spawn("oauth callback", [state](const StopSignal& stop) { run_server(*state, stop); });
  } catch (const std::system_error& error) {
    failure = error.what();
  }
  if (!started) return AppError::io("unable to start OAuth callback listener: " + failure);
  return CallbackServerTask(std::move(control));
}

void CallbackServerTask::abort() {
  if (!control_) return;
  control_->request_abort();
  std::unique_lock lock(control_->mutex);
  control_->ended_changed.wait(lock, [this] { return control_->ended; });
}

bool CallbackServerTask::ended() const {
  if (!control_) return true;
  std::lock_guard lock(control_->mutex);
  return control_->ended;
}

}  // namespace zelqor::auth
