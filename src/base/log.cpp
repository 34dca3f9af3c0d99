/*
 * Parses the target=level filter text, builds one spdlog logger, and publishes both as one
 * snapshot through an atomic shared pointer. write loads that snapshot, so the filter and logger
 * are always used as a pair. install may run again at any time, and events already in flight keep
 * the old pair alive. Until the first install, write drops every event.
 */
#include "base/log.hpp"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <atomic>
#include <cctype>
#include <cstdint>

#include "base/ascii_case.hpp"

namespace zelqor::log {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// nullopt inside: "off". Outer nullopt: not a level.
std::optional<std::optional<Level>> parse_level(std::string_view text) {
  // A name matching no row leaves the outer optional empty; "off" in any case gives an engaged
  // outer optional holding nullopt.
  struct Name {
    std::string_view text;
    std::optional<Level> level;
  };
  static constexpr Name kNames[] = {{"trace", Level::Trace}, {"debug", Level::Debug}, {"info", Level::Info},
                                    {"warn", Level::Warn},   {"error", Level::Error}, {"off", std::nullopt}};
  for (const Name& name : kNames) {
    if (equals_ignoring_ascii_case(text, name.text)) return name.level;
  }
  return std::nullopt;
}

bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, so UTF-8 targets are accepted. Any other byte, such as an inner
    // space, rejects the whole filter.
    if (!(std::isalnum(byte) || c == '_' || c == ':' || c == '-' || c == '.' || byte >= 0x80)) return false;
  }
  return true;
}

// Environment values are bytes; the filter is read only when they are valid UTF-8 text.
bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code_point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code_point = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    // Two-byte overlong forms are excluded by the lead range; longer ones are caught here by
    // value, e.g. E0 80 80 decodes to 0 and fails.
    const bool overlong = (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
    if (overlong || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

spdlog::level::level_enum spdlog_level(Level level) {
  switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

// Kept together so that one atomic load yields a matching filter and logger.
struct Installed {
  Filter filter;
  std::shared_ptr<spdlog::logger> logger;
};

// The process-wide logger: set at start-up, read by every event.
std::atomic<std::shared_ptr<const Installed>>& installed() {
  static std::atomic<std::shared_ptr<const Installed>> instance;
  return instance;
}

}  // namespace

std::optional<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = trim(text.substr(0, comma));
    // Empty items, as in "a=info,,b=warn" or after a trailing comma, are skipped, so empty text
    // gives a filter with no directives.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view target = trim(item.substr(0, equals));
    const auto level = parse_level(trim(item.substr(equals + 1)));
    // One bad item rejects the whole text, not just that item.
    if (!valid_target(target) || !level) return std::nullopt;
    filter.directives_.push_back({std::string(target), *level});
  }
  return filter;
}

// Dereferenced unchecked, so kDefaultFilter must stay parsable.
Filter Filter::default_filter() { return *parse(kDefaultFilter); }

bool Filter::enabled(std::string_view target, Level level) const {
  for (const Directive& directive : directives_) {
    // The match is a plain string prefix, so "zelq" also matches "zelq_audit". An "off" directive
    // is skipped rather than acting as a veto. With "zelq_audit=off,zelq_audit::db=debug", a Debug
    // event for zelq_audit::db is written, but an Error event for zelq_audit::http is not.
    if (directive.level && target.starts_with(directive.target) && level >= *directive.level) return true;
  }
  return false;
}

Filter filter_from_environment(const char* value) {
  if (value == nullptr || !is_valid_utf8(value)) return Filter::default_filter();
  return Filter::parse(value).value_or(Filter::default_filter());
}

bool colour_from_environment(const char* no_color) {
  return no_color == nullptr || *no_color == '\0' || !is_valid_utf8(no_color);
}

void install(Filter filter, bool colour) {
  auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(colour ? spdlog::color_mode::always
                                                                           : spdlog::color_mode::never);
  install(std::move(filter), std::move(sink));
}

void install(Filter filter, std::shared_ptr<spdlog::sinks::sink> sink) {
  auto logger = std::make_shared<spdlog::logger>("zelqor", std::move(sink));
  // UTC timestamp with a literal Z, then the level padded to five columns inside the sink's colour
  // range, then the message.
  logger->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %^%5l%$ %v",
                                                                    spdlog::pattern_time_type::utc));
  // spdlog passes and flushes every level, so only the Filter in write decides what appears.
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  installed().store(std::make_shared<const Installed>(Installed{std::move(filter), std::move(logger)}));
}

void write(Level level, std::string_view target, std::string_view message) {
  // This copy keeps the snapshot alive even if install replaces it meanwhile.
  const std::shared_ptr<const Installed> current = installed().load();
  if (!current || !current->filter.enabled(target, level)) return;
  current->logger->log(spdlog_level(level), "{}: {}", target, message);
}

}  // namespace zelqor::log
