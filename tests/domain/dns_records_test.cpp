/*
 * Tests the DNS-over-HTTPS side of a lookup. `parse_doh_answer` reads a JSON answer strictly, and
 * `sort_and_deduplicate` orders and trims records. `apex_nameservers` picks delegation, and
 * `dns_query_plan` with `dns_query_url` turns options into questions and request URLs.
 * `collect_dns_records` runs that plan against scripted local HTTP servers and merges the answers.
 * It reports whether any question was `Answered`, all were `Unanswered`, or none was `NotAsked`. A
 * fixture builds a lookup client with a chosen time-out, and the fakes record every request for
 * checking.
 */
#include "domain/dns_records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/bounded_wait.hpp"
#include "support/fake_lookup_services.hpp"

namespace zelqor::domain {
namespace {

using ::testing::ElementsAre;
using test_support::FakeLookupServices;
using test_support::ScriptedResponse;

// TTL defaults to 300 but can be `nullopt`, matching answers sent without a TTL.
DnsRecord rec(std::string type, std::string name, std::string value, std::optional<std::uint32_t> ttl = 300) {
  return {std::move(type), std::move(name), std::move(value), ttl};
}

// `nullopt` means the whole body was rejected, which differs from an empty vector: the resolver
// answered with no records.
TEST(DohAnswer, ReadsRecordsStrictly) {
  struct Case {
    const char* name;
    const char* body;
    std::optional<std::vector<DnsRecord>> records;
  };
  // Names are lowercased and stripped of trailing dots, even doubled ones, while values stay as
  // sent. Types 5 and 1 become CNAME and A, unknown type 46 becomes OTHER, and unknown keys are
  // ignored. Only Status 0 and 3 are accepted, with 3 dropping its answers. Repeated keys, wrong
  // value types, types above 65535 and trailing text all reject the body.
  const Case cases[] = {
      {"records of several types, names canonical, values as sent",
       R"( {"Status":0,"TC":false,"Answer":[
            {"name":"WWW.Example.COM.","type":5,"TTL":60,"data":"Example.com."},
            {"name":"example.com..","type":1,"data":"1.2.3.4"},
            {"name":"example.com.","type":46,"TTL":7,"data":"A 13 2 300 ...","extra":[1]}]} )",
       std::vector<DnsRecord>{rec("CNAME", "www.example.com", "Example.com.", 60),
                              rec("A", "example.com", "1.2.3.4", std::nullopt),
                              rec("OTHER", "example.com", "A 13 2 300 ...", 7)}},
      {"no Answer", R"({"Status":0})", std::vector<DnsRecord>{}},
      {"a null Answer and a null TTL", R"({"Status":0,"Answer":[{"name":"a.b","type":1,"TTL":null,"data":"x"}]})",
       std::vector<DnsRecord>{rec("A", "a.b", "x", std::nullopt)}},
      {"a name error drops its answers", R"({"Status":3,"Answer":[{"name":"a.b","type":1,"data":"1.1.1.1"}]})",
       std::vector<DnsRecord>{}},
      // A failing resolver's answers are not the name's: the question failed.
      {"a server failure", R"({"Status":2,"Answer":[{"name":"a.b","type":1,"data":"1.1.1.1"}]})", std::nullopt},
      {"a refusal", R"({"Status":5})", std::nullopt},
      {"a format error", R"({"Status":1,"Answer":[{"name":"a.b","type":1,"data":"1.1.1.1"}]})", std::nullopt},
      {"Status missing", R"({"Answer":[]})", std::nullopt},
      {"Status twice", R"({"Status":0,"Status":0})", std::nullopt},
      {"Status as text", R"({"Status":"0"})", std::nullopt},
      {"Status negative", R"({"Status":-1})", std::nullopt},
      {"type beyond 16 bits", R"({"Status":0,"Answer":[{"name":"a.b","type":65536,"data":"x"}]})", std::nullopt},
      {"data missing", R"({"Status":0,"Answer":[{"name":"a.b","type":1}]})", std::nullopt},
      {"an answer key twice", R"({"Status":0,"Answer":[{"name":"a.b","name":"c.d","type":1,"data":"x"}]})",
       std::nullopt},
      {"Answer not a list", R"({"Status":0,"Answer":{}})", std::nullopt},
      {"text after the JSON", R"({"Status":0} x)", std::nullopt},
      {"not JSON", "<html>busy</html>", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares optionals of vectors, so an accepted empty answer and a rejection never match each
    // other.
    EXPECT_EQ(parse_doh_answer(c.body), c.records);
  }
}

