/*
 * Runs lookup_domain end to end against FakeLookupServices, which serves a DNS-over-HTTPS
 * resolver, the RDAP bootstrap file and a registry from one server. A second scripted site answers
 * the HTTP probes. The tests check the full JSON reply of a successful lookup and how the claim
 * status, summary and status signal follow from which sources answered and what they said. They
 * also check how many requests each source receives, for example one question only when the
 * resolver stalls. Finally they check that input is validated before any request is sent. The
 * three flags of DomainLookupOptions choose the extra sources; with all three false, only the
 * registry is asked.
 */
#include "domain/commands.hpp"
#include "domain/domain_input.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "domain/claim_texts.hpp"  // tests/domain
#include "support/bounded_wait.hpp"
#include "support/fake_lookup_services.hpp"
#include "support/probe_fixture.hpp"

namespace zelqor::domain {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using test_support::FakeLookupServices;
using test_support::ScriptedResponse;

using namespace testing;  // the claim texts

class LookupDomain : public ::testing::Test {
 protected:
  // Builds the services from a resolver URL and a bootstrap URL. The client options route every
  // probe connection to site_ and default to a 5-second timeout; tests that expect silence pass
  // 200 ms.
  LookupServices services(std::string doh, std::string bootstrap,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    LookupClientOptions client = default_lookup_client_options();
    client.timeout = timeout;
    client.connect_to = test_support::probe_connect_to(site_.port());
    return LookupServices(std::move(doh), std::move(bootstrap), client);
  }

  // The resolver, bootstrap file and registry of the fakes share one server, so its request count
  // covers all three.
  FakeLookupServices fakes_;
  test_support::ScriptedHttpServer site_;
};

TEST_F(LookupDomain, AFullLookupGathersEverySourceIntoOneReply) {
  // The numbers are the DNS type codes: 1 for A, 2 for NS, 5 for CNAME and 16 for TXT. The reply
  // shows a TTL of 300 for each record.
  fakes_.record("taken.test", "A", 1, "192.0.2.10");
  fakes_.record("taken.test", "NS", 2, "NS1.Fake-DNS.test.");
  fakes_.record("www.taken.test", "CNAME", 5, "taken.test.");
  fakes_.record("taken.test", "TXT", 16, "v=spf1 -all");
  fakes_.rdap("taken.test", R"({"handle":"TK-1","status":["active"],
      "events":[{"eventAction":"registration","eventDate":"2001-02-03T04:05:06Z"}],
      "entities":[{"roles":["registrar"],"publicIds":[{"identifier":"Fake Registrar"}]}]})");
  // Every probe gets the default answer plus a Server header. The reply shows this as status 200
  // via "fixture".
  site_.otherwise([](const test_support::ReceivedRequest&) {
    ScriptedResponse ok;
    ok.headers = {{"Server", "fixture"}};
    return ok;
  });
  LookupServices lookup = services(fakes_.doh_url(), fakes_.bootstrap_url());

