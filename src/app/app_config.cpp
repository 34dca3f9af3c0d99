/*
 * Builds the fixed identity record for the application, and runs a job on its own pthread with a
 * chosen stack size, blocking until the job has finished.
 */
#include "app/app_config.hpp"

#include <pthread.h>

#include "app/data_paths.hpp"

namespace zelqor::app {

AppConfig generate_context(std::span<const bridge::EmbeddedAsset> assets) {
  return AppConfig{"zelqor", "0.1.0", std::string(kApplicationIdentifier), bridge::AssetTable(assets)};
}

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& job) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // If the stack size is refused, no thread is created below, so the job never runs on a stack of
  // the default size; the attributes are still destroyed.
  const bool sized = pthread_attr_setstacksize(&attributes, stack_bytes) == 0;
  pthread_t thread{};
  const auto entry = [](void* argument) -> void* {
    // The kernel keeps at most 15 bytes of a thread name and refuses a longer one.
    pthread_setname_np(pthread_self(), kContextThreadName);
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  // The job's address is passed as the thread argument; it stays valid because the join below
  // waits for the thread before this function returns.
  const bool created =
      sized && pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&job)) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace zelqor::app
