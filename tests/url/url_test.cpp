// The Url API beyond the shared conformance data: error values, accessors, setter results,
// invalid UTF-8 and very long inputs.

#include "url/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zelqor::url {
namespace {

Url parse_ok(const std::string& text, const Url* base = nullptr) {
  auto parsed = Url::parse(text, base);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : *Url::parse("http://invalid.test/");
}

TEST(UrlParseError, NamesTheFaultWithoutQuotingTheInput) {
  struct Case {
    const char* input;
    ParseError::Code code;
    const char* message;
  };
  const Case cases[] = {
      {"no-scheme-here", ParseError::Code::RelativeUrlWithoutBase, "relative URL without a base"},
      {"http://", ParseError::Code::EmptyHost, "empty host"},
      {"http://user@/path", ParseError::Code::EmptyHost, "empty host"},
      {"http://secret.example:99999/", ParseError::Code::InvalidPort, "invalid port number"},
      {"http://secret.example:8o/", ParseError::Code::InvalidPort, "invalid port number"},
      {"http://1.2.3.999/", ParseError::Code::InvalidIpv4Address, "invalid IPv4 address"},
      {"http://[1:2:3]/", ParseError::Code::InvalidIpv6Address, "invalid IPv6 address"},
      {"http://[::1/", ParseError::Code::InvalidIpv6Address, "invalid IPv6 address"},
      {"http://secret<example/", ParseError::Code::InvalidDomainCharacter, "invalid domain character"},
      {"http://secret%25example/", ParseError::Code::InvalidDomainCharacter,
       "invalid domain character"},
      {"http://\xE2\x80\x8D.example/", ParseError::Code::IdnaError,
       "invalid international domain name"},
  };
  for (const Case& c : cases) {
    const auto parsed = Url::parse(c.input);
    ASSERT_FALSE(parsed) << c.input;
    EXPECT_EQ(parsed.error().code, c.code) << c.input;
    EXPECT_EQ(parsed.error().message(), c.message) << c.input;
    EXPECT_EQ(parsed.error().message().find("secret"), std::string_view::npos);
  }
}

TEST(UrlParseError, RelativeReferenceAgainstAnOpaqueBase) {
  const Url base = parse_ok("mailto:someone@example.com");
  const auto parsed = Url::parse("other", &base);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message(), "relative URL with a cannot-be-a-base base");
  EXPECT_EQ(parse_ok("#frag", &base).href(), "mailto:someone@example.com#frag");
}

TEST(UrlAccessors, SplitTheSerialisation) {
  const Url url = parse_ok("HTTPS://us%65r:p%40ss@Example.COM:8443/a/./b/../c?x=1&y#Top");
  EXPECT_EQ(url.href(), "https://us%65r:p%40ss@example.com:8443/a/c?x=1&y#Top");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.username(), "us%65r");
  EXPECT_EQ(url.password(), "p%40ss");
  EXPECT_TRUE(url.has_host());
  EXPECT_EQ(url.host(), "example.com");
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.port_or_known_default(), 8443);
  EXPECT_EQ(url.path(), "/a/c");
  EXPECT_EQ(url.query(), "x=1&y");
  EXPECT_EQ(url.fragment(), "Top");
  EXPECT_TRUE(url.is_special());
  EXPECT_FALSE(url.has_opaque_path());
  EXPECT_EQ(url.origin(), "https://example.com:8443");
}

TEST(UrlAccessors, TellAbsentPartsFromEmptyOnes) {
  const Url bare = parse_ok("http://example.com");
  EXPECT_EQ(bare.href(), "http://example.com/");
  EXPECT_EQ(bare.port(), std::nullopt);
  EXPECT_EQ(bare.port_or_known_default(), 80);
  EXPECT_EQ(bare.query(), std::nullopt);
  EXPECT_EQ(bare.fragment(), std::nullopt);

  const Url empty_parts = parse_ok("http://example.com:80/?#");
  EXPECT_EQ(empty_parts.href(), "http://example.com/?#");
  EXPECT_EQ(empty_parts.port(), std::nullopt);
  EXPECT_EQ(empty_parts.query(), "");
  EXPECT_EQ(empty_parts.fragment(), "");

  const Url file = parse_ok("file:///etc/hosts");
  EXPECT_TRUE(file.has_host());
  EXPECT_EQ(file.host(), "");
  EXPECT_EQ(file.port_or_known_default(), std::nullopt);
  EXPECT_EQ(file.origin(), "null");

  const Url mail = parse_ok("mailto:someone@example.com");
  EXPECT_FALSE(mail.has_host());
  EXPECT_TRUE(mail.has_opaque_path());
  EXPECT_FALSE(mail.is_special());
  EXPECT_EQ(mail.path(), "someone@example.com");
}

