#pragma once

// The application context built once at start-up: the application's identity and its embedded
// page. Built on a thread with an 8 MiB stack, as the desktop shell expects of it.

#include <functional>
#include <span>
#include <string>

#include "base/result.hpp"
#include "bridge/assets.hpp"

namespace zelqor::app {

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // also the name of the data directory
  bridge::AssetTable assets;
};

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "zelqor context";

AppConfig generate_context(std::span<const bridge::EmbeddedAsset> assets);

// Runs `job` on a new thread named kContextThreadName with a stack of `stack_bytes` and waits
// for it. Returns false when the thread cannot be created.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& job);

}  // namespace zelqor::app
