#pragma once

// One observation of an audit rule about a page or a site, as stored in the findings table and
// sent to the page.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelqor::audit {

// The area a finding counts against. The text form is the variant name.
enum class FindingCategory { Seo, Local, Generative, Aeo, SpunContent, Technical };

// How urgent a finding is. The text form is the variant name.
enum class FindingSeverity { Critical, Warning, Info };

std::string_view category_name(FindingCategory category);
std::string_view severity_name(FindingSeverity severity);

struct Finding {
  FindingCategory category = FindingCategory::Seo;
  FindingSeverity severity = FindingSeverity::Info;
  std::string code;  // stable upper-snake-case rule identifier, e.g. "TITLE_MISSING"
  std::string title;
  std::string detail;
  std::string recommendation;
  std::optional<std::string> evidence;

  friend bool operator==(const Finding&, const Finding&) = default;
};

// The constant part of a rule.
struct RuleIdentity {
  std::string_view code;
  FindingCategory category;
  FindingSeverity severity;
  std::string_view title;
};

// The evidence of a site finding: a summary, and under it a labelled list of page URLs or of
// groups (a group is several lines).
struct ListEvidence {
  std::string summary;
  std::string_view label;
  const std::vector<std::string>& entries;
};

// Every rule makes its findings here, so that no finding holds more of what a page served than
// the length texts are kept to (crawler/kept_text.hpp): the detail, the recommendation and a plain
// evidence each keep at most that many code points. A list evidence keeps its summary and each
// line of its entries to it, whatever the length of the whole list (at most 20 URLs, or 10 groups
// of a title and 5 URLs).
Finding make_finding(const RuleIdentity& rule, std::string detail, std::string recommendation,
                     std::optional<std::string> evidence = std::nullopt);
Finding make_finding(const RuleIdentity& rule, std::string detail, std::string recommendation,
                     const ListEvidence& evidence);

// The summary, and under it the label and the list one text a line; the summary alone when the
// list is empty.
std::string evidence_with_list(std::string_view summary, std::string_view label, const std::vector<std::string>& list);

}  // namespace zelqor::audit
