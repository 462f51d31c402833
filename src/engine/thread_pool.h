// A fixed set of worker threads that runs batches of independent tasks.
//
// The VIF regressions and the Random search's candidates are both "N independent jobs, each
// writing its own result slot". The threads are created once and kept, so a search that runs
// thousands of batches does not pay for thread start-up every time, and every thread is joined
// when the pool is resized or destroyed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

class ThreadPool {
  public:
    static constexpr int kMaxThreads = 256;

    // Task body: index is the task's number 0..count-1, worker the number 0..Size()-1 of the
    // thread running it, so callers can keep one workspace per worker.
    using Task = std::function<void(int index, int worker)>;
    // Called on the worker thread, in place of the task's result, when task `index` threw.
    using FailureHandler = std::function<void(int index)>;

    explicit ThreadPool(int threadCount = 1);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Values below 1 count as 1 and values above kMaxThreads as kMaxThreads.
    static int ClampThreadCount(int requested);

    // Joins the current threads and starts the new number; nothing happens when the clamped
    // count is already the size. Must not be called from inside a task.
    void Resize(int threadCount);
    int Size() const { return static_cast<int>(threads_.size()); }
    // Per-worker workspaces need this many slots: a pool whose threads could not be started
    // runs its batches on the calling thread as worker 0.
    int WorkerSlots() const { return Size() > 0 ? Size() : 1; }

    // Runs task(i, worker) for i = 0..count-1 with at most Size() tasks at a time and returns
    // once every task has finished. Which worker runs which index is unspecified, so a task
    // must not let anything but its index decide its result.
    // A throwing task never takes its thread down: with a handler, onFailure(i) runs and the
    // batch carries on; without one, the first exception is rethrown here after the batch has
    // finished. Not reentrant: a task must not start another batch on the same pool.
    void RunBatch(int count, const Task& task, const FailureHandler& onFailure = {});
    // The same, with `whileWaiting` called on the calling thread about every `period` until the
    // batch has finished (the user-interface thread keeps its window alive this way). It must
    // not start a batch on this pool.
    void RunBatch(int count, const Task& task, const FailureHandler& onFailure,
                  const std::function<void()>& whileWaiting, std::chrono::milliseconds period);

  private:
    void RunTasks(int worker);
    void StopThreads();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;

    // The current batch; written by RunBatch under the mutex before the generation changes.
    const Task* task_ = nullptr;
    const FailureHandler* onFailure_ = nullptr;
    int count_ = 0;
    std::atomic<int> nextIndex_{0};
    int busyWorkers_ = 0;  // workers that have not finished the current generation
    std::uint64_t generation_ = 0;
    bool stop_ = false;
    bool running_ = false;  // a batch is on; calling thread only
    std::mutex errorMutex_;
    std::exception_ptr firstError_;  // errorMutex_ while tasks run
};

}  // namespace velmora
