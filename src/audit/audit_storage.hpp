#pragma once

// The rows an audit leaves behind. A finished audit writes all of them in one transaction that
// also sets the run "done", so a reader sees either the whole result or none of it; a page that a
// single-page audit could not fetch or accept is written on its own before the audit fails.

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "audit/finding.hpp"
#include "audit/scores.hpp"
#include "base/result.hpp"
#include "crawler/page_fetch.hpp"
#include "crawler/parsed_page.hpp"
#include "db/db_state.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

// Link totals of one page: every entry of its two link lists, and the distinct URL texts.
struct LinkCounts {
  std::uint64_t internal_links = 0;
  std::uint64_t external_links = 0;
  std::uint64_t unique_internal_links = 0;
  std::uint64_t unique_external_links = 0;

  friend bool operator==(const LinkCounts&, const LinkCounts&) = default;
};

// The counts of the page, or `fallback` when there is no parsed page.
LinkCounts link_counts(const crawler::ParsedPage* page, LinkCounts fallback);

// The distinct texts of a page's internal and external links, viewing its lists. A page's link
// counts and its link rows are both made from them, so a writer of many pages works them out
// once per page.
struct DistinctLinks {
  std::unordered_set<std::string_view> internal;
  std::unordered_set<std::string_view> external;
};

DistinctLinks distinct_links(const crawler::ParsedPage& page);
LinkCounts link_counts(const crawler::ParsedPage& page, const DistinctLinks& distinct);

// The one row of a page that was fetched but not audited, or not fetched at all.
struct FailedPage {
  std::string_view url;
  std::string_view requested_url;
  std::optional<std::uint16_t> status_code;
  std::string_view fetch_error;
  std::optional<std::string_view> content_type;
  std::optional<std::string_view> x_robots_tag;
  std::optional<std::uint64_t> response_ms;
  std::optional<std::uint64_t> html_bytes;
};

Status<> insert_failed_page(db::DbState& db, std::int64_t run_id, const FailedPage& page);

// What a page's rows carry besides the page row itself.
struct PageDetails {
  const ScoreBreakdown* breakdown = nullptr;  // none: no score row
  PageScores scores;                          // stored with the breakdown
  const crawler::ParsedPage* parsed = nullptr;  // none: no link rows
  const DistinctLinks* distinct = nullptr;      // of `parsed`, when the caller has them already
  const std::vector<Finding>* findings = nullptr;
};

// Inside an open transaction: the page's score row, its distinct links ('internal', 'external',
// then 'entity' for its JSON-LD URLs; a text already stored for the page keeps its first kind) and
// its findings in order. Returns the first statement error.
Status<> store_page_details(db::Connection& connection, std::int64_t run_id, std::int64_t page_id,
                            const PageDetails& details);

// A statement prepared once and run again with new values each time; for the rows that a
// transaction writes many of.
class RepeatedStatement {
 public:
  RepeatedStatement(db::Connection& connection, std::string_view sql) : connection_(connection), sql_(sql) {}

  // Runs the statement with `args` bound to ?1, ?2, ...; prepares it on first use.
  template <typename... Args>
  Status<> run(Args&&... args) {
    if (!statement_) statement_.emplace(ZQ_TRY(connection_.prepare(sql_)));
    ZQ_TRY_STATUS(statement_->reset());
    ZQ_TRY_STATUS(statement_->bind_all(std::forward<Args>(args)...));
    return statement_->run();
  }

 private:
  db::Connection& connection_;
  std::string_view sql_;
  std::optional<db::Statement> statement_;
};

// Link rows go up to this many to a statement: a site audit stores some hundred thousand.
inline constexpr std::size_t kMaxLinkRowsPerInsert = 32;

// The distinct link texts of one kind of a page, as 'internal', 'external' or 'entity' rows,
// several rows to a statement (groups of 32, 16, ... 1 rows); the statements are prepared once for
// every page.
class LinkRowWriter {
 public:
  LinkRowWriter(db::Connection& connection, std::string_view link_type);
  ~LinkRowWriter();
  LinkRowWriter(const LinkRowWriter&) = delete;
  LinkRowWriter& operator=(const LinkRowWriter&) = delete;

  // One row per text, in the set's order; a text the page already has a row for is ignored.
  Status<> write(std::int64_t run_id, std::int64_t page_id, const std::unordered_set<std::string_view>& texts);

 private:
  // The statement for a group of `rows` rows, a power of two.
  Result<db::Statement*> statement_for(std::size_t rows);

  db::Connection& connection_;
  std::string_view link_type_;
  std::array<std::optional<db::Statement>, std::bit_width(kMaxLinkRowsPerInsert)> statements_;
};

// store_page_details for many pages of one transaction, each statement prepared once for all.
class PageDetailWriter {
 public:
  explicit PageDetailWriter(db::Connection& connection);
  ~PageDetailWriter();
  PageDetailWriter(const PageDetailWriter&) = delete;
  PageDetailWriter& operator=(const PageDetailWriter&) = delete;

  Status<> write(std::int64_t run_id, std::int64_t page_id, const PageDetails& details);

 private:
  RepeatedStatement scores_;
  LinkRowWriter internal_links_;
  LinkRowWriter external_links_;
  LinkRowWriter entity_links_;
  RepeatedStatement finding_;
};

// Inside an open transaction: the run's "done" with its scores, unless the run was cancelled
// meanwhile (then the row is left alone and that is no error).
Status<> mark_run_done(db::Connection& connection, std::int64_t run_id, const PageScores& scores);

// Inside an open transaction: the run's evidence row, replacing an earlier one.
Status<> insert_evidence(db::Connection& connection, std::int64_t run_id, std::string_view evidence_json_text);

// Everything a single-page audit found, borrowed for the call.
struct SinglePageResult {
  const crawler::FetchedPage& fetched;
  const crawler::ParsedPage& parsed;
  const ScoreBreakdown& breakdown;
  const PageScores& scores;  // the page's and the run's
  const std::vector<Finding>& findings;
  const std::optional<url::Url>& canonical;
  bool indexable = false;
  LinkCounts links;
};

// One transaction: the page with its scores, links and findings, the run's "done" with its scores
// (left alone when the run was cancelled meanwhile), and the evidence text. Any failure rolls the
// whole transaction back.
Status<> store_single_page_audit(db::DbState& db, std::int64_t run_id, const SinglePageResult& result,
                                 std::string_view evidence_json_text);

}  // namespace zelqor::audit