  // The reply echoes the trimmed input with its case kept, while domain is the normalised name.
  auto result = lookup_domain(lookup, "  https://WWW.Taken.test/path  ", {true, true, true});
  ASSERT_TRUE(result.ok()) << result.error().display_text();
  const nlohmann::ordered_json json = *result;
  // Things to note in the reply: the nameserver is lower-cased and loses its trailing dot, the
  // created date is cut to the day, the status is capitalised, the apex records come before the
  // www CNAME, and both https probes fail against the plain-HTTP site.
  EXPECT_EQ(json.dump(),
            R"({"input":"https://WWW.Taken.test/path","domain":"taken.test","claim_status":"Registered",)"
            R"("claim_summary":"Registry data shows an active domain record. Treat this name as claimed.",)"
            R"("registration":{"registrar":"Fake Registrar","created":"2001-02-03","updated":null,"expires":null,)"
            R"("statuses":["Active"],"handle":"TK-1"},)"
            R"("dns_records":[{"record_type":"A","name":"taken.test","value":"192.0.2.10","ttl":300},)"
            R"({"record_type":"NS","name":"taken.test","value":"NS1.Fake-DNS.test.","ttl":300},)"
            R"({"record_type":"TXT","name":"taken.test","value":"v=spf1 -all","ttl":300},)"
            R"({"record_type":"CNAME","name":"www.taken.test","value":"taken.test.","ttl":300}],)"
            R"("nameservers":["ns1.fake-dns.test"],)"
            R"("http_probes":[{"url":"https://taken.test","reachable":false,"status_code":null,"final_url":null,"server":null},)"
            R"({"url":"http://taken.test","reachable":true,"status_code":200,"final_url":null,"server":"fixture"},)"
            R"({"url":"https://www.taken.test","reachable":false,"status_code":null,"final_url":null,"server":null}],)"
            R"("signals":["HTTP reachable at http://taken.test (200 via fixture).","IPv4 (A): 192.0.2.10.",)"
            R"("Nameservers: ns1.fake-dns.test.","Registered on 2001-02-03.","Registrar: Fake Registrar.",)"
            R"("Registry record found — domain is registered.","Registry statuses: Active.",)"
            R"("TXT includes SPF — outbound mail policy is declared."],"warnings":[]})");
  // Full DNS asks 14 questions, then the bootstrap file once and the registry once.
  EXPECT_EQ(fakes_.server().request_count(), 16u);
}

TEST_F(LookupDomain, EverySourceFailingRepliesInconclusiveAndADeadResolverCostsOneTimeOut) {
  // A resolver that accepts and never answers, a bootstrap registry that answers 500 with
  // garbage, probes refused.
  test_support::ScriptedHttpServer broken;
  ScriptedResponse stalled;
  stalled.never_answer = true;
  // The bootstrap path answers 500 with HTML, and every other target, including the resolver's,
  // stalls.
  broken.on("/rdap/dns.json", [](const test_support::ReceivedRequest&) {
    ScriptedResponse failing = ScriptedResponse::with_type("text/html", "<h1>oops</h1>");
    failing.status = 500;
    return failing;
  });
  // The lambda captures the stalled response by value, so it stays valid after this scope.
  broken.otherwise([stalled](const test_support::ReceivedRequest&) { return stalled; });
  LookupServices lookup =
      services(broken.url("/dns-query"), broken.url("/rdap/dns.json"), std::chrono::milliseconds(200));

  // Runs on another thread so ready_within can bound the wait. Paying the 200 ms timeout once per
  // question instead of once would push the test toward its limit.
  auto looked_up = std::async(std::launch::async, [&] { return lookup_domain(lookup, "gone.test", {true, true, true}); });
  ASSERT_TRUE(test_support::ready_within(looked_up, std::chrono::seconds(30)));
  auto result = looked_up.get();
  ASSERT_TRUE(result.ok()) << result.error().display_text();
  EXPECT_EQ(result->claim_status, ClaimStatus::Inconclusive);
  EXPECT_EQ(result->claim_summary, kNothingAnsweredSummary);
  EXPECT_EQ(result->registration, std::nullopt);
  EXPECT_TRUE(result->dns_records.empty());
  ASSERT_EQ(result->http_probes.size(), 3u);
  EXPECT_THAT(result->warnings,
              ElementsAre("Registry data was unavailable. Use DNS and HTTP signals before assuming availability.",
                          "Treat inconclusive results as unverified. Some registries redact data or block automated "
                          "lookups."));
  EXPECT_THAT(result->signals, Contains(kNothingAnsweredSignal));
  // Of the fourteen questions of the full plan, only the first was sent.
  std::size_t questions = 0;
  // Counts resolver questions by target prefix, which leaves out the bootstrap request.
  for (const auto& request : broken.requests()) questions += request.target.starts_with("/dns-query") ? 1 : 0;
  EXPECT_EQ(questions, 1u);
}

