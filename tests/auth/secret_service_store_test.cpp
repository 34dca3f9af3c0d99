#include "auth/secret_service_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "auth/session_store.hpp"

namespace zelqor::auth {
namespace {

// Without a session bus, every call of the system's store fails at once with the library's text:
// the Io paths of the session store, never a crash or a wait.
TEST(SecretServiceStore, WithoutASessionBusEveryCallFailsAtOnce) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zelqor-test-bus", 1);
  const auto store = make_secret_service_store();
  const auto before = std::chrono::steady_clock::now();
  const auto loaded = load_session(*store);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().kind(), ErrorKind::Io);
  EXPECT_FALSE(loaded.error().message().empty());
  EXPECT_EQ(save_session(*store, StoredSession{"user-1"}).error().kind(), ErrorKind::Io);
  EXPECT_EQ(delete_session(*store).error().kind(), ErrorKind::Io);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace zelqor::auth