TEST(DnsRecords, SortedByNameTypeValueWithTheFirstOfEachRunKept) {
  std::vector<DnsRecord> records = {
      rec("A", "www.example.com", "1.1.1.1", 10), rec("TXT", "example.com", "b", 1),
      rec("A", "example.com", "2.2.2.2", 20),     rec("A", "example.com", "10.0.0.1", 30),
      rec("A", "example.com", "2.2.2.2", 40),     rec("AAAA", "example.com", "::1", 50),
      rec("CNAME", "example.com", "x.", 1),
  };
  sort_and_deduplicate(records);
  EXPECT_THAT(records, ElementsAre(rec("A", "example.com", "10.0.0.1", 30), rec("A", "example.com", "2.2.2.2", 20),
                                   rec("AAAA", "example.com", "::1", 50), rec("CNAME", "example.com", "x.", 1),
                                   rec("TXT", "example.com", "b", 1), rec("A", "www.example.com", "1.1.1.1", 10)));
}

// Only NS records named exactly as the domain count. Values are lowercased and lose the trailing
// dot, and the two equal results are both kept, since no deduplication happens here.
TEST(DnsRecords, ApexNameserversComeFromTheDomainsOwnNsRecords) {
  const std::vector<DnsRecord> records = {rec("NS", "example.com", "NS1.Example.NET."),
                                          rec("NS", "example.com", "ns1.example.net"),
                                          rec("A", "example.com", "1.2.3.4"), rec("NS", "www.example.com", "ns9.x.")};
  EXPECT_THAT(apex_nameservers(records, "example.com"), ElementsAre("ns1.example.net", "ns1.example.net"));
}

TEST(DnsRecords, ThePlanFollowsTheOptions) {
  // Flattens the plan into "name type" strings so order and content compare in one list.
  const auto questions = [](const DomainLookupOptions& options) {
    std::vector<std::string> out;
    for (const DnsQuestion& q : dns_query_plan("x.com", options)) out.push_back(q.name + " " + std::string(q.type));
    return out;
  };
  EXPECT_THAT(questions({true, false, false}), ElementsAre("x.com A", "x.com AAAA", "x.com MX", "x.com NS", "x.com TXT"));
  EXPECT_THAT(questions({false, true, false}),
              ElementsAre("x.com A", "x.com AAAA", "x.com CNAME", "x.com MX", "x.com NS", "x.com TXT", "x.com SOA",
                          "www.x.com A", "www.x.com AAAA", "www.x.com CNAME", "www.x.com MX", "www.x.com NS",
                          "www.x.com TXT", "www.x.com SOA"));
  EXPECT_TRUE(questions({false, false, true}).empty());
  // The name is form-encoded, so a space becomes '+'. An endpoint that already has a query string
  // gets the parameters joined with '&'.
  EXPECT_EQ(dns_query_url("http://r/dns-query", {"a b.c", "A"}), "http://r/dns-query?name=a+b.c&type=A");
  EXPECT_EQ(dns_query_url("http://r/q?ct=json", {"x.com", "TXT"}), "http://r/q?ct=json&name=x.com&type=TXT");
}

class CollectDnsRecords : public ::testing::Test {
 protected:
  // Builds from the default client options with only the time-out changed, 12 seconds unless a
  // test shortens it.
  LookupClient client(std::chrono::milliseconds timeout = std::chrono::seconds(12)) {
    LookupClientOptions options = default_lookup_client_options();
    options.timeout = timeout;
    auto built = LookupClient::build(options);
    EXPECT_TRUE(built.ok());
    return std::move(built).value();
  }

  // Fake DoH services shared by each test. Their server keeps every received request for
  // inspection.
  FakeLookupServices fakes_;
};

