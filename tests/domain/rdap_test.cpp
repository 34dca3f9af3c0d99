/*
 * Tests the RDAP side of a lookup. parse_rdap_registration reads registrar, dates, statuses and
 * handle from a parsed JSON root and skips parts of the wrong type. parse_rdap_bootstrap keeps
 * usable services in file order, and rdap_query_url builds the per-domain address.
 * lookup_registration works with one RdapBootstrap that downloads its file once for its whole
 * life: concurrent first uses share the one download, and a failed load keeps failing. A lookup
 * asks the first service that lists the domain's top-level domain. It reports Found for any JSON
 * in a 2xx answer, NoRecord only for 404, and Unanswered for everything else.
 */
#include "domain/rdap.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "support/fake_lookup_services.hpp"
#include "support/probe_fixture.hpp"

namespace zelqor::domain {
namespace {

using ::testing::ElementsAre;
using test_support::FakeLookupServices;
using test_support::ScriptedResponse;

// Expected result for a record the registry returned.
RegistryLookup found(Registration registration) { return {RegistryOutcome::Found, std::move(registration)}; }
// Expected result when the registry gave no usable answer: Unanswered, with no registration.
const RegistryLookup kSilent{RegistryOutcome::Unanswered, std::nullopt};

// Parses the text as JSON, records a parse failure against the text, and reads a registration from
// the root.
Registration parse(std::string_view text) {
  auto document = json::parse_document(text);
  EXPECT_TRUE(document.ok()) << text;
  return parse_rdap_registration(document->root());
}

// The registrar comes from the entity whose roles include "registrar", and its vCard fn is
// trimmed. The entity with only a technical role is skipped. "last update of RDAP database" comes
// after "last changed" here, and the updated date shown comes from "last changed". The non-object
// event is skipped.
TEST(RdapRegistration, ReadsATypicalAnswer) {
  const Registration registration = parse(R"({
    "objectClassName": "domain", "handle": "2336799_DOMAIN_COM-VRSN", "ldhName": "EXAMPLE.COM",
    "status": ["client delete prohibited", "server_transfer_prohibited", 7, "__x"],
    "events": [
      {"eventAction": "registration", "eventDate": "1995-08-14T04:00:00Z"},
      {"eventAction": "last changed", "eventDate": "2024-08-14T07:01:34Z"},
      {"eventAction": "last update of RDAP database", "eventDate": "2025-01-02T03:04:05Z"},
      {"eventAction": "expiration", "eventDate": "2025-08-13T04:00:00Z"},
      "not an event"
    ],
    "entities": [
      {"roles": ["technical"], "handle": "TECH"},
      {"roles": ["technical", "registrar"], "handle": "376",
       "publicIds": [{"type": "IANA Registrar ID", "identifier": "376"}],
       "vcardArray": ["vcard", [["version", {}, "text", "4.0"], ["fn", {}, "text", "  RESERVED-Internet Assigned Numbers Authority "]]]}
    ]})");
  EXPECT_EQ(registration.registrar, "RESERVED-Internet Assigned Numbers Authority");
  EXPECT_EQ(registration.created, "1995-08-14");
  EXPECT_EQ(registration.updated, "2024-08-14");
  EXPECT_EQ(registration.expires, "2025-08-13");
  // As these strings show, the first letter is upper-cased, each underscore becomes a space and
  // the letter after it is upper-cased, and existing spaces leave the next letter alone. The
  // number 7 is skipped.
  EXPECT_THAT(registration.statuses,
              ElementsAre("Client delete prohibited", "Server Transfer Prohibited", "  X"));
  EXPECT_EQ(registration.handle, "2336799_DOMAIN_COM-VRSN");
}

TEST(RdapRegistration, EventDatesAndOrder) {
  struct Case {
    const char* events;
    std::optional<std::string> created;
    std::optional<std::string> updated;
  };
  // Rows to note: "2020-01-01Z" and an ISO timestamp are cut to the day, while "20240102T000000Z"
  // passes whole. A later registration event replaces an earlier one, and clears the date when it
  // has none. In the update row, the earliest string date among the update events wins. An action
  // in a different case, or an event with no action, is ignored.
  const Case cases[] = {
      {R"([{"eventAction":"registration","eventDate":"20240102T000000Z"}])", "20240102T000000Z", std::nullopt},
      {R"([{"eventAction":"registration","eventDate":"2024-01-02"}])", "2024-01-02", std::nullopt},
      {R"([{"eventAction":"registration","eventDate":"2024-1-2"}])", "2024-1-2", std::nullopt},
      {R"([{"eventAction":"registration","eventDate":"1999-01-0é"}])", "1999-01-0", std::nullopt},  // never half a character
      {R"([{"eventAction":"registration","eventDate":"2001-01-01"},{"eventAction":"registration"}])", std::nullopt,
       std::nullopt},
      {R"([{"eventAction":"registration","eventDate":"2001-01-01"},
           {"eventAction":"registration","eventDate":"2002-02-02T00:00:00Z"}])",
       "2002-02-02", std::nullopt},
      {R"([{"eventAction":"last update of RDAP database"},{"eventAction":"last changed","eventDate":5},
           {"eventAction":"last update of RDAP database","eventDate":"2020-01-01Z"},
           {"eventAction":"last changed","eventDate":"2021-01-01"}])",
       std::nullopt, "2020-01-01"},
      {R"([{"eventAction":"Registration","eventDate":"2001-01-01"},{"eventDate":"2001-01-01"}])", std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events);
    const Registration registration = parse(std::string(R"({"events":)") + c.events + "}");
    EXPECT_EQ(registration.created, c.created);
    EXPECT_EQ(registration.updated, c.updated);
  }
}