TEST(UrlParse, ResolvesReferencesAgainstACrawledPage) {
  const Url base = parse_ok("https://www.example.com/blog/2024/post.html?page=2#intro");
  struct Case {
    const char* reference;
    const char* resolved;
  };
  const Case cases[] = {
      {"other.html", "https://www.example.com/blog/2024/other.html"},
      {"../archive/", "https://www.example.com/blog/archive/"},
      {"../../../../up", "https://www.example.com/up"},
      {"/about", "https://www.example.com/about"},
      {"//cdn.example.net/x.js", "https://cdn.example.net/x.js"},
      {"?page=3", "https://www.example.com/blog/2024/post.html?page=3"},
      {"#comments", "https://www.example.com/blog/2024/post.html?page=2#comments"},
      {"", "https://www.example.com/blog/2024/post.html?page=2"},
      {"  \tnext.html\n ", "https://www.example.com/blog/2024/next.html"},
      {"http://Example.org", "http://example.org/"},
      {"café", "https://www.example.com/blog/2024/caf%C3%A9"},
      {"https://bücher.example/", "https://xn--bcher-kva.example/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_ok(c.reference, &base).href(), c.resolved) << c.reference;
  }
}

TEST(UrlParse, EncodesInvalidUtf8AsTheReplacementCharacter) {
  EXPECT_EQ(parse_ok("http://example.com/a\xFF" "b?\xC3(#\xE2\x82").href(),
            "http://example.com/a%EF%BF%BDb?%EF%BF%BD(#%EF%BF%BD");
  // A host that is not valid UTF-8 after percent-decoding is no domain.
  EXPECT_FALSE(Url::parse("http://ex%FFample.com/"));
}

TEST(UrlSetters, RefuseWhatTheStandardRefuses) {
  Url url = parse_ok("https://example.com/a?q#f");
  EXPECT_FALSE(url.set_scheme("foo"));  // special to non-special
  EXPECT_TRUE(url.set_scheme("http"));
  EXPECT_EQ(url.href(), "http://example.com/a?q#f");

  EXPECT_FALSE(url.set_port("http"));
  EXPECT_TRUE(url.set_port("8080"));
  EXPECT_TRUE(url.set_scheme("https"));
  EXPECT_EQ(url.port(), 8080);
  EXPECT_TRUE(url.set_port("443"));
  EXPECT_EQ(url.port(), std::nullopt);
  EXPECT_TRUE(url.set_port("8443"));
  EXPECT_TRUE(url.set_port(std::nullopt));
  EXPECT_EQ(url.href(), "https://example.com/a?q#f");

  EXPECT_FALSE(url.set_host(""));
  EXPECT_FALSE(url.set_hostname("a b"));
  EXPECT_TRUE(url.set_host("WWW.Example.org:81"));
  EXPECT_EQ(url.href(), "https://www.example.org:81/a?q#f");

  Url file = parse_ok("file:///tmp/x");
  EXPECT_FALSE(file.set_port("80"));
  EXPECT_FALSE(file.set_username("me"));

  Url mail = parse_ok("mailto:a@example.com");
  EXPECT_FALSE(mail.set_path("/x"));
  EXPECT_FALSE(mail.set_host("example.com"));
}

TEST(UrlSetters, HostSetterKeepsTheHostWhenOnlyThePortIsBad) {
  Url url = parse_ok("http://example.net:8080/path");
  EXPECT_FALSE(url.set_host("example.com:99999"));
  EXPECT_EQ(url.href(), "http://example.com:8080/path");
}

TEST(UrlSetters, QueryAndFragmentTellEmptyFromAbsent) {
  Url url = parse_ok("http://example.com/p");
  url.set_query("");
  url.set_fragment("");
  EXPECT_EQ(url.href(), "http://example.com/p?#");
  url.set_query("a b'c");
  url.set_fragment("x y");
  EXPECT_EQ(url.href(), "http://example.com/p?a%20b%27c#x%20y");
  url.set_query(std::nullopt);
  url.set_fragment(std::nullopt);
  EXPECT_EQ(url.href(), "http://example.com/p");
}

TEST(UrlSetters, PathSetterNormalisesDotSegments) {
  Url url = parse_ok("https://example.com/old?q");
  EXPECT_TRUE(url.set_path("a/./b/../c d"));
  EXPECT_EQ(url.href(), "https://example.com/a/c%20d?q");
  EXPECT_TRUE(url.set_path("/"));
  EXPECT_EQ(url.href(), "https://example.com/?q");
}

// Inputs of a megabyte parse in one pass and come out whole; a slow pass would show up as a
// time-out of the test run, not as a timed assertion here.
TEST(UrlParse, HandlesMegabyteInputs) {
  constexpr std::size_t kSize = 1 << 20;
  const std::string long_path = "https://example.com/" + std::string(kSize, 'a');
  EXPECT_EQ(parse_ok(long_path).path().size(), kSize + 1);

  std::string dot_segments = "https://example.com";
  while (dot_segments.size() < kSize) dot_segments += "/a/..";
  EXPECT_EQ(parse_ok(dot_segments).path(), "/");

  const std::string many_ats = "https://" + std::string(kSize, '@') + "example.com/";
  const Url with_ats = parse_ok(many_ats);
  EXPECT_EQ(with_ats.host(), "example.com");
  EXPECT_EQ(with_ats.username().size(), (kSize - 1) * 3);

  const std::string spaces = "https://example.com/?" + std::string(kSize, ' ') + "x";
  EXPECT_EQ(parse_ok(spaces).query()->size(), kSize * 3 + 1);

  // Popping many segments after one huge first segment must not rescan that segment each time.
  std::string file_url = "file:///" + std::string(kSize / 2, 'a');
  while (file_url.size() < kSize) file_url += "/b";
  for (std::size_t i = 0; i < kSize / 4; ++i) file_url += "/..";
  EXPECT_EQ(parse_ok(file_url).path(), "/");

  std::string labels;
  while (labels.size() < kSize) labels += "ab.";
  EXPECT_EQ(parse_ok("https://" + labels + "example/").host().size(), labels.size() + 7);

  const std::string tabs = "https://example.com/" + std::string(kSize, '\t') + "x";
  EXPECT_EQ(parse_ok(tabs).path(), "/x");

  EXPECT_FALSE(Url::parse("https://example.com:" + std::string(kSize, '9') + "/"));
}

}  // namespace
}  // namespace zelqor::url
