#pragma once

// DNS records of a domain, asked one question at a time of a DNS-over-HTTPS resolver that answers
// in its JSON form. Every failure is absorbed: a question that goes wrong adds no record, and the
// caller learns only whether any question was answered.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/lookup_client.hpp"
#include "domain/lookup_options.hpp"

namespace zelqor::domain {

struct DnsRecord {
  std::string record_type;  // "A", "NS", "CNAME", "SOA", "MX", "TXT", "AAAA" or "OTHER"
  std::string name;         // without trailing dots, ASCII lower-case
  std::string value;        // the answer's data as sent
  std::optional<std::uint32_t> ttl;

  friend bool operator==(const DnsRecord&, const DnsRecord&) = default;
};

void to_json(nlohmann::ordered_json& json, const DnsRecord& record);

struct DnsQuestion {
  std::string name;
  std::string_view type;
};

// The questions the options ask for, in the order they are sent: none, the five the signals
// need for the domain, or seven types for the domain and then for its "www." name.
std::vector<DnsQuestion> dns_query_plan(std::string_view domain, const DomainLookupOptions& options);

// The resolver's address for one question: `endpoint` with `name` and `type` appended as
// form-encoded query parameters.
std::string dns_query_url(std::string_view endpoint, const DnsQuestion& question);

// The records of one answer body; none when the body is not a well-formed answer (a missing or
// repeated key, a value of the wrong type, anything after the JSON) or reports that the resolver
// failed (any Status but NOERROR and NXDOMAIN: its records, if any, are not the name's). A name
// error (Status 3) is an answer and gives an empty list.
std::optional<std::vector<DnsRecord>> parse_doh_answer(std::string_view body);

// Sorted by name, type and value (bytes), and without the records that repeat the one before in
// those three; the first of such a run keeps its TTL.
void sort_and_deduplicate(std::vector<DnsRecord>& records);

// What the resolver could say about the name. A question counts as answered only by a success
// status whose body reads as a NOERROR or NXDOMAIN answer; a name error is an answer.
enum class DnsOutcome {
  NotAsked,    // the options asked no question
  Answered,    // at least one question was answered
  Unanswered,  // questions were asked and every one failed: the resolver said nothing
};

struct DnsAnswers {
  std::vector<DnsRecord> records;  // sorted and de-duplicated
  DnsOutcome outcome = DnsOutcome::NotAsked;
};

// Asks the questions of the plan through `client`, one after another, and returns the sorted,
// de-duplicated records of the answered ones. A question that times out ends the questions: a
// resolver that accepts connections and never answers would otherwise cost the whole time-out for
// each of them.
DnsAnswers collect_dns_records(const LookupClient& client, std::string_view endpoint, std::string_view domain,
                               const DomainLookupOptions& options);

// The values of the domain's own NS records, in record order, without trailing dots and in ASCII
// lower case; not de-duplicated.
std::vector<std::string> apex_nameservers(const std::vector<DnsRecord>& records, std::string_view domain);

}  // namespace zelqor::domain
