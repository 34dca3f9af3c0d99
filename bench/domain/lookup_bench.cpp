// A full domain lookup (signals, full DNS, HTTP probes) against local fakes of the resolver, the
// registry and the probed site, beside the same requests sent bare through the same client: the
// difference is what the lookup itself costs (reading answers, sorting, judging, writing JSON)
// on top of the round trips to the fakes.

#include <benchmark/benchmark.h>

#include <string>

#include "domain/commands.hpp"
#include "support/fake_lookup_services.hpp"
#include "support/probe_fixture.hpp"

namespace {

using namespace zelqor;
using test_support::FakeLookupServices;

constexpr std::string_view kDomain = "bench.test";
const domain::DomainLookupOptions kAll{true, true, true};

// A zone of the size a real site has: a few addresses, mail, nameservers, several TXT records.
void fill_zone(FakeLookupServices& fakes) {
  const std::string name(kDomain);
  fakes.dns(name, "A", R"({"Status":0,"Answer":[{"name":"bench.test.","type":1,"TTL":300,"data":"192.0.2.1"},)"
                       R"({"name":"bench.test.","type":1,"TTL":300,"data":"192.0.2.2"}]})");
  fakes.record(name, "AAAA", 28, "2001:db8::1");
  fakes.record(name, "MX", 15, "10 mx.bench.test.");
  fakes.dns(name, "NS", R"({"Status":0,"Answer":[{"name":"bench.test.","type":2,"TTL":86400,"data":"ns1.dns.test."},)"
                        R"({"name":"bench.test.","type":2,"TTL":86400,"data":"ns2.dns.test."}]})");
  std::string txt = R"({"Status":0,"Answer":[)";
  for (int i = 0; i < 8; ++i) {
    txt += std::string(i ? "," : "") + R"({"name":"bench.test.","type":16,"TTL":300,"data":"\"v=spf1 include:)" +
           std::to_string(i) + R"(.bench.test -all\""})";
  }
  fakes.dns(name, "TXT", txt + "]}");
  fakes.record(name, "SOA", 6, "ns1.dns.test. hostmaster.bench.test. 1 7200 3600 1209600 300");
  fakes.record("www." + name, "CNAME", 5, "bench.test.");
  fakes.rdap(name, R"({"handle":"B-1","status":["client transfer prohibited"],
      "events":[{"eventAction":"registration","eventDate":"2001-02-03T04:05:06Z"},
                {"eventAction":"expiration","eventDate":"2031-02-03T04:05:06Z"}],
      "entities":[{"roles":["registrar"],"vcardArray":["vcard",[["fn",{},"text","Bench Registrar"]]]}]})");
}

struct Fixture {
  FakeLookupServices fakes;
  test_support::ScriptedHttpServer site;
  domain::LookupClientOptions client;

  Fixture() {
    fill_zone(fakes);
    site.otherwise([](const test_support::ReceivedRequest&) {
      test_support::ScriptedResponse ok;
      ok.headers = {{"Server", "bench"}};
      return ok;
    });
    client = domain::default_lookup_client_options();
    client.connect_to = test_support::probe_connect_to(site.port());
  }
};

// Each benchmark run builds its own fakes: the scripted server keeps a thread per connection until
// it stops, and every lookup opens new connections.
constexpr int kLookupsPerRun = 200;

void BM_FullLookup(benchmark::State& state) {
  Fixture f;
  domain::LookupServices services(f.fakes.doh_url(), f.fakes.bootstrap_url(), f.client);
  (void)services.rdap_bootstrap().services();  // loaded once per process, not per lookup
  for (auto _ : state) {
    auto result = domain::lookup_domain(services, "https://www.bench.test/", kAll);
    if (!result.ok() || result->claim_status != domain::ClaimStatus::Registered) {
      state.SkipWithError("the lookup did not reach the fakes");
      break;
    }
    benchmark::DoNotOptimize(nlohmann::ordered_json(*result).dump());
  }
}

// The same requests, in the same order, on a client built per lookup, with nothing read.
void BM_BareRequests(benchmark::State& state) {
  Fixture f;
  const std::string rdap_url = domain::rdap_query_url(f.fakes.registry_base(), kDomain);
  for (auto _ : state) {
    auto client = domain::LookupClient::build(f.client);
    for (const domain::DnsQuestion& question : domain::dns_query_plan(kDomain, kAll)) {
      benchmark::DoNotOptimize(client->send({domain::RequestMethod::Get, domain::dns_query_url(f.fakes.doh_url(), question),
                                            {"accept: application/dns-json"}, true}));
    }
    benchmark::DoNotOptimize(client->send({domain::RequestMethod::Get, rdap_url, {}, true}));
    benchmark::DoNotOptimize(domain::probe_domain(*client, kDomain));
  }
}

BENCHMARK(BM_FullLookup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kLookupsPerRun);
BENCHMARK(BM_BareRequests)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kLookupsPerRun);

}  // namespace

BENCHMARK_MAIN();
