#include "runs/audit_target.hpp"

#include <gtest/gtest.h>

namespace zelqor::runs {
namespace {

TEST(ValidateAuditUrl, RefusesWhatCannotBeAudited) {
  struct Case {
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"   ", "   "},
      {"not a url", "not a url"},
      {" example.com ", " example.com "},
      {"", ""},
      {"mailto:someone@example.com", std::string(kHttpOnlyMessage)},
      {"ftp://example.com/file", std::string(kHttpOnlyMessage)},
      {"file:///etc/passwd", std::string(kHttpOnlyMessage)},
      {"https://user:secret@example.com/", std::string(kCredentialsMessage)},
      {"https://user@example.com/", std::string(kCredentialsMessage)},
      // One byte past the crawl's URL limit, counted once the fragment is gone.
      {"https://example.com/" + std::string(2048 - 19, 'a') + "#fragment", std::string(kUrlTooLongMessage)},
  };
  for (const Case& c : cases) {
    const auto result = validate_audit_url(c.input);
    ASSERT_FALSE(result.ok()) << c.input;
    EXPECT_EQ(result.error(), AppError::invalid_url(c.message)) << c.input;
  }
}

TEST(AuditTargetKey, SinglePagesKeepTheirUrlAndSiteCrawlsUseTheRoot) {
  struct Case {
    std::string input;
    audit::AuditMode mode;
    std::string key;
  };
  const audit::AuditMode single{};
  const audit::AuditMode site{audit::AuditMode::SiteCrawl{50}};
  const Case cases[] = {
      {"  HTTPS://WWW.Example.COM/a/b?q=1#frag \n", single, "https://www.example.com/a/b?q=1"},
      {"https://www.example.com/a/b?q=1", single, "https://www.example.com/a/b?q=1"},
      {"https://www.example.com/a/b?q=1#x", site, "https://www.example.com/"},
      {"http://example.com:8080/page", site, "http://example.com:8080/"},
      {"https://example.com", single, "https://example.com/"},
      // A URL at the crawl's URL limit, whatever its fragment.
      {"https://example.com/" + std::string(2048 - 20, 'a') + "#f", single,
       "https://example.com/" + std::string(2048 - 20, 'a')},
  };
  for (const Case& c : cases) {
    const auto url = validate_audit_url(c.input);
    ASSERT_TRUE(url.ok()) << c.input;
    EXPECT_EQ(audit_target_key(*url, c.mode), c.key) << c.input;
  }
}

}  // namespace
}  // namespace zelqor::runs
