#include "domain/domain_input.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelqor::domain {
namespace {

// One table row. A null domain means the input must be refused, and message is then the text the
// refusal has to carry.
struct InputCase {
  const char* input;
  const char* domain;  // nullptr when refused
  std::string_view message = {};
};

TEST(DomainInput, NormalisesTypedNamesAndUrlsOrRefusesThemWithTheirMessage) {
  const InputCase cases[] = {
      {"example.com", "example.com"},
      {"  \u3000Example.COM\t", "example.com"},  // Unicode white space around it
      {"example.com:8080/path?q=1", "example.com"},
      {"example.com...", "example.com"},
      {"www.www.example.com", "example.com"},
      {"WWW.example.com", "www.example.com"},  // compared before lower-casing
      {"https://WWW.Example.com:8443/a", "example.com"},  // the URL parser lower-cases first
      {"https://www.www.example.com", "example.com"},
      {"https://bücher.example/", "xn--bcher-kva.example"},
      {"192.168.0.1", "192.168.0.1"},
      {"a.b", "a.b"},
      {"", nullptr, kEmptyInputMessage},
      {" \n\u00a0 ", nullptr, kEmptyInputMessage},
      {"http://", nullptr, kBadUrlMessage},
      {"http://exa mple.com", nullptr, kBadUrlMessage},
      {"file:///etc/passwd", nullptr, kBadUrlMessage},
      {"https://example.com./", nullptr, kBadDomainMessage},  // a URL host keeps its trailing dot
      {"bücher.example", nullptr, kBadDomainMessage},
      {"localhost", nullptr, kBadDomainMessage},
      {"a..com", nullptr, kBadDomainMessage},
      {".example.com", nullptr, kBadDomainMessage},
      {"-bad.com", nullptr, kBadDomainMessage},
      {"bad-.com", nullptr, kBadDomainMessage},
      {"under_score.com", nullptr, kBadDomainMessage},
      {"https://[::1]/", nullptr, kBadDomainMessage},
      {"www.", nullptr, kBadDomainMessage},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.input);
    // Each row gets a fresh call, so no row depends on the one before it.
    auto domain = normalize_domain_input(c.input);
    if (c.domain != nullptr) {
      ASSERT_TRUE(domain.ok()) << domain.error().message();
      EXPECT_EQ(*domain, c.domain);
    } else {
      // Streams the domain that came back by mistake, so a wrong acceptance shows what it
      // produced.
      ASSERT_FALSE(domain.ok()) << *domain;
      // Compares the whole error, kind and message, against invalid_url built from the expected
      // text.
      EXPECT_EQ(domain.error(), AppError::invalid_url(std::string(c.message)));
    }
  }
}

TEST(DomainInput, LabelAndDomainLengthsAreBoundedInBytes) {
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  // A 63-byte label is the largest that passes; one more byte fails the name.
  EXPECT_TRUE(is_valid_domain(label63 + ".com"));
  EXPECT_FALSE(is_valid_domain(label64 + ".com"));
  // A name with a single label is refused, as "localhost" is above.
  EXPECT_FALSE(is_valid_domain("ab"));

  // 253 bytes pass, 254 do not.
  std::string domain = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  // Three 63-byte labels, three dots and a 61-byte label give 189 + 3 + 61 = 253 bytes, the
  // largest accepted length.
  ASSERT_EQ(domain.size(), 253u);
  EXPECT_TRUE(is_valid_domain(domain));
  EXPECT_FALSE(is_valid_domain(domain + "b"));
}

}  // namespace
}  // namespace zelqor::domain
