/*
 * Runs probe_address and probe_domain against one ScriptedHttpServer that answers by Host header,
 * with the client's connect_to pointing every probe at the fixture's port. The tests check that
 * HEAD is sent first and that a ranged GET follows only when HEAD fails or gets 405. They check
 * that up to five redirects are followed and that only the last response supplies the Server
 * value. They also check the order of the three addresses probe_domain tries and the key order of
 * HttpProbe as JSON. The server records requests across all cases, so each case measures only the
 * requests it adds.
 */
#include "domain/http_probes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/probe_fixture.hpp"
#include "support/scripted_http_server.hpp"

namespace zelqor::domain {
namespace {

using test_support::ReceivedRequest;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;

// Builds a scripted answer with the given code and headers. The reason phrase is always "Status",
// since the probes read only the code and headers.
ScriptedResponse status(std::uint16_t code, std::vector<std::pair<std::string, std::string>> headers = {}) {
  ScriptedResponse response;
  response.status = code;
  response.reason = "Status";
  response.headers = std::move(headers);
  return response;
}

// One site per host name, each with its own way of answering.
ScriptedResponse site(const ReceivedRequest& request) {
  // A request with no Host header reads as "", matches no site and gets 500.
  const std::string host = request.header("host").value_or("");
  const bool head = request.method == "HEAD";
  if (host == "plain.test") return status(200, {{"Server", "fixture/1.0"}});
  // HEAD is refused with 405, so the probe retries with GET, which gets 206 for its one-byte range
  // and counts as reachable.
  if (host == "nohead.test") return head ? status(405) : status(206, {{"Content-Range", "bytes 0-0/5"}});
  if (host == "missing.test") return status(404);
  // The fallback GET's 416 is what gets reported, and the probe is then not reachable.
  if (host == "range.test") return head ? status(405) : status(416);
  if (host == "moved.test") {
    // Only the last response's head counts: the redirect's server header is not the answer's.
    ScriptedResponse moved = ScriptedResponse::redirect(301, "http://www.moved.test/landing");
    moved.headers.emplace_back("Server", "redirector");
    return moved;
  }
  if (host == "www.moved.test") return status(200);
  // Each redirect names a target built from the length of the current one. "/" (1 char) goes to
  // "/again1", whose 7 chars lead to "/again7", which then redirects to itself, so the chain never
  // ends.
  if (host == "loop.test") return ScriptedResponse::redirect(302, "/again" + std::to_string(request.target.size()));
  // The Server value holds the UTF-8 bytes of a non-ASCII letter. The case table expects no server
  // for this site, so such a value is dropped.
  if (host == "oddserver.test") return status(200, {{"Server", "caf\xC3\xA9"}});
  return status(500);
}

class HttpProbes : public ::testing::Test {
 protected:
  // Every request, whatever its target, is answered by site.
  void SetUp() override { server_.otherwise(site); }

  // Builds a fresh client for each use. A failed build is recorded before value() is taken.
  LookupClient client() {
    LookupClientOptions options = default_lookup_client_options();
    options.timeout = std::chrono::seconds(5);
    // connect_to sends every connection to the fixture's port, so names like plain.test never need
    // a real resolver.
    options.connect_to = test_support::probe_connect_to(server_.port());
    auto built = LookupClient::build(options);
    EXPECT_TRUE(built.ok());
    return std::move(built).value();
  }

  // Methods in the order the server received them, over the server's whole life.
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    for (const auto& request : server_.requests()) out.push_back(request.method);
    return out;
  }

  ScriptedHttpServer server_;
};

TEST_F(HttpProbes, HeadFirstThenARangedGetOnlyWhenHeadGetsNoUsableAnswer) {
  struct Case {
    const char* host;
    HttpProbe probe;
    std::vector<std::string> methods;
  };
  // Probe fields in order: url, reachable, status code, final URL, server. For moved.test only the
  // final hop's answer counts, so the redirector's Server header is not reported. For loop.test
  // the first request plus five redirects gives six requests per method.
  const Case cases[] = {
      {"plain.test", {"http://plain.test", true, 200, std::nullopt, "fixture/1.0"}, {"HEAD"}},
      {"nohead.test", {"http://nohead.test", true, 206, std::nullopt, std::nullopt}, {"HEAD", "GET"}},
      {"missing.test", {"http://missing.test", false, 404, std::nullopt, std::nullopt}, {"HEAD"}},
      {"range.test", {"http://range.test", false, 416, std::nullopt, std::nullopt}, {"HEAD", "GET"}},
      {"moved.test", {"http://moved.test", true, 200, "http://www.moved.test/landing", std::nullopt}, {"HEAD", "HEAD"}},
      {"oddserver.test", {"http://oddserver.test", true, 200, std::nullopt, std::nullopt}, {"HEAD"}},
      // Five redirects are followed; the sixth fails HEAD, then the GET, leaving no response.
      {"loop.test",
       {"http://loop.test", false, std::nullopt, std::nullopt, std::nullopt},
       {"HEAD", "HEAD", "HEAD", "HEAD", "HEAD", "HEAD", "GET", "GET", "GET", "GET", "GET", "GET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    // Counts the requests so far so that this case's own requests can be cut out of the shared
    // log.
    const std::size_t before = server_.request_count();
    EXPECT_EQ(probe_address(client(), "http://" + std::string(c.host)), c.probe);
    std::vector<std::string> sent = methods();
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(sent, c.methods);
  }
  // Across all cases, every GET asked for the first byte only, and every request carried the
  // client's user agent.
  for (const auto& request : server_.requests()) {
    if (request.method == "GET") {
      EXPECT_EQ(request.header("range"), "bytes=0-0");
    }
    EXPECT_EQ(request.header("user-agent"), "zelqor/0.1");
  }
}

TEST_F(HttpProbes, ProbesTheThreeAddressesInOrder) {
  const auto probes = probe_domain(client(), "plain.test");
  ASSERT_EQ(probes.size(), 3u);
  EXPECT_EQ(probes[0], (HttpProbe{"https://plain.test", false, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(probes[1], (HttpProbe{"http://plain.test", true, 200, std::nullopt, "fixture/1.0"}));
  EXPECT_EQ(probes[2], (HttpProbe{"https://www.plain.test", false, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(HttpProbeJson, KeysInOrderWithNulls) {
  // ordered_json keeps the declared key order, and each empty optional becomes null.
  nlohmann::ordered_json json = HttpProbe{"https://x.test", false, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(json.dump(), R"({"url":"https://x.test","reachable":false,"status_code":null,"final_url":null,"server":null})");
}

}  // namespace
}  // namespace zelqor::domain
