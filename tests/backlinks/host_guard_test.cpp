/*
 * Tests the guards that keep backlink work off private and local hosts. is_public_address judges
 * one address against refused ranges and unwraps IPv6 forms that carry an IPv4 address.
 * is_interface_address matches an address, in any such form, against this machine's own addresses.
 * is_public_host refuses local names, judges address literals by a given policy, and otherwise
 * resolves the name through a NameResolver, requiring every address to pass. FakeResolver answers
 * from a table and records each (host, port) asked, so tests can check which lookups happened.
 */
#include "backlinks/host_guard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "backlinks/address_policy.hpp"
#include "backlinks/interface_addresses.hpp"

namespace zelqor::backlinks {
namespace {

using http::PeerAddress;

// A failed parse is reported as a non-fatal test failure, and a default PeerAddress comes back so
// the remaining cases still run.
PeerAddress address(const std::string& text) {
  auto parsed = PeerAddress::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(PeerAddress{});
}

url::Url parse(const std::string& text) { return url::Url::parse(text).value(); }

TEST(IsPublicAddress, RefusesExactlyTheListedRangesAndJudgesEmbeddedIpv4ByItsIpv4Part) {
  struct Case {
    const char* address;
    bool is_public;
  };
  const Case cases[] = {
      // IPv4: the edges of every refused range, and the reserved ranges that stay public.
      {"0.0.0.0", false},         {"0.0.0.1", false},         {"0.255.255.255", false},
      {"1.0.0.0", true},          {"9.255.255.255", true},
      {"10.0.0.0", false},        {"10.1.2.3", false},        {"10.255.255.255", false},
      {"11.0.0.0", true},         {"172.15.0.1", true},       {"172.16.0.1", false},
      {"172.31.255.255", false},  {"172.32.0.1", true},       {"192.168.0.1", false},
      {"192.169.0.1", true},      {"127.0.0.1", false},       {"127.255.255.254", false},
      {"169.254.1.1", false},     {"169.253.1.1", true},      {"192.0.2.1", false},
      {"192.0.3.1", true},        {"198.51.100.7", false},    {"203.0.113.9", false},
      {"224.0.0.1", false},       {"239.255.255.255", false}, {"240.0.0.1", true},
      {"255.255.255.254", true},  {"255.255.255.255", false}, {"100.63.255.255", true},
      {"100.64.0.1", false},      {"100.127.255.255", false}, {"100.128.0.0", true},
      {"198.17.255.255", true},   {"198.18.0.1", false},      {"198.19.255.255", false},
      {"198.20.0.0", true},       {"93.184.216.34", true},
      // IPv6.
      {"::", false},              {"::1", false},             {"ff02::1", false},
      {"fc00::1", false},         {"fdff::1", false},         {"fe80::1", false},
      {"febf::1", false},         {"fec0::1", false},         {"feff::1", false},
      {"fbff::1", true},          {"2001:db8::1", true},
      {"2606:4700::1111", true},
      // IPv6 forms that carry an IPv4 address reach that IPv4 host.
      {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false}, {"::ffff:8.8.8.8", true},
      {"::127.0.0.1", false},     {"::192.168.1.1", false},   {"::8.8.8.8", true},
      {"64:ff9b::7f00:1", false}, {"64:ff9b::a9fe:a9fe", false}, {"64:ff9b::808:808", true},
      {"::ffff:0:0", false},
      {"::ffff:0:7f00:1", false}, {"::ffff:0:a00:1", false},  {"::ffff:0:808:808", true},
      {"2002:7f00:1::", false},   {"2002:a9fe:a9fe::1", false}, {"2002:6440:1::", false},
      {"2002:808:808::1", true},  {"2003:7f00:1::", true},
  };
  for (const Case& c : cases) {
    // The address text is streamed into the failure so the failing case is named.
    EXPECT_EQ(is_public_address(address(c.address)), c.is_public) << c.address;
  }
}

TEST(IsInterfaceAddress, AnAddressOfThisMachineIsItsOwnInAnyFormThatReachesIt) {
  const std::vector<PeerAddress> own = {address("203.0.113.7"), address("93.184.216.34"), address("2a01:4f8::2")};
  struct Case {
    const char* address;
    bool own;
  };
  const Case cases[] = {
      {"93.184.216.34", true},        {"93.184.216.35", false},        {"2a01:4f8::2", true},
      {"2a01:4f8::3", false},         {"::ffff:93.184.216.34", true},  {"::ffff:0:5db8:d822", true},
      {"2002:5db8:d822::1", true},    {"2002:5db8:d823::1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_interface_address(address(c.address), own), c.own) << c.address;
  }
  // With an empty list of own addresses, nothing is the machine's own.
  EXPECT_FALSE(is_interface_address(address("93.184.216.34"), {}));
}

TEST(LocalInterfaceAddresses, IncludeTheLoopbackAddress) {
  // Every Linux machine, a network namespace of its own included, has 127.0.0.1 on lo.
  const std::vector<PeerAddress> own = local_interface_addresses();
  // find makes the check independent of the order in which interfaces are listed.
  EXPECT_NE(std::find(own.begin(), own.end(), PeerAddress::v4(127, 0, 0, 1)), own.end());
}

// A resolver that answers from a table and records what it was asked.
class FakeResolver {
 public:
  // Entries keep insertion order and are matched by exact host text. If a host is registered
  // twice, the first entry answers.
  void answer(std::string host, std::vector<std::string> addresses) { table_.emplace_back(std::move(host), addresses); }

  // The callable captures this, so the FakeResolver must outlive each use of it. Every call is
  // recorded, failed ones included. An unknown host fails with a resolver-style message, while a
  // known host with no addresses yields an empty list.
  NameResolver resolver() {
    return [this](const std::string& host, std::uint16_t port) -> Result<std::vector<PeerAddress>, std::string> {
      lookups_.emplace_back(host, port);
      for (const auto& [name, texts] : table_) {
        if (name != host) continue;
        std::vector<PeerAddress> found;
        for (const std::string& text : texts) found.push_back(address(text));
        return found;
      }
      return fail(std::string("Name or service not known"));
    };
  }

  [[nodiscard]] const std::vector<std::pair<std::string, std::uint16_t>>& lookups() const { return lookups_; }

 private:
  std::vector<std::pair<std::string, std::vector<std::string>>> table_;
  // Holds each (host, port) in call order, so tests can index it to check the port a lookup used.
  std::vector<std::pair<std::string, std::uint16_t>> lookups_;
};

// localhost in any case and names ending in .local or .localhost are refused, and bracketed IPv6
// literals are judged directly. The empty lookup list at the end shows the resolver was never
// asked.
TEST(IsPublicHost, RefusesLocalNamesAndJudgesAddressLiteralsWithoutAnyLookup) {
  FakeResolver resolver;
  const http::PeerAddressPolicy policy = is_public_address;
  for (const char* url : {"http://localhost/", "http://LOCALHOST:8080/", "https://printer.local/",
                          "https://app.localhost/", "http://10.1.2.3/", "http://[::1]/", "http://[fe80::1]/",
                          "http://[::ffff:127.0.0.1]/", "http://127.0.0.1:9000/"}) {
    EXPECT_FALSE(is_public_host(parse(url), policy, resolver.resolver())) << url;
  }
  EXPECT_TRUE(is_public_host(parse("http://93.184.216.34/"), policy, resolver.resolver()));
  EXPECT_TRUE(is_public_host(parse("http://[2606:4700::1111]/"), policy, resolver.resolver()));
  EXPECT_TRUE(resolver.lookups().empty());
}

// mixed.example fails because one of its two addresses is private. empty.example fails because it
// resolves to nothing, and nowhere.example fails because the lookup itself errors.
TEST(IsPublicHost, ANameIsPublicOnlyWhenItResolvesAndEveryAddressIsAdmitted) {
  FakeResolver resolver;
  resolver.answer("public.example", {"93.184.216.34", "2606:4700::1111"});
  resolver.answer("mixed.example", {"93.184.216.34", "192.168.1.10"});
  resolver.answer("mapped.example", {"::ffff:127.0.0.1"});
  resolver.answer("empty.example", {});
  const http::PeerAddressPolicy policy = is_public_address;

  EXPECT_TRUE(is_public_host(parse("https://public.example/a"), policy, resolver.resolver()));
  EXPECT_FALSE(is_public_host(parse("https://mixed.example/"), policy, resolver.resolver()));
  EXPECT_FALSE(is_public_host(parse("https://mapped.example/"), policy, resolver.resolver()));
  EXPECT_FALSE(is_public_host(parse("https://empty.example/"), policy, resolver.resolver()));
  EXPECT_FALSE(is_public_host(parse("https://nowhere.example/"), policy, resolver.resolver()));

  // The lookup is for the URL's port, or its scheme's default.
  EXPECT_TRUE(is_public_host(parse("http://public.example/"), policy, resolver.resolver()));
  EXPECT_TRUE(is_public_host(parse("http://public.example:8080/"), policy, resolver.resolver()));
  const auto& lookups = resolver.lookups();
  // The first five calls are https and look up port 443, so index 0 is 443. Index 5 is the http
  // default 80 and index 6 is the explicit 8080.
  ASSERT_EQ(lookups.size(), 7u);
  EXPECT_EQ(lookups[0], (std::pair<std::string, std::uint16_t>("public.example", 443)));
  EXPECT_EQ(lookups[5], (std::pair<std::string, std::uint16_t>("public.example", 80)));
  EXPECT_EQ(lookups[6], (std::pair<std::string, std::uint16_t>("public.example", 8080)));
}

TEST(IsPublicHost, UsesTheGivenPolicyForLiteralsAndResolvedAddresses) {
  FakeResolver resolver;
  resolver.answer("fixture.test", {"127.0.0.2"});
  const http::PeerAddressPolicy admit_all = [](const PeerAddress&) { return true; };
  EXPECT_TRUE(is_public_host(parse("http://127.0.0.2:8080/"), admit_all, resolver.resolver()));
  EXPECT_TRUE(is_public_host(parse("http://fixture.test/"), admit_all, resolver.resolver()));
  // Local names stay refused whatever the policy says.
  EXPECT_FALSE(is_public_host(parse("http://localhost/"), admit_all, resolver.resolver()));
}

TEST(SystemNameResolver, ResolvesFromTheSystemsHostTable) {
  // Uses the real system resolver bounded to 5 seconds. Every address it returns for localhost
  // must be non-public.
  const NameResolver resolve = system_name_resolver(std::chrono::seconds(5));
  auto addresses = resolve("localhost", 80);
  ASSERT_TRUE(addresses.ok()) << addresses.error();
  ASSERT_FALSE(addresses->empty());
  for (const PeerAddress& found : *addresses) EXPECT_FALSE(is_public_address(found)) << found.to_string();
}

}  // namespace
}  // namespace zelqor::backlinks
