/*
 * Drives the browser sign-in end to end against the fake identity provider. start_login binds a
 * loopback listener and opens the authorize address. complete_login waits for the callback,
 * exchanges the code, verifies the ID token and saves the session, and logout clears both the
 * state and the keychain entry. The fixture supplies a scriptable browser, an in-memory keychain
 * that can hold a call, and a steady clock the tests move by hand, so windows and races are
 * stepped deterministically. Much of the file pins the ordering rules: one sign-in at a time, a
 * claimed sign-in is never replaced, and a sign-out overtakes any completion so that nothing is
 * installed or stored after it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "auth/pkce.hpp"
#include "auth/session_store.hpp"
#include "callback_test_client.hpp"
#include "sign_in_fixture.hpp"

namespace zelqor::auth {
namespace {

using testing::eventually;
using testing::kNow;
using testing::SignInTest;
using test_support::FakeAccount;
using test_support::ProviderReply;

// Flattens a result to its displayed error, or signed in, so expectations compare one string.
std::string error_text(const Result<AuthSessionView>& result) {
  return result.ok() ? "signed in" : result.error().display_text();
}
std::string start_error_text(const Result<std::string>& result) {
  return result.ok() ? "started" : result.error().display_text();
}

TEST_F(SignInTest, ABrowserSignInEndsInAStoredSessionAndItsView) {
  start();
  const auto address = start_login(*state_, tasks_);
  ASSERT_TRUE(address.ok()) << address.error().display_text();
  EXPECT_EQ(*callback_status_, 200);  // the browser saw the "Signed in" page

  // The seven pairs in order; the browser was sent to exactly this address.
  const std::string prefix = provider_.base_url() + "/oauth2/authorize?client_id=client-test&response_type=code"
                             "&scope=openid+email+profile&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                             std::to_string(port_) + "%2Fcallback&state=";
  // The address must begin with the fixed pairs and the encoded redirect, with the state and the
  // challenge pairs following.
  ASSERT_TRUE(address->starts_with(prefix)) << *address;
  const std::string rest = address->substr(prefix.size());
  // What remains is the 22-symbol state, the fixed method pair and the 43-symbol challenge, so
  // these lengths fix the split exactly.
  ASSERT_EQ(rest.size(), 22 + std::string_view("&code_challenge_method=S256&code_challenge=").size() + 43) << rest;
  // The challenge is the last 43 symbols, kept to check the verifier sent later.
  const std::string challenge = rest.substr(rest.size() - 43);

  const auto view = complete_login(*state_, stop_);
  ASSERT_TRUE(view.ok()) << view.error().display_text();
  // The view holds authenticated, configured, email and groups, and serializes in that key order.
  EXPECT_EQ(*view, (AuthSessionView{true, true, "ana@example.com", {"staff"}}));
  EXPECT_EQ(nlohmann::ordered_json(*view).dump(),
            R"({"authenticated":true,"configured":true,"email":"ana@example.com","groups":["staff"]})");

  // One code exchange with the verifier of the challenge that went to the browser.
  const auto requests = provider_.token_requests();
  ASSERT_EQ(requests.size(), 1u);
  const auth::FormPairs expected_keys = {{"grant_type", "authorization_code"}, {"client_id", "client-test"}};
  EXPECT_EQ(std::vector(requests[0].begin(), requests[0].begin() + 2), expected_keys);
  EXPECT_EQ(first_form_value(requests[0], "code"), "code-1+/=");  // sent as %2B%2F%3D, or it would not match
  EXPECT_EQ(first_form_value(requests[0], "redirect_uri"), config_.redirect_uri);
  // Hashing the sent verifier must give the challenge the browser saw, which ties the exchange to
  // this start.
  EXPECT_EQ(code_challenge_for(first_form_value(requests[0], "code_verifier").value_or("")), challenge);

  const auto saved = load_session(*store_);
  ASSERT_TRUE(saved.ok() && saved->has_value());
  const StoredSession& session = **saved;
  EXPECT_EQ(session.sub, "user-1");
  EXPECT_EQ(session.access_token, "access-1");
  EXPECT_EQ(session.refresh_token, "refresh-1");
  EXPECT_EQ(session.token_type, "Bearer");
  // Expiry is the injected Unix time plus 3600 seconds, so it is reckoned from the fixture's
  // clock.
  EXPECT_EQ(session.expires_at, kNow + 3600);
  // The state holds exactly the session that was saved, and a later view read matches the one
  // returned.
  EXPECT_EQ(state_->current_session(), session);
  EXPECT_FALSE(pending());
  EXPECT_EQ(get_auth_session(*state_), *view);
}

// No configuration, a placeholder pool id and unusable redirect addresses are each refused before
// anything listens or the browser is sent anywhere.
TEST_F(SignInTest, StartRefusals) {
  start(std::nullopt);
  EXPECT_EQ(start_login(*state_, tasks_).error().display_text(),
            "Service unavailable: Authentication is unavailable: invalid bundled configuration.");
  AuthConfig placeholder = config_;
  placeholder.cognito_user_pool_id = "REPLACE_ME";
  start(placeholder);
  EXPECT_EQ(start_login(*state_, tasks_).error().display_text(),
            "Service unavailable: Authentication is not configured for this build.");
  // Redirect addresses the browser could not bring back to a loopback listener: nothing listens.
  for (const std::string& redirect : {"http://192.0.2.10:" + std::to_string(port_) + "/callback",
                                      std::string("file:///callback"), std::string("http://127.0.0.1/callback")}) {
    AuthConfig unusable = config_;
    unusable.redirect_uri = redirect;
    start(unusable);
    // A non-loopback host, a non-http scheme and a missing port all get the same not-configured
    // refusal and leave no pending sign-in.
    EXPECT_EQ(start_error_text(start_login(*state_, tasks_)),
              "Service unavailable: Authentication is not configured for this build.")
        << redirect;
    EXPECT_FALSE(pending()) << redirect;
  }
  // The port is still free and the authorize page was never visited, so every refusal came before
  // binding.
  EXPECT_TRUE(port_is_free());
  EXPECT_EQ(provider_.authorize_visits(), 0);
}

TEST_F(SignInTest, APortInUseLeavesNoSignInBehind) {
  start();
  // Holding the port first makes the start fail with the operating system's error text, and no
  // half-started sign-in remains.
  auto taken = CallbackListener::bind({"127.0.0.1", port_});
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(start_login(*state_, tasks_).error().display_text(),
            "IO error: unable to bind OAuth callback listener: Address already in use (os error 98)");
  EXPECT_FALSE(pending());
}

TEST_F(SignInTest, ABrowserThatCannotOpenStopsTheListenerAndAllowsANewStart) {
  start();
  // A launcher that reports failure ends the start: the listener closes and nothing stays pending,
  // so a retry can bind the same port.
  browser_ = [](const std::string&) -> Status<std::string> { return fail(std::string("xdg-open exited with status 3")); };
  EXPECT_EQ(start_login(*state_, tasks_).error().display_text(),
            "IO error: Could not open the sign-in page: xdg-open exited with status 3");
  EXPECT_FALSE(pending());
  EXPECT_TRUE(port_is_free());

  browser_ = provider_.browser();
  EXPECT_TRUE(sign_in().ok());
}

TEST_F(SignInTest, AStartThatUnwindsAfterItsServerStartedFreesThePort) {
  start();
  // A throw from the launcher after the listener is running must still unwind the pending sign-in
  // and release the port.
  browser_ = [](const std::string&) -> Status<std::string> { throw std::runtime_error("launcher broke"); };
  EXPECT_THROW((void)start_login(*state_, tasks_), std::runtime_error);
  EXPECT_FALSE(pending());
  EXPECT_TRUE(port_is_free());

  browser_ = provider_.browser();
  EXPECT_TRUE(sign_in().ok());
}

TEST_F(SignInTest, OneSignInAtATimeUntilItsWindowHasPassed) {
  start();
  browser_ = [](const std::string&) -> Status<std::string> { return {}; };  // the page is never completed
  ASSERT_TRUE(start_login(*state_, tasks_).ok());
  // A second start is refused while the first is pending, and the first one's listener keeps the
  // port.
  EXPECT_EQ(start_login(*state_, tasks_).error().display_text(), "Unauthorized: Sign-in is already in progress.");
  EXPECT_TRUE(pending());
  EXPECT_FALSE(port_is_free());  // the first listener still waits

  // The page was reloaded and nobody called complete_login: once the window has passed, a new
  // start replaces the abandoned one.
  steady_ms_ += timing_.completion_window().count() - 1;
  EXPECT_FALSE(start_login(*state_, tasks_).ok());
  steady_ms_ += 1;
  // The replacement binds the same fixed port, so the abandoned listener has to be closed by then.
  browser_ = provider_.browser(callback_status_);
  ASSERT_TRUE(start_login(*state_, tasks_).ok());
  EXPECT_EQ(*callback_status_, 200);
  EXPECT_TRUE(complete_login(*state_, stop_).ok());
}

TEST_F(SignInTest, ASignInNobodyCompletesClosesItsPortWhenItsWindowPasses) {
  browser_ = [](const std::string&) -> Status<std::string> { return {}; };  // the page is never completed
  timing_.max_checks = 20;  // a window of 100 ms
  start();
  ASSERT_TRUE(start_login(*state_, tasks_).ok());
  // With no further call from the test, the listener closes once its 100 ms window passes.
  EXPECT_TRUE(eventually([&] { return port_is_free(); }));
  // A completion asked for afterwards learns at once that the sign-in is over.
  EXPECT_EQ(error_text(complete_login(*state_, stop_)), "Unauthorized: Login timed out.");
  EXPECT_FALSE(pending());
}

// While complete_login waits for the browser, the sign-in state stays free: the session view
// answers with the session as it was, a second start or completion is refused at once, and the
// sign-in still completes when the browser comes back, even after its window has passed by the
// state's clock (a sign-in being completed is never replaced).
TEST_F(SignInTest, WhileACompletionWaitsTheStateAnswersAndRefusesASecondSignIn) {
  StoredSession previous;
  previous.sub = "earlier";
  previous.email = "old@example.com";
  start(config_, previous);
  std::string held_address;
  browser_ = [&](const std::string& url) -> Status<std::string> {
    held_address = url;
    return {};
  };
  ASSERT_TRUE(start_login(*state_, tasks_).ok());
  auto completion = std::async(std::launch::async, [this] { return complete_login(*state_, stop_); });
  // completing() turns true once the background completion has claimed the pending sign-in.
  ASSERT_TRUE(eventually([&] { return completing(); }));

  // While it waits, the view still answers from the earlier session, so the wait does not hold the
  // state lock.
  EXPECT_EQ(get_auth_session(*state_), (AuthSessionView{true, true, "old@example.com", {}}));
  EXPECT_EQ(state_->current_session(), previous);
  // A second completion finds nothing to claim, because the first already took the pending
  // sign-in.
  EXPECT_EQ(error_text(complete_login(*state_, stop_)), "Unauthorized: Login has not been started.");
  // Moving the clock by the full window does not free the slot: a claimed sign-in is not replaced,
  // so the start is still refused.
  steady_ms_ += timing_.completion_window().count();
  EXPECT_EQ(start_error_text(start_login(*state_, tasks_)), "Unauthorized: Sign-in is already in progress.");
  // A zero wait shows the completion still blocked, not ended by the refusals around it.
  EXPECT_FALSE(test_support::ready_within(completion, std::chrono::milliseconds(0)));

  // Replaying the held address through the provider's browser answers the listener and releases
  // the waiting completion.
  ASSERT_TRUE(provider_.browser()(held_address).ok());
  ASSERT_TRUE(test_support::ready_within(completion));
  const auto completed = completion.get();
  ASSERT_TRUE(completed.ok()) << error_text(completed);
  EXPECT_EQ(*completed, (AuthSessionView{true, true, "ana@example.com", {"staff"}}));
  EXPECT_EQ(state_->current_session()->sub, "user-1");
  EXPECT_FALSE(pending());
}

// A sign-out while a completion is under way wins, whether the completion still waits for the
// browser or is exchanging the code: the completion installs and stores nothing.
TEST_F(SignInTest, ASignOutDuringACompletionLeavesTheUserSignedOut) {
  enum class Phase { WaitingForTheBrowser, ExchangingTheCode };
  for (const Phase phase : {Phase::WaitingForTheBrowser, Phase::ExchangingTheCode}) {
    SCOPED_TRACE(phase == Phase::WaitingForTheBrowser ? "waiting for the browser" : "exchanging the code");
    StoredSession previous;
    previous.sub = "earlier";
    ASSERT_TRUE(save_session(*store_, previous).ok());
    start(config_, previous);
    const int writes_before = store_->writes();
    const std::size_t exchanges_before = provider_.token_requests().size();
    // Released by the test, or at the latest when this round ends, so the provider never hangs.
    const auto released = std::make_shared<std::atomic<bool>>(false);
    // The guard's destructor also sets the flag, so an assertion that leaves the round early still
    // frees the blocked token reply.
    const struct Release {
      std::shared_ptr<std::atomic<bool>> flag;
      ~Release() { flag->store(true); }
    } release{released};
    if (phase == Phase::WaitingForTheBrowser) {
      browser_ = [](const std::string&) -> Status<std::string> { return {}; };
    } else {
      browser_ = provider_.browser();
      // In the exchange phase the token endpoint blocks until released, which holds complete_login
      // in the middle of the exchange.
      provider_.set_token_reply([released](const FormPairs&) -> std::optional<ProviderReply> {
        eventually([&] { return released->load(); });
        return std::nullopt;  // the provider's usual reply
      });
    }
    ASSERT_TRUE(start_login(*state_, tasks_).ok());
    auto completion = std::async(std::launch::async, [this] { return complete_login(*state_, stop_); });
    if (phase == Phase::WaitingForTheBrowser) {
      // The first phase waits for the claim, the second for the token request to reach the
      // provider.
      ASSERT_TRUE(eventually([&] { return completing(); }));
    } else {
      ASSERT_TRUE(eventually([&] { return provider_.token_requests().size() == exchanges_before + 1; }));
    }

    // logout answers with the signed-out view at once, even though a completion is under way.
    EXPECT_EQ(logout(*state_).value(), (AuthSessionView{false, true, std::nullopt, {}}));
    released->store(true);
    ASSERT_TRUE(test_support::ready_within(completion));
    // The completion then reports the sign-in as never started, and the keychain saw no write
    // beyond those before the round.
    EXPECT_EQ(error_text(completion.get()), "Unauthorized: Login has not been started.");
    EXPECT_EQ(state_->current_session(), std::nullopt);
    EXPECT_EQ(store_->secret(), std::nullopt);
    EXPECT_EQ(store_->writes(), writes_before);
    EXPECT_FALSE(pending());
    EXPECT_TRUE(port_is_free());
    // Clears the custom reply so the next round gets the provider's usual one.
    provider_.set_token_reply(nullptr);
  }
}

// A completion that a sign-out overtook while it exchanged the code ends without touching the
// sign-in started after the sign-out: that one keeps its listener and completes.
TEST_F(SignInTest, AnOvertakenCompletionLeavesTheNextSignInAlone) {
  start();
  const auto exchange_answers = std::make_shared<std::latch>(1);
  // try_wait keeps the destructor from counting down a latch the test already opened, since a
  // latch cannot count below zero.
  const struct OpenAtEnd {
    std::shared_ptr<std::latch> latch;
    ~OpenAtEnd() {
      if (!latch->try_wait()) latch->count_down();
    }
  } open_at_end{exchange_answers};
  provider_.set_token_reply([exchange_answers](const FormPairs&) -> std::optional<ProviderReply> {
    test_support::opens_within(*exchange_answers);
    return std::nullopt;  // the provider's usual reply
  });
  ASSERT_TRUE(start_login(*state_, tasks_).ok());
  auto overtaken = std::async(std::launch::async, [this] { return complete_login(*state_, stop_); });
  // The first completion is now inside the token exchange when the sign-out clears the sign-in.
  ASSERT_TRUE(eventually([&] { return provider_.token_requests().size() == 1; }));
  ASSERT_TRUE(logout(*state_).ok());

  std::string next_address;
  browser_ = [&](const std::string& url) -> Status<std::string> {
    next_address = url;
    return {};
  };
  // A new sign-in starts after the sign-out and before the overtaken exchange has its answer.
  ASSERT_TRUE(start_login(*state_, tasks_).ok());
  exchange_answers->count_down();
  ASSERT_TRUE(test_support::ready_within(overtaken));
  // Finishing late, the overtaken completion neither stores its session nor disturbs the new
  // pending sign-in or its listener.
  EXPECT_EQ(error_text(overtaken.get()), "Unauthorized: Login has not been started.");
  EXPECT_EQ(state_->current_session(), std::nullopt);
  EXPECT_EQ(store_->writes(), 0);
  EXPECT_TRUE(pending());
  EXPECT_FALSE(port_is_free());  // the next sign-in's listener still waits for its browser

  ASSERT_TRUE(provider_.browser()(next_address).ok());
  const auto next = complete_login(*state_, stop_);
  ASSERT_TRUE(next.ok()) << error_text(next);
  EXPECT_EQ(state_->current_session()->sub, "user-1");
  provider_.set_token_reply(nullptr);
}

// The keychain is called outside the state lock, one writer at a time. A sign-out wins over a
// completion whichever of their keychain calls is held up, the entry never keeps a session that
// the state has cleared, and while a call is held the session view shows the session as it was.
TEST_F(SignInTest, ASignOutWinsWhicheverKeychainCallIsHeldUp) {
  using Call = test_support::BlockingCredentialStore::Call;
  using Held = test_support::BlockingCredentialStore::Held;
  struct Case {
    const char* what;
    Call held_call;
    Held when;
    bool completion_makes_the_held_call;  // else the sign-out does, and the completion comes second
    const char* completion_reply;
    int saves;
  };
  // In the first case the new session's write is held before it reaches the store, the sign-out
  // follows, and the save counts once while the entry ends empty. In the second case the
  // sign-out's removal is held after it took effect, and the completion that follows is refused.
  const Case cases[] = {
      {"a sign-out while the new session's save waits for the keyring", Call::Write, Held::BeforeTheChange, true,
       "signed in", 1},
      {"a completion while the sign-out's deletion has not returned", Call::Remove, Held::AfterTheChange, false,
       "Unauthorized: Login has not been started.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoredSession previous;
    previous.sub = "earlier";
    ASSERT_TRUE(save_session(*store_, previous).ok());
    start(config_, previous);
    const int writes_before = store_->writes();
    ASSERT_TRUE(start_login(*state_, tasks_).ok());  // the browser has come back already

    using Command = std::function<Result<AuthSessionView>()>;
    const Command completion = [this] { return complete_login(*state_, stop_); };
    const Command sign_out = [this] { return logout(*state_); };
    const Command& holder = c.completion_makes_the_held_call ? completion : sign_out;
    const Command& follower = c.completion_makes_the_held_call ? sign_out : completion;

    // Arms the keychain to stop the next call of the chosen kind, either before or after it
    // changes the stored secret.
    auto hold = keychain_->hold_next(c.held_call, c.when);
    auto held_reply = std::async(std::launch::async, holder);
    // Waits until the holder is stuck in the keychain before the other command starts.
    ASSERT_TRUE(hold.reached());
    // With a call held, the view still shows the earlier session, which had a sub but no email.
    EXPECT_EQ(get_auth_session(*state_), (AuthSessionView{true, true, std::nullopt, {}}));
    auto following_reply = std::async(std::launch::async, follower);
    // The follower waits for its keychain turn (or, were there none, has run past the held call).
    ASSERT_TRUE(eventually([&] {
      // A turn queue of 2 means the follower has lined up behind the holder for its keychain turn.
      return state_->keychain_turn_queue() == 2 ||
             following_reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    hold.release();

    ASSERT_TRUE(test_support::ready_within(held_reply));
    ASSERT_TRUE(test_support::ready_within(following_reply));
    auto completion_reply = c.completion_makes_the_held_call ? held_reply.get() : following_reply.get();
    auto sign_out_reply = c.completion_makes_the_held_call ? following_reply.get() : held_reply.get();
    EXPECT_EQ(error_text(completion_reply), c.completion_reply);
    EXPECT_EQ(sign_out_reply.value(), (AuthSessionView{false, true, std::nullopt, {}}));
    EXPECT_EQ(state_->current_session(), std::nullopt);
    EXPECT_EQ(store_->secret(), std::nullopt);
    EXPECT_EQ(store_->writes() - writes_before, c.saves);
    EXPECT_FALSE(pending());
    EXPECT_TRUE(port_is_free());
  }
}

TEST_F(SignInTest, CompletionWithoutAStartOrWithoutABrowser) {
  start();
  EXPECT_EQ(error_text(complete_login(*state_, stop_)), "Unauthorized: Login has not been started.");

  browser_ = [](const std::string&) -> Status<std::string> { return {}; };
  // Three checks of 5 ms make a 15 ms window, so the wait times out quickly.
  timing_.max_checks = 3;
  start();
  ASSERT_TRUE(start_login(*state_, tasks_).ok());
  EXPECT_EQ(error_text(complete_login(*state_, stop_)), "Unauthorized: Login timed out.");
  EXPECT_FALSE(pending());
  EXPECT_TRUE(port_is_free());  // a browser coming back now finds nobody
  // After the timeout the pending sign-in is gone, so another completion is refused as not
  // started.
  EXPECT_EQ(error_text(complete_login(*state_, stop_)), "Unauthorized: Login has not been started.");
  EXPECT_TRUE(provider_.token_requests().empty());
}

TEST_F(SignInTest, TheApplicationsStopEndsTheWait) {
  browser_ = [](const std::string&) -> Status<std::string> { return {}; };
  // Two checks of 30 s would take a minute, so the stop that is already requested must end the
  // wait at once as a timeout.
  timing_.poll_interval = std::chrono::seconds(30);
  timing_.max_checks = 2;
  start();
  ASSERT_TRUE(start_login(*state_, tasks_).ok());
  stop_.request_stop();  // the application is shutting down
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(error_text(complete_login(*state_, stop_)), "Unauthorized: Login timed out.");
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_TRUE(port_is_free());
}

TEST_F(SignInTest, TheCallbacksOwnFailuresEndTheSignIn) {
  provider_.set_account(std::nullopt);  // the user gives up on the provider's page
  start();
  // The provider sends its error back through the callback, the listener answers the browser with
  // 400, and the sign-in ends.
  EXPECT_EQ(error_text(sign_in()), "Unauthorized: Unauthorized: access_denied");
  EXPECT_EQ(*callback_status_, 400);

  // A browser that comes back with a state that is not ours, or none.
  for (const char* query : {"code=c&state=forged", "code=c"}) {
    // The browser calls the callback directly with the given query instead of visiting the
    // provider.
    browser_ = [this, query](const std::string&) -> Status<std::string> {
      test_support::browser_get(config_.redirect_uri + "?" + query);
      return {};
    };
    EXPECT_EQ(error_text(sign_in()), "Unauthorized: OAuth state mismatch. Start sign-in again.") << query;
  }
  EXPECT_TRUE(provider_.token_requests().empty());
  EXPECT_FALSE(pending());
  EXPECT_EQ(store_->writes(), 0);
}

TEST_F(SignInTest, ProviderRepliesThatEndTheSignIn) {
  const FakeAccount account{"user-9", std::nullopt, {}};
  const auto tokens = [](const std::string& id_token, const std::string& extra = "") {
    return ProviderReply{200, R"({"access_token":"a","id_token":")" + id_token +
                                  R"(","token_type":"Bearer","expires_in":3600)" + extra + "}"};
  };
  // A correctly signed ID token for this account that expires after the fixed now, reused by cases
  // that fail on the key set.
  const std::string good_id = provider_.id_token_for(account, kNow + 600);
  struct Case {
    const char* what;
    std::optional<ProviderReply> token_reply;
    std::optional<ProviderReply> jwks_reply;
    const char* error;
    int jwks_requests;
  };
  // jwks_requests counts key-set fetches: failures found in the token reply or the header need
  // none, while a missing or unknown kid, a bad key set and a failed claim check each follow one
  // fetch.
  const Case cases[] = {
      {"a refused grant", ProviderReply{400, R"({"error":"invalid_grant"} )"}, std::nullopt,
       R"(Unauthorized: token exchange rejected: {"error":"invalid_grant"} )", 0},
      {"a fractional lifetime", ProviderReply{200, R"({"access_token":"a","id_token":"i","token_type":"t","expires_in":3600.0})"},
       std::nullopt, "Service unavailable: invalid token response: invalid type: floating point", 0},
      {"no ID token", ProviderReply{200, R"({"access_token":"a","token_type":"t","expires_in":1})"}, std::nullopt,
       "Service unavailable: invalid token response: missing field `id_token`", 0},
      {"an HS256 ID token", tokens(test_support::FakeIdentityProvider::sign(R"({"alg":"HS256","kid":"test-key-1"})", "{}")),
       std::nullopt, "Unauthorized: unsupported id token algorithm", 0},
      {"an unreadable header", tokens("x.y.z"), std::nullopt, "Unauthorized: invalid id token header: ", 0},
      {"no kid", tokens(test_support::FakeIdentityProvider::sign(R"({"alg":"RS256"})", "{}")), std::nullopt,
       "Unauthorized: id token missing kid", 1},
      {"an unknown kid", tokens(test_support::FakeIdentityProvider::sign(R"({"alg":"RS256","kid":"rotated"})", "{}")),
       std::nullopt, "Unauthorized: id token signing key not found", 1},
      {"a key set answering 404 with a page", tokens(good_id), ProviderReply{404, "<html>Not Found</html>", "text/html"},
       "Service unavailable: invalid jwks response: ", 1},
      {"a key without n", tokens(good_id),
       ProviderReply{200, R"({"keys":[{"kid":"test-key-1","kty":"EC","x":"AA","y":"AA"}]})"},
       "Service unavailable: jwks key missing n", 1},
      {"an ID token for another client", tokens(test_support::FakeIdentityProvider::sign(
                                             R"({"alg":"RS256","kid":"test-key-1"})",
                                             R"({"sub":"s","iss":")" + provider_.issuer() +
                                                 R"(","aud":"another","exp":1800000000})")),
       std::nullopt, "Unauthorized: id token verification failed: invalid audience", 1},
  };
  for (const Case& c : cases) {
    provider_.set_token_reply([&c](const FormPairs&) { return c.token_reply; });
    provider_.set_jwks_reply(c.jwks_reply);
    const int jwks_before = provider_.jwks_requests();
    start();
    const std::string error = error_text(sign_in());
    // Errors are compared by prefix, because parser detail follows the fixed part.
    EXPECT_TRUE(error.starts_with(c.error)) << c.what << ": " << error;
    EXPECT_EQ(provider_.jwks_requests() - jwks_before, c.jwks_requests) << c.what;
    EXPECT_FALSE(pending()) << c.what;
  }
  EXPECT_EQ(store_->writes(), 0);

  // Without a refresh token and without email: an empty refresh token and no email.
  provider_.set_jwks_reply(std::nullopt);
  provider_.set_token_reply([&](const FormPairs&) { return tokens(good_id); });
  start();
  EXPECT_EQ(sign_in().value(), (AuthSessionView{true, true, std::nullopt, {}}));
  EXPECT_EQ(state_->current_session()->refresh_token, "");
  EXPECT_EQ(state_->current_session()->sub, "user-9");
}

TEST_F(SignInTest, AProviderThatCannotBeReachedIsAServiceFailure) {
  start();
  ASSERT_TRUE(start_login(*state_, tasks_).ok());
  SignInServices unreachable = services();
  // A port nothing listens on, so the token exchange cannot connect.
  unreachable.provider_base = "http://127.0.0.1:" + std::to_string(testing::free_loopback_port());
  // Same pending sign-in, other provider address: move it over to a state with those services.
  AuthState other(config_, std::nullopt, std::move(unreachable));
  {
    auto lock = state_->lock();
    auto other_lock = other.lock();
    // With both locks held, the pending sign-in moves to the other state and leaves none in the
    // first.
    other.pending_login_locked() = std::exchange(state_->pending_login_locked(), std::nullopt);
  }
  const std::string error = error_text(complete_login(other, stop_));
  // An unreachable provider is reported as a service failure, not as an authorization one.
  EXPECT_TRUE(error.starts_with("Service unavailable: token exchange failed: ")) << error;
}

TEST_F(SignInTest, ASaveFailureKeepsThePreviousSession) {
  StoredSession previous;
  previous.sub = "earlier";
  start(config_, previous);
  store_->fail_writes("the keychain is locked");
  // A failed save comes back as an IO error with the store's text, and the state keeps the earlier
  // session.
  EXPECT_EQ(error_text(sign_in()), "IO error: the keychain is locked");
  EXPECT_EQ(state_->current_session(), previous);
  EXPECT_FALSE(pending());
}

TEST_F(SignInTest, SignOutForgetsTheSessionAndAnySignInInProgress) {
  start();
  ASSERT_TRUE(sign_in().ok());
  ASSERT_TRUE(store_->secret().has_value());
  EXPECT_EQ(logout(*state_).value(), (AuthSessionView{false, true, std::nullopt, {}}));
  EXPECT_EQ(store_->secret(), std::nullopt);
  EXPECT_EQ(state_->current_session(), std::nullopt);
  EXPECT_TRUE(logout(*state_).ok());  // signed out already: still fine
  EXPECT_EQ(provider_.token_requests().size(), 1u);  // nothing was sent to the provider

  browser_ = [](const std::string&) -> Status<std::string> { return {}; };
  ASSERT_TRUE(start_login(*state_, tasks_).ok());
  EXPECT_FALSE(port_is_free());
  // Logout also cancels a pending sign-in and closes its listener, after which a new start is
  // allowed.
  EXPECT_TRUE(logout(*state_).ok());
  EXPECT_FALSE(pending());
  EXPECT_TRUE(port_is_free());
  EXPECT_EQ(error_text(complete_login(*state_, stop_)), "Unauthorized: Login has not been started.");
  EXPECT_TRUE(start_login(*state_, tasks_).ok());
}

TEST_F(SignInTest, ARefusedDeletionKeepsTheUserSignedIn) {
  start();
  ASSERT_TRUE(sign_in().ok());
  store_->fail_removals("access denied");
  // When the keychain refuses the removal, logout fails and the session stays in both the state
  // and the store.
  EXPECT_EQ(logout(*state_).error().display_text(), "IO error: access denied");
  EXPECT_TRUE(get_auth_session(*state_).authenticated);
  EXPECT_TRUE(store_->secret().has_value());
}

}  // namespace
}  // namespace zelqor::auth
