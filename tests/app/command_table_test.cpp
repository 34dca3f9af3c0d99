#include "app/command_table.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "app/setup.hpp"
#include "bridge/dispatch.hpp"

namespace zelqor::app {
namespace {

namespace fs = std::filesystem;

TEST(CommandTable, GovernorStateIsAnsweredOnTheCallingThread) {
  const fs::path root = fs::temp_directory_path() / ("zelqor-table-" + std::to_string(::getpid()));
  fs::remove_all(root);
  SetupInputs inputs;
  inputs.config = generate_context({});
  inputs.xdg_data_home = root.c_str();
  {
    auto context = setup_app(std::move(inputs));
    ASSERT_TRUE(context.ok()) << context.error();
    bridge::CommandRegistry registry;
    register_commands(registry, **context);
    const bridge::Dispatcher dispatcher(registry, [](std::function<void()>) { FAIL() << "must not spawn"; });
    std::vector<std::string> replies;
    EXPECT_TRUE(dispatcher.dispatch("get_governor_state", bridge::CallBody::json("{}"),
                                    [&](bridge::Reply reply) { replies.push_back(bridge::envelope_text(reply)); }));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].starts_with(R"({"ok":true,"value":{"mode":"Polite","status":"FullSpeed","inference_threads":)"))
        << replies[0];
    EXPECT_FALSE(dispatcher.dispatch("get_settings", bridge::CallBody::json("{}"), [](bridge::Reply) {}));
  }
  fs::remove_all(root);
}

TEST(CommandTable, AHandlerThatFailsWhileHoldingTheDatabasePoisonsItForLaterCommands) {
  const fs::path root = fs::temp_directory_path() / ("zelqor-poison-" + std::to_string(::getpid()));
  fs::remove_all(root);
  SetupInputs inputs;
  inputs.config = generate_context({});
  inputs.xdg_data_home = root.c_str();
  {
    auto context = setup_app(std::move(inputs));
    ASSERT_TRUE(context.ok()) << context.error();
    db::DbState& db = (*context)->db();
    bridge::CommandRegistry registry;
    registry.add("count_targets", bridge::RunsOn::Task, [&db](const bridge::CallArgs& args) -> bridge::CommandOutcome {
      const bool fault = ZQ_TRY(args.optional_bool("fault")).value_or(false);
      auto guard = ZQ_TRY(db.lock());
      auto rows = ZQ_TRY(guard->query("SELECT count(*) FROM targets"));
      ZQ_TRY(rows.step());
      if (fault) throw std::logic_error("fault in the middle of database work");
      return bridge::Json(ZQ_TRY(rows.read_int64(0)));
    });
    const bridge::Dispatcher dispatcher(registry, [&](std::function<void()> job) {
      (*context)->runtime().spawn(std::move(job));
    });
    const auto call = [&](const char* body) {
      std::promise<std::string> reply;
      dispatcher.dispatch("count_targets", bridge::CallBody::json(body),
                          [&](bridge::Reply sent) { reply.set_value(bridge::envelope_text(sent)); });
      return reply.get_future().get();
    };
    EXPECT_EQ(call("{}"), R"({"ok":true,"value":0})");
    EXPECT_EQ(call(R"({"fault":true})"), R"({"ok":false,"error":"command count_targets failed unexpectedly"})");
    EXPECT_EQ(call("{}"), R"({"ok":false,"error":{"message":"lock poisoned","type":"Database"}})");
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace zelqor::app
