#pragma once

// Logging: events carry a target (a "::"-separated module path; the system's own begin with
// "zelq_audit") and a level, and go through a target-prefix filter to standard output.
//
// Filter text: comma-separated directives "target=level". An event is written when some
// directive's target is a prefix of the event's target and the event's level is at least the
// directive's. Levels: trace, debug, info, warn, error (any letter case), or off.

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/sink.h>

namespace zelqor::log {

enum class Level { Trace, Debug, Info, Warn, Error };

inline constexpr std::string_view kDefaultFilter = "zelq_audit=info";

class Filter {
 public:
  // nullopt when any directive does not parse. An empty text gives a filter that writes nothing.
  static std::optional<Filter> parse(std::string_view text);
  // "zelq_audit=info".
  static Filter default_filter();

  [[nodiscard]] bool enabled(std::string_view target, Level level) const;

 private:
  struct Directive {
    std::string target;
    std::optional<Level> level;  // nullopt: off
  };
  std::vector<Directive> directives_;
};

// The filter for a value of the filter variable (nullptr when unset): unset or not valid UTF-8
// gives the default, empty gives a filter that writes nothing, unparsable gives the default.
Filter filter_from_environment(const char* value);
// Colours stay on unless NO_COLOR is set to a non-empty text (bytes that are not UTF-8 are no text).
bool colour_from_environment(const char* no_color);

// Installs the process-wide logger writing to standard output. Throws when spdlog cannot build it.
void install(Filter filter, bool colour);
// The same with another sink; for tests.
void install(Filter filter, std::shared_ptr<spdlog::sinks::sink> sink);

void write(Level level, std::string_view target, std::string_view message);

template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Info, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Warn, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Error, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Debug, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace zelqor::log