TEST(RdapRegistration, RegistrarNameFallsBackFromVcardToPublicIdToHandle) {
  struct Case {
    const char* entities;
    std::optional<std::string> registrar;
  };
  // The name is taken from the vCard fn, then the first public identifier, then the handle. A
  // blank fn falls through to the next source, but an empty identifier is still used as the name.
  // Role matching is exact, and roles given as a string do not match. A registrar entity with no
  // name lets a later registrar entity supply one, and a non-object entity is skipped.
  const Case cases[] = {
      {R"([{"roles":["registrar"],"vcardArray":["vcard",[["fn",{},"text","   "]]],
            "publicIds":[{"identifier":"292"}],"handle":"H"}])", "292"},
      {R"([{"roles":["registrar"],"vcardArray":["vcard",[["fn",{},"text"]]],"publicIds":[{"identifier":""}]}])", ""},
      {R"([{"roles":["registrar"],"vcardArray":"x","publicIds":[5],"handle":"H"}])", "H"},
      {R"([{"roles":["registrar"],"vcardArray":["vcard",["fn",{},"text","Not a property list"]],"handle":"H"}])",
       "H"},
      // The walk over the properties ends at the first one that is no array.
      {R"([{"roles":["registrar"],"vcardArray":["vcard",["stop",["fn",{},"text","Late"]]],"handle":"H"}])", "H"},
      {R"([{"roles":["Registrar"],"handle":"H"}])", std::nullopt},
      {R"([{"roles":["registrar"]},{"roles":["registrar"],"handle":"Second"}])", "Second"},
      {R"(["x",{"roles":"registrar","handle":"H"}])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entities);
    EXPECT_EQ(parse(std::string(R"({"entities":)") + c.entities + "}").registrar, c.registrar);
  }
}

TEST(RdapRegistration, ANonObjectAnswerIsAnEmptyRegistration) {
  // A root that is not an object, or fields of the wrong type, give a registration with every
  // field empty.
  EXPECT_EQ(parse("[]"), Registration{});
  EXPECT_EQ(parse(R"({"status":"active","events":{},"handle":5})"), Registration{});
}

