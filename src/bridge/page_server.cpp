/*
 * Serves the embedded page and its command calls through the loopback server. check_head screens
 * each request's head on the connection thread before any body is read. handle then answers on a
 * handler thread: a GET goes to the asset table, and a POST under /ipc/ goes to the dispatcher,
 * whose reply is wrapped in the JSON envelope. The port recorded by a successful bind() feeds the
 * Host and Origin checks and the page address, so bind() must precede serve(). Refusals answer in
 * the same envelope, including those the HTTP layer makes on its own.
 */
#include "bridge/page_server.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

#include "base/ascii_case.hpp"
#include "base/log.hpp"
#include "base/percent_decode.hpp"

namespace zelqor::bridge {
namespace {

constexpr std::string_view kLogTarget = "zelq_audit::bridge::page_server";
constexpr std::string_view kLoopback = "127.0.0.1";
constexpr std::string_view kCommandPrefix = "/ipc/";
constexpr int kDefaultHttpPort = 80;

// Matches in any letter case, either alone or followed by ';' or a space. So "Application/JSON;
// charset=utf-8" passes, while "application/jsonp" fails because 'p' follows.
bool is_json_content_type(std::string_view value) {
  constexpr std::string_view kJson = "application/json";
  if (value.size() < kJson.size() || !equals_ignoring_ascii_case(value.substr(0, kJson.size()), kJson)) {
    return false;
  }
  const std::string_view rest = value.substr(kJson.size());
  return rest.empty() || rest.front() == ';' || rest.front() == ' ';
}

// An empty configured token matches nothing: a server started without a secret admits no call.
bool same_secret(std::string_view given, const std::string& expected) {
  // Sizes are compared first, and CRYPTO_memcmp then takes the same time wherever the bytes
  // differ.
  return !expected.empty() && given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

HttpResponse envelope_response(int status, Reply reply) {
  return HttpResponse{status, "application/json", envelope_text(std::move(reply)),
                      {{"X-Content-Type-Options", "nosniff"}}};
}

HttpResponse refuse(int status, const std::string& reason) {
  return envelope_response(status, rejection_reply(reason));
}

}  // namespace

bool names_own_host(std::string_view host, int port) {
  if (port == kDefaultHttpPort && host == kLoopback) return true;
  return host == std::string(kLoopback) + ":" + std::to_string(port);
}

bool is_own_origin(std::string_view origin, int port) {
  constexpr std::string_view kScheme = "http://";
  return origin.starts_with(kScheme) && names_own_host(origin.substr(kScheme.size()), port);
}

Result<std::string, std::string> make_page_token() {
  // The 32 random bytes become 64 lowercase hex characters, high nibble first, so byte 0xa7 gives
  // "a7".
  std::array<unsigned char, 32> bytes{};
  // If RAND_bytes fails, an error is returned and no token is made.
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

PageServer::PageServer(const Dispatcher& dispatcher, AssetTable assets, PageServerOptions options,
                       const ServerClock& clock)
    : dispatcher_(dispatcher), assets_(assets), options_(std::move(options)) {
  // Only these four limits come from the options. Head size, body and write time-outs, and handler
  // thread count keep their LoopbackLimits defaults.
  LoopbackLimits limits;
  limits.max_body_bytes = options_.max_body_bytes;
  limits.idle_timeout = options_.keep_alive;
  limits.head_timeout = options_.head_timeout;
  limits.max_connections = options_.max_connections;
  HttpHandler& handler = *this;
  server_ = std::make_unique<LoopbackServer>(handler, limits, clock);
}

PageServer::~PageServer() { stop(); }

Result<int, std::string> PageServer::bind() {
  auto port = server_->bind(options_.port);
  // port_ stays 0 on failure. When options_.port is 0, it records the port the kernel chose.
  if (port.ok()) port_ = *port;
  return port;
}

void PageServer::serve() { server_->serve(); }

void PageServer::stop() { server_->stop(); }

// The token travels in the fragment, which browsers never send to the server. The page must read
// it and send it back in kTokenHeader.
std::string PageServer::page_address() const { return own_origin() + "/#token=" + options_.token; }

std::string PageServer::own_origin() const { return "http://" + std::string(kLoopback) + ":" + std::to_string(port_); }

std::optional<HttpResponse> PageServer::check_head(const RequestHead& head) {
  // A preflight is never granted, so a cross-origin page cannot win permission for custom headers.
  if (head.method == "OPTIONS") return refuse(403, "OPTIONS requests are not served");
  // A page loaded under another host name (DNS rebinding) must not reach the server.
  if (head.header_count("Host") != 1 || !names_own_host(*head.header("Host"), port_)) {
    return refuse(403, "unexpected Host");
  }
  if (head.method == "GET") {
    // Only the page's calls carry a body; anyone who can name the Host could send one with a GET.
    const auto framing = body_framing(head);
    // A failed body_framing (malformed framing) and any framed body on a GET are both refused
    // before a byte of body is read.
    if (!framing || framing->kind != BodyFraming::Kind::None) return refuse(400, "request refused with status 400");
    return std::nullopt;
  }
  if (head.method != "POST") return refuse(405, "request refused with status 405");
  if (!head.path().starts_with(kCommandPrefix)) return refuse(404, "request refused with status 404");
  // A page of another origin names it; an empty Origin is no proof of coming from our page either.
  if (const auto origin = head.header("Origin"); origin && !is_own_origin(*origin, port_)) {
    return refuse(403, "foreign Origin");
  }
  // A missing header compares as "", which same_secret never accepts.
  if (!same_secret(head.header(kTokenHeader).value_or(""), options_.token)) {
    return refuse(403, "missing or wrong token");
  }
  // Only the declared type is checked here; handle parses the body itself.
  if (!is_json_content_type(head.header("Content-Type").value_or(""))) return refuse(403, "the body must be JSON");
  return std::nullopt;
}

void PageServer::handle(const RequestHead& head, std::string body, HttpResponder respond) {
  // Malformed percent-encoding gets a 400 envelope through refusal().
  const auto path = percent_decode_path(head.path());
  if (!path) {
    respond(refusal(400));
    return;
  }
  if (head.method == "GET") {
    respond(serve_asset(*path));
    return;
  }
  // check_head guaranteed the literal prefix, so "/ipc/open%20file" yields the command "open
  // file", while "/ipc/" alone yields nothing and gets 404.
  const std::string command = path->substr(kCommandPrefix.size());
  if (command.empty()) {
    respond(refusal(404));
    return;
  }
  // A body that is not valid JSON gets the same 403 text as a wrong Content-Type.
  if (!nlohmann::json::accept(body)) {
    respond(refuse(403, "the body must be JSON"));
    return;
  }
  // The callback keeps its own copy of respond and may run later on any thread. Every reply goes
  // out as 200 and is never cached.
  dispatcher_.dispatch(command, CallBody::json(std::move(body)), [respond](Reply sent) {
    HttpResponse response = envelope_response(200, std::move(sent));
    response.headers.push_back({"Cache-Control", "no-store"});
    respond(std::move(response));
  });
}

HttpResponse PageServer::serve_asset(std::string_view path) const {
  // Assets are looked up by the decoded path. A missing one gets a plain-text 404, and a failed
  // decompression is logged and gets an empty 500.
  const EmbeddedAsset* asset = assets_.find(path);
  if (asset == nullptr) return HttpResponse{404, "text/plain", "Not found", {{"X-Content-Type-Options", "nosniff"}}};
  auto bytes = decompress_asset(*asset);
  if (!bytes) {
    log::error(kLogTarget, "embedded asset {} does not decompress", asset->path);
    return HttpResponse{500, "text/plain", "", {{"X-Content-Type-Options", "nosniff"}}};
  }
  return HttpResponse{200, std::string(content_type_for(asset->path)), std::move(*bytes),
                      {{"X-Content-Type-Options", "nosniff"}}};
}

// What the HTTP layer refuses on its own still answers in the reply envelope, so the page's call
// is rejected with a text.
HttpResponse PageServer::refusal(int status) {
  // 413 gets its own text; every other status reads "request refused with status N".
  return refuse(status, status == 413 ? "the request body is too large"
                                      : "request refused with status " + std::to_string(status));
}

}  // namespace zelqor::bridge
