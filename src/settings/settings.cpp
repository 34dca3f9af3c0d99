/*
 * Reads and writes the settings record. The readers are json::record and json::variants
 * descriptions, built once at namespace scope. The two whole-record readers differ only in whether
 * the local weights also accept their older geo_* keys, and parse_settings picks the legacy one
 * for stored object text. settings_json writes the record by hand in one pass, and to_json parses
 * that text back, so the reply and the stored text share one writer. check_storable is the extra
 * gate for command arguments: the crawl rate and every weight must be finite, and the user agent
 * must have no control characters.
 */
#include "settings/settings.hpp"

#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json_reader.hpp"
#include "base/json_write.hpp"

namespace zelqor::settings {
namespace {

// ---- Readers ----

const auto kCrawl = json::record<CrawlSettings>(
    "struct CrawlSettings", json::field("max_pages", &CrawlSettings::max_pages, json::u32),
    json::field("rate_limit_rps", &CrawlSettings::rate_limit_rps, json::f32),
    json::field("user_agent", &CrawlSettings::user_agent, json::string),
    json::field("respect_robots_txt", &CrawlSettings::respect_robots_txt, json::boolean));

// The scoring group; `legacy` also reads the older geo_* spellings of the local weights.
constexpr auto scoring_reader(bool legacy) {
  // Builds one local weight field; with legacy set, the field also accepts old_name, so a stored
  // "geo_nap" fills local_nap.
  const auto local = [legacy](std::string_view name, float ScoringWeights::*member,
                              std::string_view old_name) {
    auto field = json::field(name, member, json::f32);
    return legacy ? field.with_legacy_key(old_name) : field;
  };
  return json::record<ScoringWeights>(
      "struct ScoringWeights",
      json::field("seo_technical", &ScoringWeights::seo_technical, json::f32),
      json::field("seo_on_page", &ScoringWeights::seo_on_page, json::f32),
      json::field("seo_content", &ScoringWeights::seo_content, json::f32),
      local("local_nap", &ScoringWeights::local_nap, "geo_nap"),
      local("local_schema", &ScoringWeights::local_schema, "geo_schema"),
      local("local_relevance", &ScoringWeights::local_relevance, "geo_relevance"),
      json::field("aeo_schema", &ScoringWeights::aeo_schema, json::f32),
      json::field("aeo_answer_patterns", &ScoringWeights::aeo_answer_patterns, json::f32),
      json::field("aeo_entity_coverage", &ScoringWeights::aeo_entity_coverage, json::f32));
}

// Pairs each GovernorMode enumerator with its name; governor_mode_text writes the same names, so a
// written record reads back.
const auto kGovernorMode =
    json::variants<GovernorMode>(json::unit("Polite", GovernorMode::Polite),
                                 json::unit("Performance", GovernorMode::Performance),
                                 json::unit("Background", GovernorMode::Background));

// The names match export_format_name, which the writer uses.
const auto kExportFormat = json::variants<ExportFormat>(json::unit("Html", ExportFormat::Html),
                                                        json::unit("Pdf", ExportFormat::Pdf));

// thread_override is an optional field; the writer puts null when it is absent.
const auto kPerformance = json::record<PerformanceSettings>(
    "struct PerformanceSettings",
    json::field("governor_mode", &PerformanceSettings::governor_mode, kGovernorMode),
    json::optional_field("thread_override", &PerformanceSettings::thread_override, json::u32));

const auto kExport = json::record<ExportSettings>(
    "struct ExportSettings",
    json::field("include_branding", &ExportSettings::include_branding, json::boolean),
    json::field("default_format", &ExportSettings::default_format, kExportFormat));

// Members are crawl, scoring, performance and export, in the same order settings_json writes them.
auto settings_reader(bool legacy) {
  return json::record<Settings>("struct Settings", json::field("crawl", &Settings::crawl, kCrawl),
                                json::field("scoring", &Settings::scoring, scoring_reader(legacy)),
                                json::field("performance", &Settings::performance, kPerformance),
                                json::field("export", &Settings::export_settings, kExport));
}

// kSettings takes only the current key names; kStoredSettings also takes the geo_* spellings of
// the three local weights.
const auto kSettings = settings_reader(/*legacy=*/false);
const auto kStoredSettings = settings_reader(/*legacy=*/true);

// ---- Writer ----

// Appends `"key":` with the separator that precedes every member but the first.
void append_key(std::string& out, std::string_view key, bool first = false) {
  // The first member of each object passes first = true, so no comma precedes it.
  if (!first) out += ',';
  out += '"';
  out += key;
  out += "\":";
}

// Writes the key, then the float's text as json::append_f32 gives it.
void append_f32_member(std::string& out, std::string_view key, float value, bool first = false) {
  append_key(out, key, first);
  json::append_f32(out, value);
}

void append_bool(std::string& out, bool value) {
  out += value ? "true" : "false";
}

// Quotes the name without escaping; the callers pass only the fixed literals of governor_mode_text
// and export_format_name.
void append_name(std::string& out, std::string_view name) {
  out += '"';
  out += name;
  out += '"';
}

// For example, a NaN rate limit gives the float invalid-value message followed by " for
// `crawl.rate_limit_rps`".
Status<json::ReadError> require_finite(float value, std::string_view path) {
  if (std::isfinite(value)) return {};
  std::string message = json::invalid_value_message(json::Kind::Float, "a finite f32");
  message += " for `";
  message += path;
  message += '`';
  return json::ReadError(std::move(message));
}

// Bytes below 0x20 and DEL count as control characters; bytes from 0x80 up pass, so non-ASCII
// UTF-8 text is accepted.
bool has_control_character(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// The variant name; the governor's own naming of its report lives with the governor.
std::string_view governor_mode_text(GovernorMode mode) {
  switch (mode) {
    case GovernorMode::Polite: return "Polite";
    case GovernorMode::Performance: return "Performance";
    case GovernorMode::Background: return "Background";
  }
  // Fallback for a value outside the enumerators.
  return "Polite";
}

}  // namespace

std::string_view export_format_name(ExportFormat format) {
  switch (format) {
    case ExportFormat::Html: return "Html";
    case ExportFormat::Pdf: return "Pdf";
  }
  // Fallback for a value outside the enumerators.
  return "Html";
}

// Writes the whole record as compact JSON. The 512 bytes reserved up front hold the fixed keys and
// short values; a long user agent only grows the text.
std::string settings_json(const Settings& settings) {
  std::string out;
  out.reserve(512);
  const CrawlSettings& crawl = settings.crawl;
  out += '{';
  append_key(out, "crawl", /*first=*/true);
  // out += '{' returns out, so the object's opening brace is written before its first key.
  append_key(out += '{', "max_pages", /*first=*/true);
  // Written by to_string as a bare number.
  out += std::to_string(crawl.max_pages);
  append_f32_member(out, "rate_limit_rps", crawl.rate_limit_rps);
  append_key(out, "user_agent");
  // The user agent is the one free text in the record, so only it goes through
  // json::append_string.
  json::append_string(out, crawl.user_agent);
  append_key(out, "respect_robots_txt");
  append_bool(out, crawl.respect_robots_txt);
  out += '}';

  const ScoringWeights& scoring = settings.scoring;
  append_key(out, "scoring");
  out += '{';
  append_f32_member(out, "seo_technical", scoring.seo_technical, /*first=*/true);
  append_f32_member(out, "seo_on_page", scoring.seo_on_page);
  append_f32_member(out, "seo_content", scoring.seo_content);
  append_f32_member(out, "local_nap", scoring.local_nap);
  append_f32_member(out, "local_schema", scoring.local_schema);
  append_f32_member(out, "local_relevance", scoring.local_relevance);
  append_f32_member(out, "aeo_schema", scoring.aeo_schema);
  append_f32_member(out, "aeo_answer_patterns", scoring.aeo_answer_patterns);
  append_f32_member(out, "aeo_entity_coverage", scoring.aeo_entity_coverage);
  out += '}';

  const PerformanceSettings& performance = settings.performance;
  append_key(out, "performance");
  append_key(out += '{', "governor_mode", /*first=*/true);
  append_name(out, governor_mode_text(performance.governor_mode));
  append_key(out, "thread_override");
  // An absent override is written as null; an override of 6 is written as 6.
  out += performance.thread_override ? std::to_string(*performance.thread_override) : "null";
  out += '}';

  const ExportSettings& export_settings = settings.export_settings;
  append_key(out, "export");
  append_key(out += '{', "include_branding", /*first=*/true);
  append_bool(out, export_settings.include_branding);
  append_key(out, "default_format");
  append_name(out, export_format_name(export_settings.default_format));
  // Closes the export object and then the record itself.
  out += "}}";
  return out;
}

void to_json(nlohmann::ordered_json& json, const Settings& settings) {
  // Parsing the writer's own text keeps one writer. Each float becomes the double nearest to its
  // shortest text, so the reply shows 0.35, not the float's full binary expansion.
  json = nlohmann::ordered_json::parse(settings_json(settings));
}

// Uses the reader without the geo_* spellings.
json::ReadResult<Settings> read_settings(json::ValueRef value) {
  return kSettings.read(value);
}

// Same reader applied to an nlohmann value through json::read_json.
json::ReadResult<Settings> read_settings(const nlohmann::json& value) {
  return json::read_json(value, kSettings);
}

// Checks the crawl rate and then the nine weights in the listed order, stopping at the first
// non-finite value so the error names that field's path.
Status<json::ReadError> check_storable(const Settings& settings) {
  const ScoringWeights& w = settings.scoring;
  const std::pair<float, std::string_view> floats[] = {
      {settings.crawl.rate_limit_rps, "crawl.rate_limit_rps"},
      {w.seo_technical, "scoring.seo_technical"},
      {w.seo_on_page, "scoring.seo_on_page"},
      {w.seo_content, "scoring.seo_content"},
      {w.local_nap, "scoring.local_nap"},
      {w.local_schema, "scoring.local_schema"},
      {w.local_relevance, "scoring.local_relevance"},
      {w.aeo_schema, "scoring.aeo_schema"},
      {w.aeo_answer_patterns, "scoring.aeo_answer_patterns"},
      {w.aeo_entity_coverage, "scoring.aeo_entity_coverage"},
  };
  // ZQ_TRY_STATUS returns the first failing check's error at once.
  for (const auto& [value, path] : floats) ZQ_TRY_STATUS(require_finite(value, path));
  // The user agent goes into every request's head, where a line break would start a header of
  // the text's own choosing.
  if (has_control_character(settings.crawl.user_agent)) {
    return json::ReadError(json::invalid_value_message(json::Kind::String,
                                                       "a user agent without control characters") +
                           " for `crawl.user_agent`");
  }
  return {};
}

// Errors from the reader come back first, then the storability checks; only a record that passes
// both is returned.
json::ReadResult<Settings> read_settings_argument(const nlohmann::json& value) {
  auto settings = read_settings(value);
  if (!settings.ok()) return settings;
  ZQ_TRY_STATUS(check_storable(*settings));
  return settings;
}

// Both a parse failure and a reader refusal become database errors carrying the underlying
// message.
Result<Settings> parse_settings(std::string_view text) {
  auto document = json::parse_document(text);
  if (!document.ok()) return AppError::database(document.error().text());
  // The older spellings belong to the object form of a stored record only.
  const json::ValueRef root = document->root();
  // A root of any other kind goes to the current reader, so only an object root accepts the geo_*
  // keys.
  const auto& reader = root.kind() == json::Kind::Object ? kStoredSettings : kSettings;
  auto settings = reader.read(root);
  if (!settings.ok()) return AppError::database(settings.error().text());
  return std::move(settings).value();
}

}  // namespace zelqor::settings
