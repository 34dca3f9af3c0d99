/*
 * Builds DNS-over-HTTPS questions for a domain, sends them one by one and turns the resolver's
 * JSON answers into canonical records. dns_query_plan chooses the questions from the options,
 * dns_query_url forms each request address and parse_doh_answer reads each body.
 * collect_dns_records merges the records of all answered questions, sorts and de-duplicates them
 * and records whether any question was answered. apex_nameservers then picks the domain's own NS
 * values from that merged list.
 */
#include "domain/dns_records.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "base/http_status.hpp"
#include "base/json_reader.hpp"
#include "base/text.hpp"
#include "url/ascii.hpp"

namespace zelqor::domain {
namespace {

constexpr std::array<std::string_view, 7> kFullPlanTypes = {"A", "AAAA", "CNAME", "MX", "NS", "TXT", "SOA"};
// The five types the signals read; CNAME and SOA are not asked.
constexpr std::array<std::string_view, 5> kSignalPlanTypes = {"A", "AAAA", "MX", "NS", "TXT"};
// Resolver Status values accepted as answers: NOERROR and NXDOMAIN.
constexpr std::uint32_t kNoError = 0;
constexpr std::uint32_t kNameError = 3;

struct DohAnswer {
  std::string name;
  std::uint16_t type = 0;
  std::optional<std::uint32_t> ttl;
  std::string data;
};

struct DohResponse {
  std::uint32_t status = 0;
  std::optional<std::vector<DohAnswer>> answer;
};

// Readers that bind the resolver's JSON keys, capitalized as it sends them, to the structs; Answer
// and TTL may be absent.
const auto kDohAnswer = json::record<DohAnswer>(
    "struct DohAnswer", json::field("name", &DohAnswer::name, json::string),
    json::field("type", &DohAnswer::type, json::u16), json::optional_field("TTL", &DohAnswer::ttl, json::u32),
    json::field("data", &DohAnswer::data, json::string));

const auto kDohResponse = json::record<DohResponse>(
    "struct DohResponse", json::field("Status", &DohResponse::status, json::u32),
    json::optional_field("Answer", &DohResponse::answer, json::list(kDohAnswer)));

// Maps the numeric type of an answer to its name; any type not listed becomes "OTHER", so distinct
// unlisted types share one name.
std::string_view record_type_name(std::uint16_t type) {
  switch (type) {
    case 1: return "A";
    case 2: return "NS";
    case 5: return "CNAME";
    case 6: return "SOA";
    case 15: return "MX";
    case 16: return "TXT";
    case 28: return "AAAA";
    default: return "OTHER";
  }
}

// Without every trailing dot, ASCII letters lower-cased.
std::string canonical_name(std::string_view name) {
  while (name.ends_with('.')) name.remove_suffix(1);
  std::string out(name);
  ascii_lowercase_in_place(out);
  return out;
}

// application/x-www-form-urlencoded.
void append_form_encoded(std::string& out, std::string_view value) {
  // Example: "a b/" becomes "a+b%2F"; every other byte outside the kept set, including each
  // non-ASCII byte, is written as % and two upper-case hex digits.
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (url::is_ascii_alphanumeric(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const DnsRecord& record) {
  json = nlohmann::ordered_json::object();
  json["record_type"] = record.record_type;
  json["name"] = record.name;
  json["value"] = record.value;
  // A missing TTL is written as JSON null rather than left out.
  json["ttl"] = record.ttl ? nlohmann::ordered_json(*record.ttl) : nlohmann::ordered_json(nullptr);
}

std::vector<DnsQuestion> dns_query_plan(std::string_view domain, const DomainLookupOptions& options) {
  std::vector<DnsQuestion> plan;
  // Full DNS takes precedence over signals; with neither option the plan is empty and
  // collect_dns_records reports NotAsked.
  if (options.include_full_dns) {
    for (const std::string& name : {std::string(domain), "www." + std::string(domain)}) {
      for (std::string_view type : kFullPlanTypes) plan.push_back({name, type});
    }
  } else if (options.include_signals) {
    for (std::string_view type : kSignalPlanTypes) plan.push_back({std::string(domain), type});
  }
  return plan;
}

std::string dns_query_url(std::string_view endpoint, const DnsQuestion& question) {
  std::string url(endpoint);
  // Joins with & when the endpoint already carries a query, so its own parameters are kept.
  url += endpoint.find('?') == std::string_view::npos ? '?' : '&';
  url += "name=";
  append_form_encoded(url, question.name);
  url += "&type=";
  append_form_encoded(url, question.type);
  return url;
}

std::optional<std::vector<DnsRecord>> parse_doh_answer(std::string_view body) {
  auto response = json::read_text(body, kDohResponse);
  if (!response.ok()) return std::nullopt;
  // Any other Status means the resolver failed, so even a present Answer list is discarded.
  if (response->status != kNoError && response->status != kNameError) return std::nullopt;
  std::vector<DnsRecord> records;
  // An NXDOMAIN body yields an empty list whatever its Answer holds, and so does a NOERROR body
  // without Answer.
  if (response->status == kNameError || !response->answer) return records;
  for (DohAnswer& answer : *response->answer) {
    records.push_back({std::string(record_type_name(answer.type)), canonical_name(answer.name),
                       std::move(answer.data), answer.ttl});
  }
  return records;
}

void sort_and_deduplicate(std::vector<DnsRecord>& records) {
  // The TTL is not part of the key, so records differing only in TTL count as repeats; the stable
  // sort keeps them in arrival order, so the earliest one keeps its TTL.
  const auto key = [](const DnsRecord& record) {
    return std::tie(record.name, record.record_type, record.value);
  };
  std::stable_sort(records.begin(), records.end(),
                   [&](const DnsRecord& a, const DnsRecord& b) { return key(a) < key(b); });
  records.erase(std::unique(records.begin(), records.end(),
                            [&](const DnsRecord& a, const DnsRecord& b) { return key(a) == key(b); }),
                records.end());
}

DnsAnswers collect_dns_records(const LookupClient& client, std::string_view endpoint, std::string_view domain,
                               const DomainLookupOptions& options) {
  DnsAnswers answers;
  std::size_t asked = 0;
  std::size_t answered = 0;
  for (const DnsQuestion& question : dns_query_plan(domain, options)) {
    LookupRequest request;
    request.url = dns_query_url(endpoint, question);
    request.headers = {"accept: application/dns-json"};
    // Counted before sending, so a question that fails or times out still counts as asked.
    ++asked;
    auto response = client.send(request);
    if (!response.ok()) {
      // A time-out stops every remaining question, while any other transport failure, a
      // non-success status or an unreadable body skips only this one.
      if (response.error().timed_out) break;
      continue;
    }
    // An error page that happens to read as an answer is still an error.
    if (!is_success_status(response->status_code)) continue;
    auto records = parse_doh_answer(text::decode_utf8_lossy(response->body));
    if (!records) continue;
    ++answered;
    answers.records.insert(answers.records.end(), std::make_move_iterator(records->begin()),
                           std::make_move_iterator(records->end()));
  }
  sort_and_deduplicate(answers.records);
  // With an empty plan asked stays zero and the default NotAsked remains; three questions with
  // none answered give Unanswered.
  if (asked > 0) answers.outcome = answered > 0 ? DnsOutcome::Answered : DnsOutcome::Unanswered;
  return answers;
}

std::vector<std::string> apex_nameservers(const std::vector<DnsRecord>& records, std::string_view domain) {
  std::vector<std::string> nameservers;
  for (const DnsRecord& record : records) {
    if (record.record_type == "NS" && record.name == domain) nameservers.push_back(canonical_name(record.value));
  }
  return nameservers;
}

}  // namespace zelqor::domain