TEST_F(CollectDnsRecords, AsksEachQuestionOnceAndMergesTheAnswers) {
  // A CNAME chain answered for both the A and the AAAA question appears once.
  const std::string chain =
      R"({"Status":0,"Answer":[{"name":"x.test.","type":5,"TTL":60,"data":"edge.cdn."},)"
      R"({"name":"edge.cdn.","type":1,"TTL":20,"data":"5.6.7.8"}]})";
  fakes_.dns("x.test", "A", chain);
  fakes_.dns("x.test", "AAAA",
             R"({"Status":0,"Answer":[{"name":"x.test.","type":5,"TTL":99,"data":"edge.cdn."}]})");
  // Type 2 scripts an NS answer.
  fakes_.record("x.test", "NS", 2, "ns1.dns.example.");
  // An error page that reads as an answer adds nothing: its records are not the resolver's answer.
  ScriptedResponse failing = ScriptedResponse::with_type("application/dns-json",
                                                         R"({"Status":0,"Answer":[{"name":"x.test","type":16,"data":"\"hi\""}]})");
  // A 500 status with a well-formed body must still be ignored.
  failing.status = 500;
  fakes_.dns("x.test", "TXT", failing);
  // An unparsable body drops only that question's part; the others still count.
  fakes_.dns("x.test", "MX", "garbage");

  // Outcome is Answered because some questions succeeded, despite the failed TXT and MX ones.
  const auto answers = collect_dns_records(client(), fakes_.doh_url(), "x.test", {true, false, false});
  EXPECT_EQ(answers.outcome, DnsOutcome::Answered);
  // Merged answers come out sorted, so "edge.cdn" precedes "x.test".
  EXPECT_THAT(answers.records, ElementsAre(rec("A", "edge.cdn", "5.6.7.8", 20), rec("CNAME", "x.test", "edge.cdn.", 60),
                                   rec("NS", "x.test", "ns1.dns.example.")));

  const auto requests = fakes_.server().requests();
  // Exactly one request per planned question: A, AAAA, MX, NS and TXT, with no retries of
  // failures.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].target, "/dns-query?name=x.test&type=A");
  EXPECT_EQ(requests[4].target, "/dns-query?name=x.test&type=TXT");
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("accept"), "application/dns-json");
  EXPECT_EQ(requests[0].header("user-agent"), "zelqor/0.1");
}

TEST_F(CollectDnsRecords, AStalledQuestionEndsTheQuestions) {
  // A resolver that stops answering would cost the time-out again for every later question.
  fakes_.record("x.test", "A", 1, "1.2.3.4");
  // A response that never comes, so only the client time-out ends the question.
  ScriptedResponse stalled;
  stalled.never_answer = true;
  fakes_.dns("x.test", "AAAA", stalled);
  fakes_.record("x.test", "TXT", 16, "after the stall");

  // Runs off the test thread with a 300 ms time-out, so `ready_within` can fail the test instead
  // of hanging if the call never returns.
  auto asked = std::async(std::launch::async, [&] {
    return collect_dns_records(client(std::chrono::milliseconds(300)), fakes_.doh_url(), "x.test",
                               {true, false, false});
  });
  ASSERT_TRUE(test_support::ready_within(asked, std::chrono::seconds(30)));
  const DnsAnswers answers = asked.get();
  // Only the A answer survives. The TXT record scripted after the stall is never requested.
  EXPECT_THAT(answers.records, ElementsAre(rec("A", "x.test", "1.2.3.4")));
  // Still Answered, since the A question succeeded before the stall.
  EXPECT_EQ(answers.outcome, DnsOutcome::Answered);
  std::vector<std::string> targets;
  for (const auto& request : fakes_.server().requests()) targets.push_back(request.target);
  EXPECT_THAT(targets, ElementsAre("/dns-query?name=x.test&type=A", "/dns-query?name=x.test&type=AAAA"));
}

