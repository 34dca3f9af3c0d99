#include "url/idna.hpp"

#include <idn2.h>

#include <memory>

#include "url/ascii.hpp"

namespace zelqor::url {
namespace {

struct Idn2Deleter {
  void operator()(char* text) const { idn2_free(text); }
};

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (is_ascii(domain)) {
    // An ASCII name only changes case; labels already in Punycode are taken as written.
    std::string result(domain);
    ascii_lowercase_in_place(result);
    return result;
  }
  const std::string input(domain);
  char* raw = nullptr;
  const int rc = idn2_to_ascii_8z(input.c_str(), &raw, IDN2_NONTRANSITIONAL);
  std::unique_ptr<char, Idn2Deleter> output(raw);
  if (rc != IDN2_OK || output == nullptr) {
    return std::nullopt;
  }
  return std::string(output.get());
}

}  // namespace zelqor::url
