/*
 * Exercises the dispatcher built from the application's command table. One test checks that a
 * command which runs on the calling thread replies before dispatch returns, and that names are
 * matched by case. The other checks that a handler throwing while it holds the database lock
 * leaves the lock poisoned for every later command.
 */
#include "app/command_table.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "app/test_app.hpp"
#include "bridge/dispatch.hpp"
#include "support/bounded_wait.hpp"

namespace zelqor::app {
namespace {

using CommandTable = test_support::AppTest;

TEST_F(CommandTable, GovernorStateIsAnsweredOnTheCallingThread) {
  // The spawn function fails the test if called, which proves get_governor_state never leaves the
  // calling thread.
  const bridge::Dispatcher dispatcher(registry_, [](std::function<void()>) { FAIL() << "must not spawn"; });
  std::vector<std::string> replies;
  EXPECT_TRUE(dispatcher.dispatch("get_governor_state", bridge::CallBody::json("{}"),
                                  [&](bridge::Reply reply) { replies.push_back(bridge::envelope_text(reply)); }));
  // Exactly one reply, already collected when dispatch returned.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].starts_with(R"({"ok":true,"value":{"mode":"Polite","status":"FullSpeed","inference_threads":)"))
      << replies[0];
  // The name differs only in case, and dispatch returns false for it.
  EXPECT_FALSE(dispatcher.dispatch("Get_governor_state", bridge::CallBody::json("{}"), [](bridge::Reply) {}));
}

TEST_F(CommandTable, AHandlerThatFailsWhileHoldingTheDatabasePoisonsItForLaterCommands) {
  db::DbState& db = context().db();
  // The test command runs as a task, so its reply arrives on another thread; the promise below
  // waits for it.
  registry_.add("count_targets", bridge::RunsOn::Task, [&db](const bridge::CallArgs& args) -> bridge::CommandOutcome {
    const bool fault = ZQ_TRY(args.optional_bool("fault")).value_or(false);
    auto guard = ZQ_TRY(db.lock());
    auto rows = ZQ_TRY(guard->query("SELECT count(*) FROM targets"));
    ZQ_TRY(rows.step());
    // The throw comes after the lock is taken and before the guard is released, which is the case
    // that poisons the lock.
    if (fault) throw std::logic_error("fault in the middle of database work");
    return bridge::Json(ZQ_TRY(rows.read_int64(0)));
  });
  const auto call = [&](const char* body) {
    std::promise<std::string> reply;
    dispatcher_.dispatch("count_targets", bridge::CallBody::json(body),
                         [&](bridge::Reply sent) { reply.set_value(bridge::envelope_text(sent)); });
    auto replied = reply.get_future();
    // A reply that does not arrive in time turns into a mismatch text instead of a hang.
    if (!test_support::ready_within(replied)) return std::string("no reply in time");
    return replied.get();
  };
  EXPECT_EQ(call("{}"), R"({"ok":true,"value":0})");
  // The thrown exception reaches the page only as a generic failure naming the command.
  EXPECT_EQ(call(R"({"fault":true})"), R"({"ok":false,"error":"command count_targets failed unexpectedly"})");
  // The next call that takes the lock gets a Database error instead of the count.
  EXPECT_EQ(call("{}"), R"({"ok":false,"error":{"message":"lock poisoned","type":"Database"}})");
}

}  // namespace
}  // namespace zelqor::app
