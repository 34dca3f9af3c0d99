#include "runs/stored_findings.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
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

// A finding's fields as its JSON object lists them, borrowed from a stored finding or a row.
struct FindingFields {
  std::int64_t id = 0;
  std::int64_t run_id = 0;
  std::string_view page_url;
  audit::FindingCategory category = audit::FindingCategory::Seo;
  audit::FindingSeverity severity = audit::FindingSeverity::Warning;
  std::string_view code;
  std::string_view title;
  std::string_view detail;
  std::string_view recommendation;
  std::optional<std::string_view> evidence;
};

struct RankedFields {
  std::size_t rank = 0;
  FindingFields fields;
};

// Valid until the row moves on.
Result<RankedFields> read_finding_fields(const db::Statement& row) {
  RankedFields read;
  FindingFields& fields = read.fields;
  fields.id = ZQ_TRY(row.read_int64(0));
  fields.run_id = ZQ_TRY(row.read_int64(1));
  fields.page_url = ZQ_TRY(read_utf8_text_view(row, 2));
  fields.category = parse_finding_category(ZQ_TRY(read_utf8_text_view(row, 3)));
  const std::string_view severity = ZQ_TRY(read_utf8_text_view(row, 4));
  fields.severity = parse_finding_severity(severity);
  read.rank = severity_rank(severity);
  fields.code = ZQ_TRY(read_utf8_text_view(row, 5));
  fields.title = ZQ_TRY(read_utf8_text_view(row, 6));
  fields.detail = ZQ_TRY(read_utf8_text_view(row, 7));
  fields.recommendation = ZQ_TRY(read_utf8_text_view(row, 8));
  fields.evidence = ZQ_TRY(read_optional_utf8_text_view(row, 9));
  return read;
}

struct RankedFinding {
  std::size_t rank = 0;
  StoredFinding finding;
};

Result<RankedFinding> read_finding(const db::Statement& row) {
  const RankedFields read = ZQ_TRY(read_finding_fields(row));
  const FindingFields& fields = read.fields;
  std::optional<std::string> evidence;
  if (fields.evidence) evidence.emplace(*fields.evidence);
  return RankedFinding{read.rank,
                       StoredFinding{fields.id, fields.run_id, std::string(fields.page_url), fields.category,
                                     fields.severity, std::string(fields.code), std::string(fields.title),
                                     std::string(fields.detail), std::string(fields.recommendation),
                                     std::move(evidence)}};
}

FindingFields fields_of(const StoredFinding& finding) {
  return FindingFields{finding.id,     finding.run_id,         finding.page_url, finding.category,
                       finding.severity, finding.code,         finding.title,    finding.detail,
                       finding.recommendation,
                       finding.evidence ? std::optional<std::string_view>(*finding.evidence) : std::nullopt};
}

// Room for a finding's keys and the punctuation around its texts.
constexpr std::size_t kObjectOverhead = 200;

// How a text goes into the reply: checked for valid UTF-8 on the way, or not again when its row
// read has checked it already.
using AppendText = void (*)(std::string&, std::string_view);

void append_finding_object(std::string& out, const FindingFields& finding, AppendText append_text) {
  out += "{\"id\":";
  json::append_integer(out, finding.id);
  out += ",\"run_id\":";
  json::append_integer(out, finding.run_id);
  out += ",\"page_url\":";
  append_text(out, finding.page_url);
  out += ",\"category\":";
  append_text(out, audit::category_name(finding.category));
  out += ",\"severity\":";
  append_text(out, audit::severity_name(finding.severity));
  out += ",\"code\":";
  append_text(out, finding.code);
  out += ",\"title\":";
  append_text(out, finding.title);
  out += ",\"detail\":";
  append_text(out, finding.detail);
  out += ",\"recommendation\":";
  append_text(out, finding.recommendation);
  out += ",\"evidence\":";
  if (finding.evidence) {
    append_text(out, *finding.evidence);
  } else {
    out += "null";
  }
  out += '}';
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

namespace {

// The severity groups as conditions on the stored text, in reply order: together they take
// every row once, as severity_rank ranks it (the column compares bytes, as severity_rank does).
constexpr std::array<std::string_view, kSeverityGroups> kSeverityGroupConditions = {
    " AND f.severity = 'Critical'",
    " AND f.severity = 'Warning'",
    " AND f.severity IS NOT 'Critical' AND f.severity IS NOT 'Warning'",
};

// Room for the reply text of a run's findings: what a finding's object takes with rather long
// texts, for each of the run's findings (counted on its index alone). Room that is not written
// is never touched, so it costs address space, not memory; a run of longer texts grows the text.
constexpr std::size_t kReplyRoomPerFinding = 1024;

Result<std::size_t> findings_json_room(db::Connection& connection, std::int64_t run_id) {
  auto rows = ZQ_TRY(connection.query("SELECT count(*) FROM findings WHERE run_id = ?1", run_id));
  if (!ZQ_TRY(rows.step())) return std::size_t{2};
  return static_cast<std::size_t>(std::max<std::int64_t>(ZQ_TRY(rows.read_int64(0)), 0)) * kReplyRoomPerFinding + 2;
}

}  // namespace

Result<std::string> read_run_findings_json_text(db::Connection& connection, std::int64_t run_id) {
  // One query per severity group, each in id order, written straight into a reply made with room
  // for all of it at once: a reply of 20,000 findings is megabytes of text, and every further copy
  // of it, or of the rows, is more fresh memory to fault in and give back on each call.
  std::string out;
  out.reserve(findings_json_room(connection, run_id).value_or(0));
  out += '[';
  for (const std::string_view group : kSeverityGroupConditions) {
    auto rows = ZQ_TRY(connection.query(findings_query(std::string("f.run_id = ?1").append(group)), run_id));
    while (true) {
      const Result<bool> stepped = rows.step();
      if (!stepped.ok()) {
        out += ']';
        return out;
      }
      if (!*stepped) break;
      const Result<RankedFields> read = read_finding_fields(rows);
      if (!read.ok()) continue;
      if (out.size() > 1) out += ',';
      append_finding_object(out, read->fields, json::append_valid_utf8_string);
    }
  }
  out += ']';
  return out;
}

std::string findings_json_text(const std::vector<StoredFinding>& findings) {
  // Room for the texts and every finding's keys, so the text is not moved as it grows.
  std::size_t size = 2;
  for (const StoredFinding& finding : findings) {
    size += kObjectOverhead + finding.page_url.size() + finding.code.size() + finding.title.size() +
            finding.detail.size() + finding.recommendation.size() + (finding.evidence ? finding.evidence->size() : 0);
  }
  std::string out;
  out.reserve(size);
  out += '[';
  for (const StoredFinding& finding : findings) {
    if (out.size() > 1) out += ',';
    append_finding_object(out, fields_of(finding), json::append_string);
  }
  out += ']';
  return out;
}

}  // namespace zelqor::runs
