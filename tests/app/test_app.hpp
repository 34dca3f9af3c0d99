#pragma once

// A test fixture with the application started on a workspace in a data directory of the test's
// own: the command table registered, a dispatcher that runs task commands on the application's
// runtime, and on request the page server on a free port of 127.0.0.1.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/app_context.hpp"
#include "app/command_table.hpp"
#include "app/setup.hpp"
#include "bridge/assets.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/page_server.hpp"
#include "bridge/registry.hpp"
#include "support/temp_dir.hpp"

namespace zelqor::test_support {

// The inputs of a start whose data directory is `data_home`; the path must outlive the start.
inline app::SetupInputs setup_inputs(const std::filesystem::path& data_home) {
  app::SetupInputs inputs;
  inputs.config = app::generate_context({});
  inputs.xdg_data_home = data_home.c_str();
  return inputs;
}

class AppTest : public ::testing::Test {
 protected:
  // What the application starts with; a fixture may give sign-in services of its own.
  virtual app::SetupInputs inputs() { return setup_inputs(data_home_.path()); }

  void SetUp() override {
    auto context = app::setup_app(inputs());
    ASSERT_TRUE(context.ok()) << context.error();
    context_ = std::move(*context);
    app::register_commands(registry_, *context_);
  }

  void TearDown() override {
    if (page_server_) {
      page_server_->stop();
      serving_.join();
    }
    // Task commands still running use the registry and the dispatcher: finish them first.
    if (context_) context_->runtime().shutdown();
  }

  // Serves the page until the test ends; page_port_ is where, `token` what requests must carry.
  void serve_page(std::string token) {
    page_token_ = token;
    page_server_ = std::make_unique<bridge::PageServer>(dispatcher_, bridge::AssetTable(),
                                                        bridge::PageServerOptions{0, std::move(token)});
    const auto port = page_server_->bind();
    ASSERT_TRUE(port.ok()) << port.error();
    page_port_ = *port;
    serving_ = std::thread([this] { page_server_->serve(); });
  }

  // Calls a command through the page server as the page does; the reply's envelope, or null when
  // none came within `wait`.
  nlohmann::json call_page(const std::string& command, const nlohmann::json& args,
                           std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    httplib::Client client("127.0.0.1", page_port_);
    client.set_read_timeout(wait);
    const auto response = client.Post(("/ipc/" + command).c_str(), {{"X-Zelqor-Token", page_token_}}, args.dump(),
                                      "application/json");
    EXPECT_TRUE(response) << command << " was not answered";
    return response ? nlohmann::json::parse(response->body) : nlohmann::json();
  }

  app::AppContext& context() { return *context_; }

  TempDir data_home_{"zelqor-app"};
  std::unique_ptr<app::AppContext> context_;
  bridge::CommandRegistry registry_;
  const bridge::Dispatcher dispatcher_{
      registry_, [this](std::function<void()> job) { context_->runtime().spawn(std::move(job)); }};
  std::unique_ptr<bridge::PageServer> page_server_;
  std::thread serving_;
  int page_port_ = 0;
  std::string page_token_;
};

}  // namespace zelqor::test_support
