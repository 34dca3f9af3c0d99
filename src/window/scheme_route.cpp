#include "window/scheme_route.hpp"

namespace zelqor::window {

namespace {

constexpr std::string_view kCommandPrefix = "/ipc/";
constexpr std::string_view kDocumentPath = "/index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

RejectedRoute bad_request() { return {400, "Bad Request"}; }
RejectedRoute method_not_allowed() { return {405, "Method Not Allowed"}; }

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return std::nullopt;
    decoded.push_back(byte);
    i += 2;
  }
  return decoded;
}

SchemeRoute route_request(std::string_view method, std::string_view path) {
  if (path.starts_with(kCommandPrefix)) {
    if (method != "POST") return method_not_allowed();
    auto command = percent_decode(path.substr(kCommandPrefix.size()));
    if (!command || command->empty()) return bad_request();
    return CommandRoute{std::move(*command)};
  }
  if (method != "GET") return method_not_allowed();
  if (path.empty() || path == "/") return AssetRoute{std::string(kDocumentPath)};
  auto decoded = percent_decode(path);
  if (!decoded) return bad_request();
  return AssetRoute{std::move(*decoded)};
}

}  // namespace zelqor::window
