/*
 * Converts a UTF-8 domain to ASCII. A pure ASCII name is only lower-cased, while any other name
 * goes through one shared ICU UTS #46 processor. That processor writes into a buffer sized by a
 * guess, which is resized once if ICU asks for more. Of the errors ICU reports, only the hyphen,
 * empty-label and length checks are tolerated. The Unicode version of ICU's data is exposed as
 * well.
 */
#include "url/idna.hpp"

#include <unicode/uchar.h>
#include <unicode/uidna.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "url/ascii.hpp"

namespace zelqor::url {
namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The processor is immutable once opened and safe to share between threads.
const UIDNA* uts46_processor() {
  // Opened once, on first use, under the thread-safe initialisation of function-local statics. If
  // opening fails the null pointer is kept, and every non-ASCII name is then refused.
  static const std::unique_ptr<UIDNA, IdnaCloser> processor = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? opened : nullptr);
  }();
  return processor.get();
}

// Hyphen placement and DNS lengths are checked only by strict processing; URL hosts are not.
constexpr std::uint32_t kLenientErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                         UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                         UIDNA_ERROR_HYPHEN_3_4;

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
  const UIDNA* processor = uts46_processor();
  // The limit keeps domain.size() * 2 + 16 and both sizes passed to ICU within int32_t.
  if (processor == nullptr || domain.size() > INT32_MAX / 4) {
    return std::nullopt;
  }
  // A first guess at the output size; ICU reports the exact length when the buffer is too small.
  std::string output(domain.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(processor, domain.data(), static_cast<std::int32_t>(domain.size()),
                               output.data(), static_cast<std::int32_t>(output.size()), &info, &status);
    // On overflow ICU returns the length it needs, and the second attempt uses exactly that; a
    // second overflow ends the loop with no result.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      output.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // Errors listed in kLenientErrors are masked out, so a name with a leading hyphen still
    // converts while a bidi or joiner error refuses it.
    if (U_FAILURE(status) || (info.errors & ~kLenientErrors) != 0) {
      return std::nullopt;
    }
    output.resize(static_cast<std::size_t>(length));
    return output;
  }
  return std::nullopt;
}

UnicodeVersion unicode_data_version() {
  UVersionInfo version{};
  u_getUnicodeVersion(version);
  // Only the major and minor parts of ICU's four-part version are kept.
  return UnicodeVersion{version[0], version[1]};
}

}  // namespace zelqor::url
