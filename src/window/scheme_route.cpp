/*
 * Turns a scheme request's method and path into an asset route, a command route or a rejection
 * carrying an HTTP status.
 */
#include "window/scheme_route.hpp"

#include "base/percent_decode.hpp"

namespace zelqor::window {

namespace {

constexpr std::string_view kCommandPrefix = "/ipc/";
constexpr std::string_view kDocumentPath = "/index.html";

RejectedRoute bad_request() { return {400, "Bad Request"}; }
RejectedRoute method_not_allowed() { return {405, "Method Not Allowed"}; }

}  // namespace

SchemeRoute route_request(std::string_view method, std::string_view path) {
  // The prefix is checked before the method, so GET "/ipc/get_run" gets 405 rather than an asset
  // lookup. "/ipc/" with nothing after it gives 400.
  if (path.starts_with(kCommandPrefix)) {
    if (method != "POST") return method_not_allowed();
    auto command = percent_decode_path(path.substr(kCommandPrefix.size()));
    if (!command || command->empty()) return bad_request();
    return CommandRoute{std::move(*command)};
  }
  if (method != "GET") return method_not_allowed();
  // Both "" and "/" map to the document, "/index.html".
  if (path.empty() || path == "/") return AssetRoute{std::string(kDocumentPath)};
  auto decoded = percent_decode_path(path);
  if (!decoded) return bad_request();
  return AssetRoute{std::move(*decoded)};
}

}  // namespace zelqor::window
