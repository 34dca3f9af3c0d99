// Feeds arbitrary bytes to the DNS-over-HTTPS answer reader. An accepted answer's records are
// then sorted and deduplicated: the result must be in order, without a repeat of the record
// before it, and lose no distinct record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "domain/dns_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor::domain;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto records = parse_doh_answer(body);
  if (!records) return 0;
  std::set<std::tuple<std::string, std::string, std::string>> distinct;
  for (const DnsRecord& record : *records) {
    for (const char c : record.name) {
      if (c >= 'A' && c <= 'Z') std::abort();  // names are lower-cased
    }
    if (record.name.ends_with('.')) std::abort();
    distinct.emplace(record.name, record.record_type, record.value);
  }
  sort_and_deduplicate(*records);
  if (records->size() != distinct.size()) std::abort();
  for (std::size_t i = 1; i < records->size(); ++i) {
    const auto& a = (*records)[i - 1];
    const auto& b = (*records)[i];
    if (std::tie(a.name, a.record_type, a.value) >= std::tie(b.name, b.record_type, b.value)) std::abort();
  }
  return 0;
}
