#include "bridge/page_server.hpp"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <future>

#include "base/background_tasks.hpp"
#include "base/log.hpp"

namespace zelqor::bridge {
namespace {

constexpr std::string_view kLogTarget = "zelq_audit::bridge::page_server";
constexpr const char* kLoopback = "127.0.0.1";

// Each connection gets a thread of its own: a call may wait a long time for its command (a
// sign-in holds one for up to a minute and a half), and a fixed pool would let such waits starve
// the page's other calls.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    tasks_.spawn("page connection", [fn = std::move(fn)](const StopSignal&) { fn(); });
  }
  void shutdown() override { tasks_.stop_and_join(); }

 private:
  BackgroundTasks tasks_;
};

bool is_json_content_type(const std::string& value) {
  constexpr std::string_view kJson = "application/json";
  if (value.size() < kJson.size()) return false;
  for (std::size_t i = 0; i < kJson.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(value[i])) != kJson[i]) return false;
  }
  const std::string_view rest = std::string_view(value).substr(kJson.size());
  return rest.empty() || rest.front() == ';' || rest.front() == ' ';
}

bool same_secret(const std::string& given, const std::string& expected) {
  return given.size() == expected.size() && !expected.empty() &&
         CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

void refuse(httplib::Response& response, const std::string& reason) {
  response.status = 403;
  response.set_content(envelope_text(rejection_reply(reason)), "application/json");
}

}  // namespace

Result<std::string, std::string> make_page_token() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return fail(std::string("no random bytes for the page token"));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : bytes) {
    token += kHex[byte >> 4];
    token += kHex[byte & 0x0f];
  }
  return token;
}

PageServer::PageServer(const Dispatcher& dispatcher, AssetTable assets, PageServerOptions options)
    : dispatcher_(dispatcher),
      assets_(assets),
      options_(std::move(options)),
      server_(std::make_unique<httplib::Server>()) {
  server_->new_task_queue = [] { return new ThreadPerConnection(); };
  server_->set_payload_max_length(options_.max_body_bytes);
  server_->set_keep_alive_timeout(options_.keep_alive.count());
  server_->set_keep_alive_max_count(1000);
  // Small replies written in pieces must not wait for delayed acknowledgements.
  server_->set_tcp_nodelay(true);
  install_routes();
}

PageServer::~PageServer() { stop(); }

Result<int, std::string> PageServer::bind() {
  const bool bound = options_.port == 0 ? (port_ = server_->bind_to_any_port(kLoopback)) > 0
                                        : server_->bind_to_port(kLoopback, options_.port);
  if (!bound) return fail("cannot listen on " + std::string(kLoopback) + ":" + std::to_string(options_.port));
  if (options_.port != 0) port_ = options_.port;
  return port_;
}

void PageServer::serve() { server_->listen_after_bind(); }

void PageServer::stop() { server_->stop(); }

std::string PageServer::page_address() const {
  return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + "/#token=" + options_.token;
}

void PageServer::install_routes() {
  // Refusals that hold for every request, before any route runs.
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    response.set_header("X-Content-Type-Options", "nosniff");
    if (request.method == "OPTIONS") {
      refuse(response, "OPTIONS requests are not served");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A page loaded under another host name (DNS rebinding) must not reach the server.
    if (request.get_header_value("Host") != std::string(kLoopback) + ":" + std::to_string(port_)) {
      refuse(response, "unexpected Host");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // What the HTTP layer refuses on its own (a body over the limit, an unknown route, a malformed
  // request) still answers in the reply envelope, so the page's call is rejected with a text.
  const httplib::Server::HandlerWithResponse envelope_for_errors = [](const httplib::Request&,
                                                                       httplib::Response& response) {
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const std::string reason = response.status == 413
                                   ? "the request body is too large"
                                   : "request refused with status " + std::to_string(response.status);
    response.set_content(envelope_text(rejection_reply(reason)), "application/json");
    return httplib::Server::HandlerResponse::Handled;
  };
  server_->set_error_handler(envelope_for_errors);

  server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    const EmbeddedAsset* asset = assets_.find(request.path);
    if (asset == nullptr) {
      response.status = 404;
      response.set_content("Not found", "text/plain");
      return;
    }
    auto bytes = decompress_asset(*asset);
    if (!bytes) {
      log::error(kLogTarget, "embedded asset {} does not decompress", asset->path);
      response.status = 500;
      return;
    }
    response.set_content(std::move(*bytes), std::string(content_type_for(asset->path)));
  });

  server_->Post(R"(/ipc/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
    if (request.has_header("Origin") &&
        request.get_header_value("Origin") != "http://" + std::string(kLoopback) + ":" + std::to_string(port_)) {
      refuse(response, "foreign Origin");
      return;
    }
    if (!same_secret(request.get_header_value(std::string(kTokenHeader).c_str()), options_.token)) {
      refuse(response, "missing or wrong token");
      return;
    }
    if (!is_json_content_type(request.get_header_value("Content-Type")) || !nlohmann::json::accept(request.body)) {
      refuse(response, "the body must be JSON");
      return;
    }
    std::promise<Reply> reply;
    std::future<Reply> replied = reply.get_future();
    dispatcher_.dispatch(request.matches[1].str(), CallBody::json(request.body),
                         [&reply](Reply sent) { reply.set_value(std::move(sent)); });
    response.set_header("Cache-Control", "no-store");
    response.set_content(envelope_text(replied.get()), "application/json");
  });
}

}  // namespace zelqor::bridge