TEST_F(CollectDnsRecords, AQuestionCountsAsAnsweredOnlyByASuccessWithNoErrorOrNameError) {
  // A port that was free a moment ago: connections are refused.
  std::string closed_url;
  {
    // The server is destroyed at the end of the block, so its URL points at a closed port.
    test_support::ScriptedHttpServer gone;
    closed_url = gone.url("/dns-query");
  }
  // A heap-held server answering every request with the same response, so each case gets its own
  // endpoint.
  const auto every_answer = [](ScriptedResponse response) {
    auto server = std::make_unique<test_support::ScriptedHttpServer>();
    server->otherwise([response](const test_support::ReceivedRequest&) { return response; });
    return server;
  };
  // A dns-json reply with a chosen HTTP status, 200 unless given.
  const auto answer = [](std::string body, std::uint16_t status = 200) {
    ScriptedResponse response = ScriptedResponse::with_type("application/dns-json", std::move(body));
    response.status = status;
    return response;
  };
  const auto garbage = every_answer(ScriptedResponse::html("<h1>busy</h1>"));
  const auto server_failures =
      every_answer(answer(R"({"Status":2,"Answer":[{"name":"x.test.","type":1,"data":"192.0.2.1"}]})"));
  const auto refusals = every_answer(answer(R"({"Status":5})"));
  const auto error_pages = every_answer(answer(R"({"Status":0})", 500));
  const auto empty_answers = every_answer(answer(R"({"Status":0})"));
  // Redirects every request back to itself, so no redirect chain ever ends.
  test_support::ScriptedHttpServer looping;
  looping.otherwise(
      [&looping](const test_support::ReceivedRequest&) { return ScriptedResponse::redirect(302, looping.url("/again")); });
  // Per its comment, unscripted questions get name errors. MX is garbage and TXT is a real record,
  // so one question gives a readable answer among failures.
  FakeLookupServices one_answer;  // name errors for every question but one
  one_answer.dns("x.test", "MX", "garbage");
  one_answer.record("x.test", "TXT", 16, "hello");
  // Nothing is scripted here, so every question gets a name error.
  FakeLookupServices name_errors;

  struct Case {
    const char* name;
    std::string endpoint;
    DomainLookupOptions options;
    DnsOutcome outcome;
  };
  // Answered requires at least one question with an HTTP success and a Status of 0 or 3. An empty
  // answer or name errors still count. With no options, the outcome is NotAsked, even against a
  // closed port.
  const Case cases[] = {
      {"connections refused", closed_url, {true, false, false}, DnsOutcome::Unanswered},
      {"answers that are not DNS JSON", garbage->url("/dns-query"), {false, true, false}, DnsOutcome::Unanswered},
      {"redirects without end", looping.url("/dns-query"), {true, false, false}, DnsOutcome::Unanswered},
      {"server failures, with records", server_failures->url("/dns-query"), {true, false, false},
       DnsOutcome::Unanswered},
      {"refusals", refusals->url("/dns-query"), {true, false, false}, DnsOutcome::Unanswered},
      {"error pages that read as answers", error_pages->url("/dns-query"), {true, false, false},
       DnsOutcome::Unanswered},
      {"answers without records", empty_answers->url("/dns-query"), {true, false, false}, DnsOutcome::Answered},
      {"name errors are answers", name_errors.doh_url(), {true, false, false}, DnsOutcome::Answered},
      {"one readable answer among failures", one_answer.doh_url(), {true, false, false}, DnsOutcome::Answered},
      {"no question asked", closed_url, {false, false, false}, DnsOutcome::NotAsked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DnsAnswers answers = collect_dns_records(client(), c.endpoint, "x.test", c.options);
    EXPECT_EQ(answers.outcome, c.outcome);
    // A failed question leaves its part empty.
    if (c.outcome != DnsOutcome::Answered) {
      EXPECT_TRUE(answers.records.empty());
    }
  }
}

TEST_F(CollectDnsRecords, NoOptionsMeansNoRequest) {
  // With every option off, no request reaches the server at all.
  EXPECT_TRUE(collect_dns_records(client(), fakes_.doh_url(), "x.test", {false, false, false}).records.empty());
  EXPECT_EQ(fakes_.server().request_count(), 0u);
}

TEST_F(CollectDnsRecords, AnUnreachableResolverGivesNoRecords) {
  // A port that was free a moment ago: connections are refused.
  std::string closed_url;
  {
    test_support::ScriptedHttpServer gone;
    closed_url = gone.url("/dns-query");
  }
  // With the full plan against a refused port, every question fails and no records come back.
  EXPECT_TRUE(collect_dns_records(client(), closed_url, "x.test", {false, true, false}).records.empty());
}

}  // namespace
}  // namespace zelqor::domain
