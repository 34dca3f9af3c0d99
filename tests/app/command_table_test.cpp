#include "app/command_table.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zelqor::app
