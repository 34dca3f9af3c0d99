/*
 * Tests Dispatcher, which looks a command name up in a CommandRegistry, runs its handler either on
 * the calling thread or through a TaskSpawner, and passes exactly one Reply to the callback for
 * each call. The fixture registers one command of each kind, and a queue of spawned jobs lets
 * every test decide when task commands run. Replies are compared through envelope_text, which
 * wraps a value or an error in an object with an ok flag. Further cases cover spawners that throw
 * or drop the job, invalid UTF-8 in replies, JSON already written as text, and the callback for
 * replies of a megabyte or more.
 */
#include "bridge/dispatch.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace zelqor::bridge {
namespace {

// Queues tasks so the test decides when they run.
struct QueuedTasks {
  // Jobs handed to the spawner, held until run_all.
  std::vector<std::function<void()>> jobs;
  TaskSpawner spawner() {
    return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
  }
  void run_all() {
    // Moving the queue out first means jobs queued while this batch runs go into a fresh vector
    // and wait for the next run_all.
    auto pending = std::move(jobs);
    jobs.clear();
    for (auto& job : pending) job();
  }
};

// Collects every reply the dispatcher sends so tests can count them.
struct Replies {
  std::vector<Reply> received;
  ReplyCallback callback() {
    return [this](Reply reply) { received.push_back(std::move(reply)); };
  }
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // get_governor_state replies on the calling thread with a fixed object; get_run is a task
    // command whose run ID picks the outcome: 404 fails with an AppError, 500 throws, and any
    // other value is echoed back.
    registry_.add("get_governor_state", RunsOn::CallingThread,
                  [](const CallArgs&) -> CommandOutcome { return Json{{"mode", "Polite"}, {"status", "FullSpeed"}}; });
    registry_.add("get_run", RunsOn::Task, [this](const CallArgs& args) -> CommandOutcome {
      // ZQ_TRY leaves the handler with the argument error before handler_runs_ is counted, which
      // is why a missing runId shows zero handler runs below.
      const std::int64_t run_id = ZQ_TRY(args.required_integer("runId"));
      ++handler_runs_;
      if (run_id == 404) return fail(CommandFailure(AppError::audit_not_found()));
      if (run_id == 500) throw std::runtime_error("bug");
      return Json(run_id);
    });
  }

  CommandRegistry registry_;
  QueuedTasks tasks_;
  Replies replies_;
  int handler_runs_ = 0;
};

TEST_F(DispatchTest, CallingThreadCommandsReplyBeforeReturning) {
  Dispatcher dispatcher(registry_, tasks_.spawner());
  EXPECT_TRUE(dispatcher.dispatch("get_governor_state", CallBody::json("{}"), replies_.callback()));
  ASSERT_EQ(replies_.received.size(), 1u);
  EXPECT_EQ(envelope_text(replies_.received[0]), R"({"ok":true,"value":{"mode":"Polite","status":"FullSpeed"}})");
  // No job was queued, so the reply was sent before dispatch returned.
  EXPECT_TRUE(tasks_.jobs.empty());
}

TEST_F(DispatchTest, TaskCommandsReturnAtOnceAndReplyFromTheTask) {
  Dispatcher dispatcher(registry_, tasks_.spawner());
  // dispatch returns true at once; the reply waits inside the queued job.
  EXPECT_TRUE(dispatcher.dispatch("get_run", CallBody::json(R"({"runId":3})"), replies_.callback()));
  EXPECT_TRUE(replies_.received.empty());
  tasks_.run_all();
  ASSERT_EQ(replies_.received.size(), 1u);
  EXPECT_EQ(envelope_text(replies_.received[0]), R"({"ok":true,"value":3})");
}