TEST(RdapBootstrapFile, KeepsUsableServicesInFileOrder) {
  // Entries to note: TLDs are lower-cased and non-string TLDs are dropped. Only the first URL is
  // kept. A service with no usable URL, a one-element entry and a non-array entry are dropped. A
  // TLD list that is not an array leaves the service with no TLDs. Extra trailing elements are
  // ignored, and a repeated TLD keeps both services in file order.
  const auto services = parse_rdap_bootstrap(R"({"version":"1.0","services":[
      [["COM","Net",7],["https://rdap.one/","https://rdap.two/"]],
      [["org"],[]],
      [["io"],[5]],
      [["a"]],
      "x",
      ["not a list",["https://no-tlds/"]],
      [["com"],["https://second.example/"],"extra"]]})");
  EXPECT_THAT(services, ElementsAre(RdapService{{"com", "net"}, "https://rdap.one/"},
                                    RdapService{{}, "https://no-tlds/"},
                                    RdapService{{"com"}, "https://second.example/"}));
  // A services field that is not an array, or text that is not JSON, gives no services.
  EXPECT_TRUE(parse_rdap_bootstrap(R"({"services":{}})").empty());
  EXPECT_TRUE(parse_rdap_bootstrap("not json").empty());
}

TEST(RdapQuery, BaseUrlSlashesDoNotMatter) {
  // Any run of trailing slashes on the base becomes one slash before "domain/".
  EXPECT_EQ(rdap_query_url("https://r.example/rdap", "x.com"), "https://r.example/rdap/domain/x.com");
  EXPECT_EQ(rdap_query_url("https://r.example/rdap//", "x.com"), "https://r.example/rdap/domain/x.com");
}

class RegistrationLookup : public ::testing::Test {
 protected:
  // A fresh client with default options, so requests go to the URLs as named.
  LookupClient client() {
    auto built = LookupClient::build(default_lookup_client_options());
    EXPECT_TRUE(built.ok());
    return std::move(built).value();
  }
  // Counts requests whose target matches exactly.
  std::size_t requests_for(std::string_view target) {
    std::size_t count = 0;
    for (const auto& request : fakes_.server().requests()) count += request.target == target ? 1 : 0;
    return count;
  }

  FakeLookupServices fakes_;
};

TEST_F(RegistrationLookup, AsksTheFirstRegistryOfTheTopLevelDomain) {
  // "other" comes first and does not match. "TEST" matches after lower-casing, so the later "test"
  // service at port 1 is never asked.
  fakes_.bootstrap(R"({"services":[[["other"],["http://127.0.0.1:1/"]],[["TEST"],[")" + fakes_.registry_base() +
                   R"("]],[["test"],["http://127.0.0.1:1/"]]]})");
  fakes_.rdap("taken.test", R"({"handle":"T-1","status":["active"]})");
  fakes_.rdap("empty.test", "[]");
  RdapBootstrap bootstrap(fakes_.bootstrap_url());

  Registration expected;
  expected.handle = "T-1";
  expected.statuses = {"Active"};
  EXPECT_EQ(lookup_registration(client(), bootstrap, "taken.test"), found(expected));
  // Any JSON of a 2xx answer is a registration, even one with nothing in it.
  EXPECT_EQ(lookup_registration(client(), bootstrap, "empty.test"), found(Registration{}));

  EXPECT_EQ(requests_for("/rdap/dns.json"), 1u);  // once for the life of the bootstrap
  const auto requests = fakes_.server().requests();
  ASSERT_GE(requests.size(), 2u);
  // The bootstrap download is the first request and carries no user agent; the registry query
  // after it does.
  EXPECT_FALSE(requests[0].header("user-agent"));  // the download sends no user agent of ours
  EXPECT_EQ(requests[1].target, "/rdap/domain/taken.test");
  EXPECT_EQ(requests[1].header("accept"), "application/rdap+json, application/json");
  EXPECT_EQ(requests[1].header("user-agent"), "zelqor/0.1");
}

