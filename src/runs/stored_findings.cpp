#include "runs/stored_findings.hpp"

#include <string>

#include "runs/json_fields.hpp"
#include "runs/row_reads.hpp"

namespace zelqor::runs {
namespace {

constexpr std::string_view kFindingsSelect =
    "SELECT f.id, f.run_id, p.url, f.category, f.severity, f.code, f.title, f.detail, f.recommendation, f.evidence "
    "FROM findings f JOIN pages p ON p.id = f.page_id WHERE ";
constexpr std::string_view kFindingsOrder =
    " ORDER BY CASE f.severity WHEN 'Critical' THEN 0 WHEN 'Warning' THEN 1 ELSE 2 END, f.id";

std::string findings_query(std::string_view condition) {
  std::string sql(kFindingsSelect);
  sql += condition;
  sql += kFindingsOrder;
  return sql;
}

Result<StoredFinding> read_finding(const db::Statement& row) {
  StoredFinding finding;
  finding.id = ZQ_TRY(row.read_int64(0));
  finding.run_id = ZQ_TRY(row.read_int64(1));
  finding.page_url = ZQ_TRY(read_utf8_text(row, 2));
  finding.category = parse_finding_category(ZQ_TRY(read_utf8_text(row, 3)));
  finding.severity = parse_finding_severity(ZQ_TRY(read_utf8_text(row, 4)));
  finding.code = ZQ_TRY(read_utf8_text(row, 5));
  finding.title = ZQ_TRY(read_utf8_text(row, 6));
  finding.detail = ZQ_TRY(read_utf8_text(row, 7));
  finding.recommendation = ZQ_TRY(read_utf8_text(row, 8));
  finding.evidence = ZQ_TRY(read_optional_utf8_text(row, 9));
  return finding;
}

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
  std::vector<StoredFinding> findings;
  while (rows.step().value_or(false)) {
    auto finding = read_finding(rows);
    if (finding.ok()) findings.push_back(std::move(finding).value());
  }
  return findings;
}

Result<std::vector<StoredFinding>> read_page_findings(db::Connection& connection, std::int64_t run_id,
                                                      std::int64_t page_id) {
  auto rows =
      ZQ_TRY(connection.query(findings_query("f.run_id = ?1 AND f.page_id = ?2 AND p.run_id = ?1"), run_id, page_id));
  std::vector<StoredFinding> findings;
  while (ZQ_TRY(rows.step())) findings.push_back(ZQ_TRY(read_finding(rows)));
  return findings;
}

void to_json(nlohmann::ordered_json& json, const StoredFinding& finding) {
  auto& fields = start_object(json, 10);
  fields.emplace_back("id", finding.id);
  fields.emplace_back("run_id", finding.run_id);
  fields.emplace_back("page_url", finding.page_url);
  fields.emplace_back("category", audit::category_name(finding.category));
  fields.emplace_back("severity", audit::severity_name(finding.severity));
  fields.emplace_back("code", finding.code);
  fields.emplace_back("title", finding.title);
  fields.emplace_back("detail", finding.detail);
  fields.emplace_back("recommendation", finding.recommendation);
  fields.emplace_back("evidence", value_or_null(finding.evidence));
}

}  // namespace zelqor::runs