TEST_F(LookupDomain, ClaimStatusWhenTheRegistryFailsFollowsWhatTheResolverCouldSay) {
  // No registry for the "test" top-level domain: the bootstrap file names none.
  fakes_.bootstrap(R"({"services":[]})");
  test_support::ScriptedHttpServer garbage;
  // Every resolver question gets an HTML page, which cannot be read as a DNS answer.
  garbage.otherwise([](const test_support::ReceivedRequest&) { return ScriptedResponse::html("<h1>busy</h1>"); });
  struct Case {
    const char* name;
    std::string resolver;
    ClaimStatus status;
  };
  const Case cases[] = {
      {"malformed answers", garbage.url("/dns-query"), ClaimStatus::Inconclusive},
      {"name errors: nothing is there", fakes_.doh_url(), ClaimStatus::LikelyAvailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupServices lookup = services(c.resolver, fakes_.bootstrap_url());
    // Only the first option is on, so the lookup asks the resolver and the registry.
    auto result = lookup_domain(lookup, "google.test", {true, false, false});
    ASSERT_TRUE(result.ok()) << result.error().display_text();
    EXPECT_EQ(result->claim_status, c.status);
    EXPECT_EQ(result->registration, std::nullopt);
  }
}

TEST_F(LookupDomain, TheClaimRestsOnlyOnSourcesThatAnswered) {
  // Makes a resolver that gives every question the same HTTP status and DNS-JSON body. Each server
  // returned lives until the test ends, so its URL is served for the whole case loop.
  const auto resolver_answering = [](std::uint16_t status, std::string body) {
    ScriptedResponse response = ScriptedResponse::with_type("application/dns-json", std::move(body));
    response.status = status;
    auto resolver = std::make_unique<test_support::ScriptedHttpServer>();
    resolver->otherwise([response](const test_support::ReceivedRequest&) { return response; });
    return resolver;
  };
  // A DNS Status of 2 is a server failure, which says nothing about the name.
  const auto server_failures = resolver_answering(200, R"({"Status":2})");
  // The body claims success, but with HTTP 500 around it; the case table shows this is not taken
  // as an answer.
  const auto error_pages = resolver_answering(500, R"({"Status":0})");
  // Names no record, answers "no record" (404) for every other domain and name errors for every
  // question.
  fakes_.rdap("taken.test", "{}");
  fakes_.record("used.test", "A", 1, "192.0.2.8");
  // Names the registry of "test" at a port where nothing listens.
  FakeLookupServices offline;
  // The registry URL of this bootstrap points at a port with no listener, so the registry lookup
  // goes unanswered.
  offline.bootstrap(R"({"services":[[["test"],["http://127.0.0.1:)" + std::to_string(test_support::closed_port()) +
                    R"(/"]]]})");
  const std::string unreachable_registry = offline.bootstrap_url();
  const std::string registry = fakes_.bootstrap_url();

  const DomainLookupOptions signals{true, false, false};
  const DomainLookupOptions none{false, false, false};
  struct Case {
    const char* name;
    std::string resolver;
    std::string bootstrap;
    DomainLookupOptions options;
    const char* domain;
    ClaimStatus status;
    std::string_view summary;
    std::string_view status_signal;
  };
  // Rows to note: a registry record always gives Registered, even when the resolver fails. Name
  // errors give LikelyAvailable whether or not the registry answered. A registry that said "no
  // record" is not enough when the resolver failed. An A record with no registry answer leaves the
  // claim Inconclusive with the in-use texts. With no options and no registry answer, the
  // registry-silent texts apply.
  const Case cases[] = {
      {"server failures, registry unreachable", server_failures->url("/dns-query"), unreachable_registry, signals,
       "free.test", ClaimStatus::Inconclusive, kNothingAnsweredSummary, kNothingAnsweredSignal},
      {"HTTP 500 reading as an answer, registry unreachable", error_pages->url("/dns-query"), unreachable_registry,
       signals, "free.test", ClaimStatus::Inconclusive, kNothingAnsweredSummary, kNothingAnsweredSignal},
      {"no options, registry unreachable", fakes_.doh_url(), unreachable_registry, none, "free.test",
       ClaimStatus::Inconclusive, kRegistrySilentSummary, kRegistrySilentSignal},
      {"server failures, no record", server_failures->url("/dns-query"), registry, signals, "free.test",
       ClaimStatus::Inconclusive, kDnsSilentSummary, kDnsSilentSignal},
      {"name errors, no record", fakes_.doh_url(), registry, signals, "free.test", ClaimStatus::LikelyAvailable,
       kAvailableSummary, kAvailableSignal},
      {"name errors, registry unreachable", fakes_.doh_url(), unreachable_registry, signals, "free.test",
       ClaimStatus::LikelyAvailable, kAvailableSummary, kAvailableSignal},
      {"no options, no record", fakes_.doh_url(), registry, none, "free.test", ClaimStatus::LikelyAvailable,
       kAvailableSummary, kAvailableSignal},
      {"an address, registry unreachable", fakes_.doh_url(), unreachable_registry, signals, "used.test",
       ClaimStatus::Inconclusive, kInUseSummary, kInUseSignal},
      {"server failures, registered", server_failures->url("/dns-query"), registry, signals, "taken.test",
       ClaimStatus::Registered, kRegisteredSummary, kRegisteredSignal},
      {"no options, registered", fakes_.doh_url(), registry, none, "taken.test", ClaimStatus::Registered,
       kRegisteredSummary, kRegisteredSignal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupServices lookup = services(c.resolver, c.bootstrap);
    auto result = lookup_domain(lookup, c.domain, c.options);
    ASSERT_TRUE(result.ok()) << result.error().display_text();
    EXPECT_EQ(result->claim_status, c.status);
    EXPECT_EQ(result->claim_summary, c.summary);
    EXPECT_THAT(result->signals, Contains(std::string(c.status_signal)));
    // Registration data appears exactly when the claim is Registered.
    EXPECT_EQ(result->registration.has_value(), c.status == ClaimStatus::Registered);
  }
}

