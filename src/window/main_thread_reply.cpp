#include "window/main_thread_reply.hpp"

#include <atomic>
#include <memory>
#include <string>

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
  finish_with_envelope(delivery->request.get(), std::move(delivery->envelope));
  return G_SOURCE_REMOVE;
}

void post_to_main_thread(std::unique_ptr<Delivery> delivery) {
  // Runs at once when we already are on the main thread, else from its loop.
  g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT, deliver, delivery.release(),
                             [](gpointer data) { delete static_cast<Delivery*>(data); });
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
