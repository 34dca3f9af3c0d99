#pragma once

// The page server: the page and its command calls over HTTP on 127.0.0.1, for starts without the
// desktop window. Only the page it served can call: every POST /ipc/<command> needs the
// per-process token (header X-Zelqor-Token, handed to the page in the address fragment), the
// server's own Host, no foreign Origin and a JSON body; OPTIONS is refused outright.

#include <chrono>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "bridge/assets.hpp"
#include "bridge/dispatch.hpp"

namespace httplib {
class Server;
}

namespace zelqor::bridge {

inline constexpr std::string_view kTokenHeader = "X-Zelqor-Token";
inline constexpr std::size_t kMaxCallBodyBytes = 16 * 1024 * 1024;

// 32 random bytes as 64 lowercase hex digits.
Result<std::string, std::string> make_page_token();

struct PageServerOptions {
  int port = 0;  // 0: any free port
  std::string token;
  std::size_t max_body_bytes = kMaxCallBodyBytes;
  std::chrono::seconds keep_alive{5};
};

class PageServer {
 public:
  PageServer(const Dispatcher& dispatcher, AssetTable assets, PageServerOptions options);
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;
  ~PageServer();

  // Binds 127.0.0.1 and returns the port, or the reason it could not.
  Result<int, std::string> bind();
  // Serves until stop(); call after bind().
  void serve();
  void stop();

  [[nodiscard]] int port() const { return port_; }
  // http://127.0.0.1:PORT/#token=…
  [[nodiscard]] std::string page_address() const;

 private:
  void install_routes();

  const Dispatcher& dispatcher_;
  AssetTable assets_;
  PageServerOptions options_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
};

}  // namespace zelqor::bridge
