// lookup_domain as the page calls it: through the page server, the dispatcher and the command
// table, with the application's resolver and registry pointed at fakes on 127.0.0.1.

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "app/test_app.hpp"
#include "support/fake_lookup_services.hpp"

namespace zelqor::app {
namespace {

// The fixture points the resolver and registry endpoints at the fakes, so every request a lookup
// makes lands on fakes_ and is counted by its server.
class DomainCommandTest : public test_support::AppTest {
 protected:
  void SetUp() override {
    SetupInputs inputs = test_support::setup_inputs(data_home_.path());
    // The endpoints must be replaced before setup_app, because the context is built from these
    // inputs.
    inputs.endpoints.dns_over_https = fakes_.doh_url();
    inputs.endpoints.rdap_bootstrap = fakes_.bootstrap_url();
    auto context = setup_app(std::move(inputs));
    ASSERT_TRUE(context.ok()) << context.error();
    context_ = std::move(*context);
    // The command table is filled from the new context, then served under the same token that call
    // sends in its header.
    register_commands(registry_, *context_);
    ASSERT_NO_FATAL_FAILURE(serve_page("token"));
  }

  std::string call(const std::string& body) {
    httplib::Client client("127.0.0.1", page_port_);
    // Each call sends the token and an Origin naming the page server's own address and port.
    const httplib::Headers headers = {{"X-Zelqor-Token", "token"},
                                      {"Origin", "http://127.0.0.1:" + std::to_string(page_port_)}};
    const auto response = client.Post("/ipc/lookup_domain", headers, body, "application/json");
    EXPECT_TRUE(response);
    return response ? response->body : "";
  }

  test_support::FakeLookupServices fakes_;
};

TEST_F(DomainCommandTest, LooksUpThroughTheConfiguredServices) {
  fakes_.record("shop.test", "A", 1, "192.0.2.7");
  // The unknown option key sits next to a real one, and the reply still starts with ok true.
  const std::string reply = call(R"({"input":"shop.test","options":{"include_signals":true,"unknown":1}})");
  EXPECT_TRUE(reply.starts_with(R"({"ok":true,"value":{"input":"shop.test","domain":"shop.test",)"
                                R"("claim_status":"Inconclusive",)"))
      << reply;
  EXPECT_NE(reply.find(R"("IPv4 (A): 192.0.2.7.")"), std::string::npos) << reply;
}

TEST_F(DomainCommandTest, OptionsAsAnArrayNullOrAbsent) {
  // [signals, full DNS, HTTP]: nothing asked of the resolver.
  call(R"({"input":"a.test","options":[false,false,false]})");
  EXPECT_EQ(fakes_.server().request_count(), 2u);  // the bootstrap file and the registry
  call(R"({"input":"b.test","options":null})");
  call(R"({"input":"c.test"})");
  // That is 2 requests from the first call, then 6 each for b.test and c.test, so null options and
  // absent options fall back to the same defaults.
  EXPECT_EQ(fakes_.server().request_count(), 2u + 6u + 6u);  // the signals plan and the registry, twice
}

TEST_F(DomainCommandTest, BadInputAndBadArgumentsAreRefused) {
  EXPECT_EQ(call(R"({"input":"   "})"),
            R"({"ok":false,"error":{"message":"Enter a domain name to inspect.","type":"InvalidUrl"}})");
  EXPECT_EQ(call(R"({"input":"ftp://"})"),
            R"({"ok":false,"error":{"message":"Enter a valid domain or URL.","type":"InvalidUrl"}})");
  EXPECT_EQ(call(R"({"input":"nodot"})"),
            R"({"ok":false,"error":{"message":"Enter a valid domain like example.com.","type":"InvalidUrl"}})");
  // Argument errors come back as a plain text error. Refused input above comes back as an object
  // with a message and a type.
  EXPECT_EQ(call(R"({"options":{}})"),
            R"({"ok":false,"error":"invalid args `input` for command `lookup_domain`: command lookup_domain missing required key input"})");
  EXPECT_EQ(call(R"({"input":"x.test","options":{"include_http":"yes"}})"),
            R"({"ok":false,"error":"invalid args `options` for command `lookup_domain`: invalid type: string, expected a boolean"})");
  // None of the refused calls reached the fake services.
  EXPECT_EQ(fakes_.server().request_count(), 0u);
}

}  // namespace
}  // namespace zelqor::app
