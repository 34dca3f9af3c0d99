#include "window/main_thread_reply.hpp"

#include <atomic>
#include <memory>
#include <string>

#include "window/guarded_callback.hpp"
#include "window/scheme_response.hpp"

namespace zelqor::window {

namespace {

// What travels to the main thread: the request (its last reference is dropped there too) and the
// envelope.
struct Delivery {
  GObjectPtr<WebKitURISchemeRequest> request;
  std::string envelope;
};

gboolean deliver(gpointer data) {
  auto* delivery = static_cast<Delivery*>(data);
  if (!run_guarded("delivering a command reply",
                   [&] { finish_with_envelope(delivery->request.get(), std::move(delivery->envelope)); })) {
    finish_failed(delivery->request.get());
  }
  return G_SOURCE_REMOVE;
}

void post_to_main_thread(std::unique_ptr<Delivery> delivery) {
  // Always through the loop, even from the main thread: g_main_context_invoke would run it on a
  // worker that happened to acquire an idle context (before the loop runs, or after it ends).
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, deliver, delivery.release(),
                        [](gpointer data) { delete static_cast<Delivery*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

class PendingReply {
 public:
  PendingReply(GObjectPtr<WebKitURISchemeRequest> request, std::string command)
      : request_(std::move(request)), command_(std::move(command)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  ~PendingReply() { answer(error_envelope("Command " + command_ + " ended without a reply")); }

  void answer(std::string envelope) {
    if (answered_.exchange(true)) return;
    // Only the first caller gets here, so moving the request out is not raced.
    post_to_main_thread(std::make_unique<Delivery>(Delivery{std::move(request_), std::move(envelope)}));
  }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

}  // namespace

ReplySink main_thread_reply(GObjectPtr<WebKitURISchemeRequest> request, std::string command) {
  auto pending = std::make_shared<PendingReply>(std::move(request), std::move(command));
  return [pending](std::string envelope) { pending->answer(std::move(envelope)); };
}

}  // namespace zelqor::window
