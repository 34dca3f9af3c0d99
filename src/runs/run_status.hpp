#pragma once

// A run's progress as the page sees it, read from the text the audit writes into the status
// column. Reading never fails: a text that matches nothing reads as Pending.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace zelqor::runs {

struct RunStatus {
  struct Pending {
    friend bool operator==(const Pending&, const Pending&) = default;
  };
  struct Crawling {
    std::uint32_t crawled = 0;
    std::uint32_t total = 0;
    friend bool operator==(const Crawling&, const Crawling&) = default;
  };
  struct Analyzing {
    std::uint32_t analyzed = 0;
    std::uint32_t total = 0;
    friend bool operator==(const Analyzing&, const Analyzing&) = default;
  };
  struct Scoring {
    friend bool operator==(const Scoring&, const Scoring&) = default;
  };
  struct Done {
    friend bool operator==(const Done&, const Done&) = default;
  };
  // Part of the page's vocabulary; no stored text reads as it.
  struct Paused {
    std::string reason;
    friend bool operator==(const Paused&, const Paused&) = default;
  };
  struct Failed {
    std::string cause;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };

  std::variant<Pending, Crawling, Analyzing, Scoring, Done, Paused, Failed, Cancelled> state;

  friend bool operator==(const RunStatus&, const RunStatus&) = default;
};

// The two counts of a progress text after its "crawling:" or "analyzing:" prefix: the first and
// the next ":"-separated piece that is a plain decimal u32 (one leading "+" allowed); pieces that
// are not are skipped. Missing counts default to 0 and 1.
std::pair<std::uint32_t, std::uint32_t> parse_progress_counts(std::string_view rest);

// The stored text, compared byte for byte.
RunStatus parse_run_status(std::string_view text);

// "Pending", "Done", … for the variants without data; {"Crawling":{"crawled":…,"total":…}} and
// the like for the others.
void to_json(nlohmann::ordered_json& json, const RunStatus& status);

}  // namespace zelqor::runs