TEST_F(RegistrationLookup, OnlyANotFoundAnswerSaysThereIsNoRecord) {
  // Every other failure says nothing about the name: the registry was not heard.
  const std::uint16_t refused_port = test_support::closed_port();
  // "gone" maps to a closed port; "unknown" is listed by no service.
  fakes_.bootstrap(R"({"services":[[["test"],[")" + fakes_.registry_base() + R"("]],)"
                   R"([["gone"],["http://127.0.0.1:)" + std::to_string(refused_port) + R"(/"]]]})");
  ScriptedResponse failing = ScriptedResponse::with_type("application/rdap+json", R"({"errorCode":500})");
  failing.status = 500;
  fakes_.server().on("/rdap/domain/failing.test", failing);
  ScriptedResponse limited = ScriptedResponse::with_type("application/rdap+json", "{}");
  limited.status = 429;
  fakes_.server().on("/rdap/domain/limited.test", limited);
  // A 2xx HTML page cannot be parsed as JSON, so the registry counts as unanswered.
  fakes_.server().on("/rdap/domain/garbled.test", ScriptedResponse::html("<h1>maintenance</h1>"));
  RdapBootstrap bootstrap(fakes_.bootstrap_url());

  const RegistryLookup no_record{RegistryOutcome::NoRecord, std::nullopt};
  struct Case {
    const char* domain;
    RegistryLookup lookup;
  };
  const Case cases[] = {
      {"missing.test", no_record},  // the fake registry answers 404
      {"failing.test", kSilent},
      {"limited.test", kSilent},
      {"garbled.test", kSilent},
      {"x.gone", kSilent},     // connection refused
      {"x.unknown", kSilent},  // no registry for the top-level domain
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.domain);
    EXPECT_EQ(lookup_registration(client(), bootstrap, c.domain), c.lookup);
  }
}

TEST_F(RegistrationLookup, AFailedBootstrapLoadStaysInForce) {
  // The file is not JSON, so the load fails and no registry is known.
  fakes_.bootstrap("<html>maintenance</html>");
  fakes_.rdap("taken.test", "{}");
  RdapBootstrap bootstrap(fakes_.bootstrap_url());
  EXPECT_EQ(lookup_registration(client(), bootstrap, "taken.test"), kSilent);
  fakes_.bootstrap("");  // the default file would now name the registry
  // The failed load is kept: the file is not fetched again, even though it would now name the
  // registry.
  EXPECT_EQ(lookup_registration(client(), bootstrap, "taken.test"), kSilent);
  EXPECT_EQ(requests_for("/rdap/dns.json"), 1u);
}

TEST_F(RegistrationLookup, ConcurrentFirstLookupsShareOneLoad) {
  test_support::ScriptedResponse slow = test_support::ScriptedResponse::with_type(
      "application/json", R"({"services":[[["test"],[")" + fakes_.registry_base() + R"("]]]})");
  // Holding the headers for 200 ms keeps the download in flight while all four threads reach their
  // first lookup.
  slow.delay_before_head = std::chrono::milliseconds(200);
  fakes_.server().on("/rdap/dns.json", slow);
  fakes_.rdap("taken.test", "{}");
  RdapBootstrap bootstrap(fakes_.bootstrap_url());

  std::vector<std::future<RegistryLookup>> lookups;
  for (int i = 0; i < 4; ++i) {
    lookups.push_back(std::async(std::launch::async, [&] {
      // Each thread builds its own client; only the bootstrap is shared.
      const LookupClient own = client();
      return lookup_registration(own, bootstrap, "taken.test");
    }));
  }
  for (auto& lookup : lookups) EXPECT_EQ(lookup.get(), found(Registration{}));
  EXPECT_EQ(requests_for("/rdap/dns.json"), 1u);
}

}  // namespace
}  // namespace zelqor::domain
