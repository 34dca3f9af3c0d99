#include "audit/finding.hpp"

namespace zelqor::audit {

std::string_view category_name(FindingCategory category) {
  switch (category) {
    case FindingCategory::Seo: return "Seo";
    case FindingCategory::Local: return "Local";
    case FindingCategory::Generative: return "Generative";
    case FindingCategory::Aeo: return "Aeo";
    case FindingCategory::SpunContent: return "SpunContent";
    case FindingCategory::Technical: return "Technical";
  }
  return "Seo";
}

std::string_view severity_name(FindingSeverity severity) {
  switch (severity) {
    case FindingSeverity::Critical: return "Critical";
    case FindingSeverity::Warning: return "Warning";
    case FindingSeverity::Info: return "Info";
  }
  return "Info";
}

}  // namespace zelqor::audit
