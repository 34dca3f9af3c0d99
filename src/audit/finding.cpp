/*
 * Builds the findings every rule reports, holding each text to the kept length of
 * crawler/kept_text.hpp, and gives the text names of the categories and severities. Both
 * make_finding overloads hold the detail and the recommendation in held_finding. A plain evidence
 * is held whole. A list evidence has its summary held, and each line of each entry held
 * separately, before evidence_with_list joins them.
 */
#include "audit/finding.hpp"

#include <utility>

#include "crawler/kept_text.hpp"

namespace zelqor::audit {
namespace {

// Each line of `entry` held to the kept length on its own.
std::string held_lines(std::string_view entry) {
  std::string held;
  // Holds each line before a newline on its own, so "title\nurl" becomes the held title, a newline
  // and the held URL; the last line, found as npos, runs to the entry's end and ends the loop.
  while (true) {
    const std::size_t end = entry.find('\n');
    held += crawler::kept_text(entry.substr(0, end));
    if (end == std::string_view::npos) return held;
    held += '\n';
    entry.remove_prefix(end + 1);
  }
}

// The finding with its detail and recommendation held; the evidence as the caller held it.
Finding held_finding(const RuleIdentity& rule, std::string detail, std::string recommendation,
                     std::optional<std::string> evidence) {
  crawler::keep_text(detail);
  crawler::keep_text(recommendation);
  return Finding{
      .category = rule.category,
      .severity = rule.severity,
      .code = std::string(rule.code),
      .title = std::string(rule.title),
      .detail = std::move(detail),
      .recommendation = std::move(recommendation),
      .evidence = std::move(evidence),
  };
}

}  // namespace

std::string_view category_name(FindingCategory category) {
  switch (category) {
    case FindingCategory::Seo: return "Seo";
    case FindingCategory::Local: return "Local";
    case FindingCategory::Generative: return "Generative";
    case FindingCategory::Aeo: return "Aeo";
    case FindingCategory::SpunContent: return "SpunContent";
    case FindingCategory::Technical: return "Technical";
  }
  // Reached only by a value outside the enumerators.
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

Finding make_finding(const RuleIdentity& rule, std::string detail, std::string recommendation,
                     std::optional<std::string> evidence) {
  // Only the plain evidence is held here, because held_finding passes the evidence through as
  // given.
  crawler::keep_text(evidence);
  return held_finding(rule, std::move(detail), std::move(recommendation), std::move(evidence));
}

Finding make_finding(const RuleIdentity& rule, std::string detail, std::string recommendation,
                     const ListEvidence& evidence) {
  std::vector<std::string> entries;
  entries.reserve(evidence.entries.size());
  // A group entry keeps every one of its lines, each held on its own, rather than being cut as one
  // text.
  for (const std::string& entry : evidence.entries) entries.push_back(held_lines(entry));
  return held_finding(rule, std::move(detail), std::move(recommendation),
                      evidence_with_list(crawler::kept_text(evidence.summary), evidence.label, entries));
}

std::string evidence_with_list(std::string_view summary, std::string_view label, const std::vector<std::string>& list) {
  std::string text(summary);
  if (list.empty()) return text;
  text += "\n\n";
  text += label;
  text += ":\n";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += '\n';
    text += list[i];
  }
  return text;
}

}  // namespace zelqor::audit
