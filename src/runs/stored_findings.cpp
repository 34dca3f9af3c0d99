#include "runs/stored_findings.hpp"

#include <array>
#include <iterator>
#include <string>
#include <utility>

#include "base/json_write.hpp"
#include "runs/row_reads.hpp"

namespace zelqor::runs {
namespace {

// Rows come in id order straight from the run's findings index; grouping them by severity
// afterwards keeps that order within each group, which is the order of "CASE f.severity WHEN
// 'Critical' THEN 0 WHEN 'Warning' THEN 1 ELSE 2 END, f.id" without the database sorting every
// row with all its texts.
constexpr std::string_view kFindingsSelect =
    "SELECT f.id, f.run_id, p.url, f.category, f.severity, f.code, f.title, f.detail, f.recommendation, f.evidence "
    "FROM findings f JOIN pages p ON p.id = f.page_id WHERE ";
constexpr std::string_view kFindingsOrder = " ORDER BY f.id";

std::string findings_query(std::string_view condition) {
  std::string sql(kFindingsSelect);
  sql += condition;
  sql += kFindingsOrder;
  return sql;
}

// Where a stored severity text sorts: exactly "Critical", exactly "Warning", then any other text
// (shown as a Warning unless it is "Info", but sorted with the Info findings).
constexpr std::size_t kSeverityGroups = 3;
std::size_t severity_rank(std::string_view stored) {
  if (stored == "Critical") return 0;
  if (stored == "Warning") return 1;
  return 2;
}

struct RankedFinding {
  std::size_t rank = 0;
  StoredFinding finding;
};

Result<RankedFinding> read_finding(const db::Statement& row) {
  RankedFinding read;
  StoredFinding& finding = read.finding;
  finding.id = ZQ_TRY(row.read_int64(0));
  finding.run_id = ZQ_TRY(row.read_int64(1));
  finding.page_url = ZQ_TRY(read_utf8_text(row, 2));
  finding.category = parse_finding_category(ZQ_TRY(read_utf8_text_view(row, 3)));
  const std::string_view severity = ZQ_TRY(read_utf8_text_view(row, 4));
  finding.severity = parse_finding_severity(severity);
  read.rank = severity_rank(severity);
  finding.code = ZQ_TRY(read_utf8_text(row, 5));
  finding.title = ZQ_TRY(read_utf8_text(row, 6));
  finding.detail = ZQ_TRY(read_utf8_text(row, 7));
  finding.recommendation = ZQ_TRY(read_utf8_text(row, 8));
  finding.evidence = ZQ_TRY(read_optional_utf8_text(row, 9));
  return read;
}

// Findings added in id order, given back most severe first and by id within each severity.
class SeverityOrder {
 public:
  void add(RankedFinding read) { groups_[read.rank].push_back(std::move(read.finding)); }

  std::vector<StoredFinding> take() && {
    std::vector<StoredFinding> ordered = std::move(groups_[0]);
    std::size_t total = 0;
    for (const auto& group : groups_) total += group.size();
    ordered.reserve(total);
    for (std::size_t rank = 1; rank < kSeverityGroups; ++rank) {
      std::move(groups_[rank].begin(), groups_[rank].end(), std::back_inserter(ordered));
    }
    return ordered;
  }

 private:
  std::array<std::vector<StoredFinding>, kSeverityGroups> groups_;
};

}  // namespace

audit::FindingCategory parse_finding_category(std::string_view text) {
  using audit::FindingCategory;
  if (text == "Local" || text == "Geo") return FindingCategory::Local;
  if (text == "Generative") return FindingCategory::Generative;
  if (text == "Aeo") return FindingCategory::Aeo;
  if (text == "SpunContent") return FindingCategory::SpunContent;
  if (text == "Technical") return FindingCategory::Technical;
  return FindingCategory::Seo;
}

audit::FindingSeverity parse_finding_severity(std::string_view text) {
  if (text == "Critical") return audit::FindingSeverity::Critical;
  if (text == "Info") return audit::FindingSeverity::Info;
  return audit::FindingSeverity::Warning;
}

Result<std::vector<StoredFinding>> read_run_findings(db::Connection& connection, std::int64_t run_id) {
  auto rows = ZQ_TRY(connection.query(findings_query("f.run_id = ?1"), run_id));
  SeverityOrder findings;
  while (rows.step().value_or(false)) {
    auto finding = read_finding(rows);
    if (finding.ok()) findings.add(std::move(finding).value());
  }
  return std::move(findings).take();
}

Result<std::vector<StoredFinding>> read_page_findings(db::Connection& connection, std::int64_t run_id,
                                                      std::int64_t page_id) {
  auto rows =
      ZQ_TRY(connection.query(findings_query("f.run_id = ?1 AND f.page_id = ?2 AND p.run_id = ?1"), run_id, page_id));
  SeverityOrder findings;
  while (ZQ_TRY(rows.step())) findings.add(ZQ_TRY(read_finding(rows)));
  return std::move(findings).take();
}

std::string findings_json_text(const std::vector<StoredFinding>& findings) {
  // Room for the texts and every finding's keys, so the text is not moved as it grows.
  std::size_t size = 2;
  for (const StoredFinding& finding : findings) {
    size += 200 + finding.page_url.size() + finding.code.size() + finding.title.size() + finding.detail.size() +
            finding.recommendation.size() + (finding.evidence ? finding.evidence->size() : 0);
  }
  std::string out;
  out.reserve(size);
  out += '[';
  for (const StoredFinding& finding : findings) {
    if (out.size() > 1) out += ',';
    out += "{\"id\":";
    json::append_integer(out, finding.id);
    out += ",\"run_id\":";
    json::append_integer(out, finding.run_id);
    out += ",\"page_url\":";
    json::append_string(out, finding.page_url);
    out += ",\"category\":";
    json::append_string(out, audit::category_name(finding.category));
    out += ",\"severity\":";
    json::append_string(out, audit::severity_name(finding.severity));
    out += ",\"code\":";
    json::append_string(out, finding.code);
    out += ",\"title\":";
    json::append_string(out, finding.title);
    out += ",\"detail\":";
    json::append_string(out, finding.detail);
    out += ",\"recommendation\":";
    json::append_string(out, finding.recommendation);
    out += ",\"evidence\":";
    if (finding.evidence) {
      json::append_string(out, *finding.evidence);
    } else {
      out += "null";
    }
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace zelqor::runs
