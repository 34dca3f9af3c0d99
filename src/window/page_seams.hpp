#pragma once

// The two things the window needs from the rest of the program: the page's files and the command
// dispatcher. Both transports (this window and the page server) are fed from the same ones.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelqor::window {

struct Asset {
  std::string bytes;  // served as they are: already decompressed
  std::string content_type;
};

// Looks a page file up by its absolute path ("/index.html"); none when the table lacks it.
using AssetLookup = std::function<std::optional<Asset>(std::string_view path)>;

// Receives the reply envelope, {"ok":true,"value":...} or {"ok":false,"error":...}, as JSON text.
// May be called on any thread, exactly once per call.
using ReplySink = std::function<void(std::string envelope)>;

// Runs one page command: its name, the request body (JSON argument object as sent by the page)
// and where the reply goes.
using CommandDispatcher =
    std::function<void(std::string command, std::string body, ReplySink reply)>;

struct PageSeams {
  AssetLookup assets;
  CommandDispatcher dispatch;
};

}  // namespace zelqor::window
