#pragma once

// The connection pool of one HTTP client: the caches libcurl shares among the client's transfers
// (DNS answers and TLS sessions), with the locks libcurl asks for, and the idle easy handles that
// keep the open connections. libcurl cannot share one connection cache among transfers that run
// at once on several threads (the heap gets corrupted), so each idle handle keeps its own
// connections and a request borrows one handle for its whole time. Only .cpp files include this
// header, so curl stays out of the clients' public interfaces.

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "http/curl_handles.hpp"

namespace zelqor::http {

class ConnectionPool {
 public:
  // Sets libcurl up when that has not happened yet; the error is libcurl's description.
  static Result<std::unique_ptr<ConnectionPool>, std::string> create();

  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The share handle every transfer of the client sets as its CURLOPT_SHARE.
  [[nodiscard]] CURLSH* share() const { return share_.get(); }

  // An idle easy handle, or a fresh one; none when libcurl cannot make one (the transfer then
  // makes its own and reports why).
  CurlEasy borrow();
  // Keeps `handle` and its open connections for the next request.
  void give_back(CurlEasy handle);

 private:
  explicit ConnectionPool(CurlShareHandle share) : share_(std::move(share)) {}

  // libcurl's callbacks: a lock that cannot be taken cannot be reported to libcurl either, so a
  // failure ends the process here (noexcept) rather than unwinding through libcurl.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept;
  static void unlock(CURL*, curl_lock_data data, void* self) noexcept;
  std::mutex& mutex_for(curl_lock_data data);

  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
  CurlShareHandle share_;  // cleaned up before the mutexes it may still lock
  std::mutex idle_mutex_;
  std::vector<CurlEasy> idle_;  // declared last: cleaned up before the share they use
};

// An easy handle borrowed from a pool for one request and given back when the request ends.
class PooledHandle {
 public:
  explicit PooledHandle(ConnectionPool& pool) : pool_(pool), handle_(pool.borrow()) {}
  ~PooledHandle() { pool_.give_back(std::move(handle_)); }
  PooledHandle(const PooledHandle&) = delete;
  PooledHandle& operator=(const PooledHandle&) = delete;

  // Null when the pool could not lend one.
  [[nodiscard]] CURL* get() const { return handle_.get(); }

 private:
  ConnectionPool& pool_;
  CurlEasy handle_;
};

}  // namespace zelqor::http
