#include "app/task_runtime.hpp"

#include <stdexcept>
#include <utility>

#include "base/log.hpp"

namespace zelqor::app {

TaskRuntime::TaskRuntime(std::shared_ptr<StopSignal> stop) : stop_(std::move(stop)) {}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::spawn(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) throw std::runtime_error("the task runtime has stopped");
    if (available_ > 0) {
      --available_;
      queue_.push_back(std::move(job));
      job_ready_.notify_one();
      return;
    }
  }
  // Every worker is busy: make a new one, without the lock (other workers go on taking jobs).
  // The worker is made before the job is queued: when no thread can be made, the job must not
  // stay behind to run after its caller has been told it failed.
  std::thread worker([this] { work(); });
  std::unique_lock lock(mutex_);
  if (stopping_) {
    // Shut down meanwhile: the new worker finds nothing to do and ends; nobody else joins it.
    lock.unlock();
    job_ready_.notify_all();
    worker.join();
    throw std::runtime_error("the task runtime has stopped");
  }
  workers_.push_back(std::move(worker));
  queue_.push_back(std::move(job));
  job_ready_.notify_one();
}

void TaskRuntime::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    job_ready_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (const std::exception& error) {
      log::error("zelq_audit::app::runtime", "task failed: {}", error.what());
    } catch (...) {
      log::error("zelq_audit::app::runtime", "task failed");
    }
    job = nullptr;  // release what the job holds before counting as idle
    lock.lock();
    ++available_;
  }
}

void TaskRuntime::shutdown() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    workers.swap(workers_);
  }
  stop_->request_stop();
  job_ready_.notify_all();
  for (std::thread& worker : workers) worker.join();
}

std::size_t TaskRuntime::worker_count() const {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

std::size_t TaskRuntime::idle_worker_count() const {
  std::lock_guard lock(mutex_);
  return available_;
}

}  // namespace zelqor::app
