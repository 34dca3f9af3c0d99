#pragma once

// The page server: the page and its command calls over HTTP on 127.0.0.1, for starts without the
// desktop window. Only the page it served can call: every request needs the server's own Host,
// and every POST /ipc/<command> the per-process token (header X-Zelqor-Token, handed to the page
// in the address fragment), no foreign or empty Origin and a JSON body; OPTIONS is refused
// outright. All of this is judged from the request head, before any body byte is read.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "bridge/assets.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/loopback_server.hpp"

namespace zelqor::bridge {

inline constexpr std::string_view kTokenHeader = "X-Zelqor-Token";
inline constexpr std::size_t kMaxCallBodyBytes = 16 * 1024 * 1024;

// 32 random bytes as 64 lowercase hex digits.
Result<std::string, std::string> make_page_token();

// Whether a Host field names the server on 127.0.0.1:`port`: "127.0.0.1:PORT", or "127.0.0.1"
// alone on port 80, where browsers leave the default port out.
bool names_own_host(std::string_view host, int port);
// Whether an Origin field is the page the server on 127.0.0.1:`port` served, likewise.
bool is_own_origin(std::string_view origin, int port);

struct PageServerOptions {
  int port = 0;  // 0: any free port
  std::string token;
  std::size_t max_body_bytes = kMaxCallBodyBytes;
  std::chrono::milliseconds keep_alive{5000};
  // The whole head of a request must arrive within this time.
  std::chrono::milliseconds head_timeout{5000};
  std::size_t max_connections = 128;
};

class PageServer : private HttpHandler {
 public:
  // `clock` measures the time-outs and must outlive the server.
  PageServer(const Dispatcher& dispatcher, AssetTable assets, PageServerOptions options,
             const ServerClock& clock = steady_server_clock());
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;
  ~PageServer() override;

  // Binds 127.0.0.1 and returns the port, or the reason it could not ("… the port is already in
  // use" when another socket has it).
  Result<int, std::string> bind();
  // Serves until stop(); call after bind().
  void serve();
  void stop();

  [[nodiscard]] int port() const { return port_; }
  // http://127.0.0.1:PORT/#token=…
  [[nodiscard]] std::string page_address() const;

 private:
  std::optional<HttpResponse> check_head(const RequestHead& head) override;
  void handle(const RequestHead& head, std::string body, HttpResponder respond) override;
  HttpResponse refusal(int status) override;

  [[nodiscard]] std::string own_origin() const;
  HttpResponse serve_asset(std::string_view path) const;

  const Dispatcher& dispatcher_;
  AssetTable assets_;
  PageServerOptions options_;
  std::unique_ptr<LoopbackServer> server_;
  int port_ = 0;
};

}  // namespace zelqor::bridge
