#pragma once

// One observation of an audit rule about a page or a site, as stored in the findings table and
// sent to the page.

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace zelqor::audit