TEST_F(DispatchTest, EveryWayACallEndsGivesExactlyOneReply) {
  struct Case {
    std::string command;
    CallBody body;
    bool handled;
    std::string envelope;
    int handler_runs;
  };
  // Name lookup is exact: a different case, a trailing space or a plugin-style name is not found,
  // dispatch returns false and the error is plain text. An AppError is sent as a typed object,
  // while a thrown exception becomes a generic text that omits the exception's message.
  const Case cases[] = {
      {"Get_run", CallBody::json(R"({"runId":1})"), false, R"({"ok":false,"error":"Command Get_run not found"})", 0},
      {"get_run ", CallBody::json(R"({"runId":1})"), false, R"({"ok":false,"error":"Command get_run  not found"})", 0},
      {"plugin:shell|open", CallBody::json("{}"), false, R"({"ok":false,"error":"Command plugin:shell|open not found"})",
       0},
      {"get_run", CallBody::json("{}"), true,
       R"({"ok":false,"error":"invalid args `runId` for command `get_run`: command get_run missing required key runId"})",
       0},
      {"get_run", CallBody::json(R"({"runId":404})"), true, R"({"ok":false,"error":{"type":"AuditNotFound"}})", 1},
      {"get_run", CallBody::json(R"({"runId":500})"), true,
       R"({"ok":false,"error":"command get_run failed unexpectedly"})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.body.data);
    Replies replies;
    // Reset for each case because every case shares the fixture's handler.
    handler_runs_ = 0;
    Dispatcher dispatcher(registry_, tasks_.spawner());
    EXPECT_EQ(dispatcher.dispatch(c.command, c.body, replies.callback()), c.handled);
    tasks_.run_all();
    ASSERT_EQ(replies.received.size(), 1u);
    EXPECT_EQ(envelope_text(replies.received[0]), c.envelope);
    EXPECT_EQ(handler_runs_, c.handler_runs);
  }
}

TEST_F(DispatchTest, ARuntimeThatRefusesOrDropsTheTaskStillReplies) {
  // Neither spawner runs the job, yet both calls have replied by the assertions below, with the
  // generic failure text.
  Dispatcher refusing(registry_, [](std::function<void()>) { throw std::runtime_error("no threads"); });
  EXPECT_TRUE(refusing.dispatch("get_run", CallBody::json(R"({"runId":1})"), replies_.callback()));
  Dispatcher dropping(registry_, [](std::function<void()>) {});
  EXPECT_TRUE(dropping.dispatch("get_run", CallBody::json(R"({"runId":1})"), replies_.callback()));
  ASSERT_EQ(replies_.received.size(), 2u);
  for (const Reply& reply : replies_.received) {
    EXPECT_EQ(envelope_text(reply), R"({"ok":false,"error":"command get_run failed unexpectedly"})");
  }
}

TEST(Reply, InvalidUtf8NeverThrowsThroughAReply) {
  // An invalid byte is written as the replacement sequence, in values and error messages alike,
  // instead of failing the reply.
  const Reply reply = reply_of(CommandOutcome(Json(std::string("bad \xff byte"))));
  EXPECT_EQ(envelope_text(reply), "{\"ok\":true,\"value\":\"bad \xef\xbf\xbd byte\"}");
  const Reply error = reply_of(fail(CommandFailure(AppError::crawl("\xc0"))));
  // Reply::json holds only the error object, without the envelope.
  EXPECT_EQ(error.json, "{\"message\":\"\xef\xbf\xbd\",\"type\":\"Crawl\"}");
}

TEST(Reply, AValueAlreadyWrittenAsTextIsSentAsItIs) {
  const std::string text = R"([{"id":1,"page_url":"https://site.example/caf\u00e9"}])";
  // JsonText is placed into the envelope verbatim, not escaped as a string.
  EXPECT_EQ(envelope_text(reply_of(JsonText{text})), R"({"ok":true,"value":)" + text + "}");

  const auto write = [](const std::string& value) { return JsonText{"\"" + value + "\""}; };
  // to_outcome applies the writer only to a success; an error becomes the usual typed error
  // object.
  EXPECT_EQ(reply_of(to_outcome(Result<std::string>("written"), write)).json, R"("written")");
  const Reply failed = reply_of(to_outcome(Result<std::string>(AppError::audit_not_found()), write));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, R"({"type":"AuditNotFound"})");
}

TEST_F(DispatchTest, OnlyAReplyOfAMegabyteOrMoreIsFollowedByTheLargeReplyCall) {
  registry_.add("echo_text", RunsOn::Task, [](const CallArgs& args) -> CommandOutcome {
    const std::int64_t bytes = ZQ_TRY(args.required_integer("bytes"));
    return Json(std::string(static_cast<std::size_t>(bytes), 'x'));
  });
  int large_replies = 0;
  // The third constructor argument is called once for each large reply.
  Dispatcher dispatcher(registry_, tasks_.spawner(), [&large_replies] { ++large_replies; });
  // The reply text is the string in quotes inside its envelope.
  const std::pair<std::int64_t, int> cases[] = {{1000, 0}, {1024 * 1024 - 10, 0}, {1024 * 1024, 1}, {3 << 20, 1}};
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(bytes);
    large_replies = 0;
    dispatcher.dispatch("echo_text", CallBody::json(R"({"bytes":)" + std::to_string(bytes) + "}"),
                        replies_.callback());
    tasks_.run_all();
    EXPECT_EQ(large_replies, expected);
  }
  // Every call still received its normal reply.
  ASSERT_EQ(replies_.received.size(), std::size(cases));
}

// A run's findings are megabytes of text written with room to spare: the envelope goes around
// them where they are, instead of into a second text of the same size.
TEST(Reply, TheEnvelopeIsWrittenInTheRoomOfTheReplysOwnText) {
  std::string text = R"([{"id":1}])";
  // Spare capacity after the text gives the envelope room; the matching data pointer below shows
  // no second buffer was allocated.
  text.reserve(4096);
  const char* const written_at = text.data();
  const std::string envelope = envelope_text(reply_of(JsonText{std::move(text)}));
  EXPECT_EQ(envelope, R"({"ok":true,"value":[{"id":1}]})");
  EXPECT_EQ(envelope.data(), written_at);
}

}  // namespace
}  // namespace zelqor::bridge
