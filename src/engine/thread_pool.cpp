#include "engine/thread_pool.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {
// The pool whose worker is running on this thread, to refuse a batch started from a task.
thread_local const ThreadPool* tlsOwnerPool = nullptr;
}  // namespace

ThreadPool::ThreadPool(int threadCount) { Resize(threadCount); }

ThreadPool::~ThreadPool() { StopThreads(); }

int ThreadPool::ClampThreadCount(int requested) { return std::clamp(requested, 1, kMaxThreads); }

void ThreadPool::Resize(int threadCount) {
    const int wanted = ClampThreadCount(threadCount);
    if (wanted == Size()) return;
    if (tlsOwnerPool == this) throw std::logic_error("ThreadPool::Resize called from a task");
    StopThreads();
    std::uint64_t current;
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
        current = generation_;
    }
    threads_.reserve(static_cast<size_t>(wanted));
    // If the system refuses a thread, the ones already started stay and the error goes up;
    // a pool left without threads runs its batches on the calling thread.
    for (int w = 0; w < wanted; ++w)
        threads_.emplace_back([this, w, current] {
            tlsOwnerPool = this;
            std::uint64_t seen = current;
            std::unique_lock lock(mutex_);
            for (;;) {
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
                lock.unlock();
                RunTasks(w);
                lock.lock();
                if (--busyWorkers_ == 0) finished_.notify_one();
            }
        });
}

void ThreadPool::StopThreads() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
}

void ThreadPool::RunTasks(int worker) {
    const int count = count_;
    for (;;) {
        const int i = nextIndex_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return;
        try {
            (*task_)(i, worker);
        } catch (...) {
            std::exception_ptr error = std::current_exception();
            if (*onFailure_) {
                try {
                    (*onFailure_)(i);
                    error = nullptr;
                } catch (...) {
                    error = std::current_exception();
                }
            }
            if (error) {
                std::lock_guard lock(errorMutex_);
                if (!firstError_) firstError_ = error;
            }
        }
    }
}

void ThreadPool::RunBatch(int count, const Task& task, const FailureHandler& onFailure) {
    RunBatch(count, task, onFailure, {}, std::chrono::milliseconds(0));
}

void ThreadPool::RunBatch(int count, const Task& task, const FailureHandler& onFailure,
                          const std::function<void()>& whileWaiting,
                          std::chrono::milliseconds period) {
    if (count <= 0) return;
    if (tlsOwnerPool == this) throw std::logic_error("ThreadPool::RunBatch called from a task");
    if (running_) throw std::logic_error("ThreadPool::RunBatch called while a batch runs");
    {
        std::lock_guard lock(mutex_);
        task_ = &task;
        onFailure_ = &onFailure;
        count_ = count;
        nextIndex_.store(0, std::memory_order_relaxed);
        firstError_ = nullptr;
        busyWorkers_ = Size();
        ++generation_;
    }
    running_ = true;
    if (threads_.empty()) {
        RunTasks(0);
    } else {
        wake_.notify_all();
        std::unique_lock lock(mutex_);
        const auto done = [&] { return busyWorkers_ == 0; };
        if (!whileWaiting) {
            finished_.wait(lock, done);
        } else {
            while (!finished_.wait_for(lock, period, done)) {
                lock.unlock();
                try {
                    whileWaiting();
                } catch (...) {
                    // The workers still use this batch's task: wait for them before leaving.
                    lock.lock();
                    finished_.wait(lock, done);
                    running_ = false;
                    task_ = nullptr;
                    onFailure_ = nullptr;
                    firstError_ = nullptr;
                    throw;
                }
                lock.lock();
            }
        }
    }
    running_ = false;
    std::exception_ptr error;
    {
        std::lock_guard lock(mutex_);
        task_ = nullptr;
        onFailure_ = nullptr;
        error = std::exchange(firstError_, nullptr);
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace velmora
