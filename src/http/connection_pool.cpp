/*
 * Holds a libcurl share handle that shares the DNS cache and TLS sessions between transfers. The
 * mutexes guarding them are handed to libcurl through lock callbacks. A stack of idle easy handles
 * moves between borrow and give_back under idle_mutex_. A pool comes only from create, which wires
 * the callbacks with the pool's own address as user data.
 */
#include "http/connection_pool.hpp"

#include <algorithm>
#include <utility>

namespace zelqor::http {

Result<std::unique_ptr<ConnectionPool>, std::string> ConnectionPool::create() {
  ZQ_TRY_STATUS(curl_ready());
  CurlShareHandle handle(curl_share_init());
  if (!handle) return fail(std::string("unable to create the connection pool"));
  // The pool lives on the heap so the address given to libcurl as USERDATA stays valid when the
  // unique_ptr is moved.
  std::unique_ptr<ConnectionPool> pool(new ConnectionPool(std::move(handle)));
  CURLSH* raw = pool->share_.get();
  // The lock functions go in before anything is shared, so that no shared cache is ever used
  // without its lock.
  for (const CURLSHcode code : {curl_share_setopt(raw, CURLSHOPT_LOCKFUNC, &ConnectionPool::lock),
                                curl_share_setopt(raw, CURLSHOPT_UNLOCKFUNC, &ConnectionPool::unlock),
                                curl_share_setopt(raw, CURLSHOPT_USERDATA, pool.get())}) {
    if (code != CURLSHE_OK) return fail(std::string(curl_share_strerror(code)));
  }
  // Only DNS and TLS session data are shared; a rejected option ends create with libcurl's
  // message.
  for (curl_lock_data data : {CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    if (CURLSHcode code = curl_share_setopt(raw, CURLSHOPT_SHARE, data); code != CURLSHE_OK) {
      return fail(std::string(curl_share_strerror(code)));
    }
  }
  return pool;
}

CurlEasy ConnectionPool::borrow() {
  {
    std::lock_guard lock(idle_mutex_);
    // The most recently given back handle is reused first.
    if (!idle_.empty()) {
      CurlEasy handle = std::move(idle_.back());
      idle_.pop_back();
      return handle;
    }
  }
  auto made = make_easy_handle();
  // When no new handle can be made the caller gets an empty CurlEasy, not an error.
  return made.ok() ? std::move(made).value() : CurlEasy();
}

void ConnectionPool::give_back(CurlEasy handle) {
  // Empty handles are dropped, so give_back never puts one on the idle list.
  if (!handle) return;
  std::lock_guard lock(idle_mutex_);
  idle_.push_back(std::move(handle));
}

void ConnectionPool::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept {
  static_cast<ConnectionPool*>(self)->mutex_for(data).lock();
}

void ConnectionPool::unlock(CURL*, curl_lock_data data, void* self) noexcept {
  static_cast<ConnectionPool*>(self)->mutex_for(data).unlock();
}

std::mutex& ConnectionPool::mutex_for(curl_lock_data data) {
  // The clamp maps any lock-data value to a valid index; values past the end share the last mutex.
  return mutexes_[std::clamp<std::size_t>(data, 0, mutexes_.size() - 1)];
}

}  // namespace zelqor::http