TEST_F(LookupDomain, WithNoOptionsOnlyTheRegistryIsAsked) {
  fakes_.rdap("quiet.test", "{}");
  LookupServices lookup = services(fakes_.doh_url(), fakes_.bootstrap_url());
  auto result = lookup_domain(lookup, "quiet.test", {false, false, false});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->claim_status, ClaimStatus::Registered);
  // Even with no DNS options on, the signals report a missing delegation and no footprint, next to
  // the registry's record.
  EXPECT_THAT(result->signals, ElementsAre("No apex nameserver delegation found.",
                                           "No public DNS or HTTP footprint found for quiet.test.",
                                           "Registry record found — domain is registered."));
  std::vector<std::string> targets;
  for (const auto& request : fakes_.server().requests()) targets.push_back(request.target);
  // Only the bootstrap file and the domain's registry entry were requested: no resolver question
  // and no probe.
  EXPECT_THAT(targets, ElementsAre("/rdap/dns.json", "/rdap/domain/quiet.test"));
  EXPECT_EQ(site_.request_count(), 0u);
}

TEST_F(LookupDomain, BadInputIsRefusedBeforeAnyRequest) {
  LookupServices lookup = services(fakes_.doh_url(), fakes_.bootstrap_url());
  // The input fails as a domain rather than as a URL, so the message is kBadDomainMessage.
  auto result = lookup_domain(lookup, "not a domain", {true, true, true});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), AppError::invalid_url(std::string(kBadDomainMessage)));
  EXPECT_EQ(fakes_.server().request_count(), 0u);
}

}  // namespace
}  // namespace zelqor::domain
