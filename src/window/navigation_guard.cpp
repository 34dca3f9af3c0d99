/*
 * Routes each navigation decision of a guarded web view through judge_navigation. The request's
 * address, whether it opens a new window, whether a link click caused it and the target frame name
 * are gathered first. The verdict then loads the address, hands it to the system handler, or drops
 * it. Response decisions keep WebKit's default.
 */
#include "window/navigation_guard.hpp"

#include <cstdio>
#include <string>

#include "window/c_text.hpp"
#include "window/guarded_callback.hpp"
#include "window/navigation_policy.hpp"
#include "window/system_handler.hpp"

namespace zelqor::window {

namespace {

void decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  // A null URI is judged as an empty address.
  const std::string address(view_or_empty(webkit_uri_request_get_uri(request)));
  const NavigationRequest judged{
      .address = address,
      .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
      .link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
      .target = view_or_empty(webkit_navigation_action_get_frame_name(action)),
  };
  switch (judge_navigation(judged)) {
    case NavigationVerdict::Allow:
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::OpenExternally:
      // The view itself never goes there: even when the handler fails to start, the navigation is
      // ignored and the failure is only written to standard error.
      if (auto opened = open_in_system_handler_async(address); !opened) {
        std::fprintf(stderr, "zelqor: %s\n", opened.error().display_text().c_str());
      }
      webkit_policy_decision_ignore(decision);
      break;
    case NavigationVerdict::Refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
}

gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the default: show it
  // A navigation that could not be judged goes nowhere.
  if (!run_guarded("judging a navigation", [&] { decide(decision, type); })) webkit_policy_decision_ignore(decision);
  // TRUE tells WebKit the decision was taken here, so its own default policy is not applied.
  return TRUE;
}

}  // namespace

void guard_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace zelqor::window
