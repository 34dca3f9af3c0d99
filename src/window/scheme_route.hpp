#pragma once

// What a request on the page's scheme asks for: a page file (GET <path>) or a command call
// (POST /ipc/<command>, the same calls the page server carries). Anything else is turned away
// with an HTTP status.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zelqor::window {

struct AssetRoute {
  std::string path;  // absolute path in the asset table
};

struct CommandRoute {
  std::string command;  // percent-decoded
};

struct RejectedRoute {
  unsigned status = 0;
  std::string_view reason;  // the HTTP reason phrase
};

using SchemeRoute = std::variant<AssetRoute, CommandRoute, RejectedRoute>;

SchemeRoute route_request(std::string_view method, std::string_view path);

}  // namespace zelqor::window
