#pragma once

// The user's settings: one record of four groups, stored whole as compact JSON text. The audit
// engine reads the crawl limits and the scoring weights; the performance and export groups are
// kept and returned as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/json_document.hpp"
#include "base/json_error.hpp"
#include "base/result.hpp"
#include "settings/governor_mode.hpp"
#include "settings/scoring_weights.hpp"

namespace zelqor::settings {

struct CrawlSettings {
  std::uint32_t max_pages = 1000;
  float rate_limit_rps = 2.0F;
  std::string user_agent = "zelqor/0.1";
  bool respect_robots_txt = true;

  friend bool operator==(const CrawlSettings&, const CrawlSettings&) = default;
};

struct PerformanceSettings {
  GovernorMode governor_mode = GovernorMode::Polite;
  std::optional<std::uint32_t> thread_override;

  friend bool operator==(const PerformanceSettings&, const PerformanceSettings&) = default;
};

enum class ExportFormat { Html, Pdf };

struct ExportSettings {
  bool include_branding = false;
  ExportFormat default_format = ExportFormat::Html;

  friend bool operator==(const ExportSettings&, const ExportSettings&) = default;
};

// A value-initialised record holds the defaults that apply until the user saves settings.
struct Settings {
  CrawlSettings crawl;
  ScoringWeights scoring;
  PerformanceSettings performance;
  ExportSettings export_settings;  // the "export" group ("export" is a C++ keyword)

  friend bool operator==(const Settings&, const Settings&) = default;
};

std::string_view export_format_name(ExportFormat format);

// The compact JSON text of a record: keys in declaration order, floats as their shortest text.
std::string settings_json(const Settings& settings);
// The record as a command reply: the value of settings_json's text.
void to_json(nlohmann::ordered_json& json, const Settings& settings);

// Reads a record by the reading rules (object or array form, unknown keys ignored); used for the
// `settings` argument of save_settings, which arrives already parsed.
json::ReadResult<Settings> read_settings(json::ValueRef value);
json::ReadResult<Settings> read_settings(const nlohmann::json& value);

// The save_settings argument: read_settings, then refuse a weight or rate that is not finite as a
// 32-bit float (such as 1e39), which would be written as null and make every later read of the
// stored record fail, and a user agent with control characters, which would add lines to the
// head of every audit request.
json::ReadResult<Settings> read_settings_argument(const nlohmann::json& value);
Status<json::ReadError> check_storable(const Settings& settings);

// Reads stored settings text. Older records spelled the local weights geo_nap, geo_schema and
// geo_relevance; those are read when the current key is missing. Any failure is a Database error
// carrying the reader's message.
Result<Settings> parse_settings(std::string_view text);

}  // namespace zelqor::settings
