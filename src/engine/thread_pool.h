// A fixed set of worker threads that runs batches of independent tasks.
//
// The VIF regressions and the Random search's candidates are both "N independent jobs, each
// writing its own result slot". The threads are created once and kept, so a search that runs
// thousands of batches does not pay for thread start-up every time, and every thread is joined
// when the pool is resized or destroyed.
//
// A Random search on a small data set runs tens of thousands of batches a second, each a few
// fits of some microseconds, so handing a batch out must cost far less than a fit:
// - the calling thread takes part as worker 0, so a batch of one task wakes no thread at all
//   and a one-thread pool never wakes its thread for such batches;
// - a worker that has just finished a batch watches for the next one while batches keep coming
//   and for kSpinTime after the last one before it goes to sleep, and a sleeping worker is woken
//   only when the batch has tasks left over for it;
// - the caller, once its own tasks are done, watches for the others' end for up to kSpinTime
//   before it sleeps.
// A pool with no batch to run sleeps: the watching ends kSpinTime after the last batch.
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
    // How long a worker (or the waiting caller) watches for the next event before it sleeps:
    // long enough to bridge the calling thread's work between two batches of a search, short
    // enough that an idle pool costs nothing noticeable.
    static constexpr std::chrono::microseconds kSpinTime{50};

    // Task body: index is the task's number 0..count-1, worker the number 0..Size()-1 of the
    // thread running it, so callers can keep one workspace per worker.
    using Task = std::function<void(int index, int worker)>;
    // Called in place of the task's result, on the thread that ran it, when task `index` threw.
    using FailureHandler = std::function<void(int index)>;

    explicit ThreadPool(int threadCount = 1);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Values below 1 count as 1 and values above kMaxThreads as kMaxThreads.
    static int ClampThreadCount(int requested);

    // Joins the current threads and starts the new number; nothing happens when the clamped
    // count is already the size. Must not be called from inside a task or while a batch runs.
    void Resize(int threadCount);
    int Size() const { return static_cast<int>(threads_.size()); }
    // Per-worker workspaces need this many slots: a pool whose threads could not be started
    // runs its batches on the calling thread as worker 0.
    int WorkerSlots() const { return Size() > 0 ? Size() : 1; }

    // Runs task(i, worker) for i = 0..count-1 with at most Size() tasks at a time and returns
    // once every task has finished. The calling thread runs tasks too, as worker 0. Which
    // worker runs which index is unspecified, so a task must not let anything but its index
    // decide its result.
    // A throwing task never takes its thread down: with a handler, onFailure(i) runs and the
    // batch carries on; without one, the first exception is rethrown here after the batch has
    // finished. Not reentrant: a task must not start another batch on the same pool.
    void RunBatch(int count, const Task& task, const FailureHandler& onFailure = {});
    // The same, with `whileWaiting` called on the calling thread about every `period` until the
    // batch has finished (the user-interface thread keeps its window alive this way); the
    // calling thread then runs no task, so that no task can hold the window up. `whileWaiting`
    // must not start a batch on this pool. An empty `whileWaiting` makes it the call above.
    void RunBatch(int count, const Task& task, const FailureHandler& onFailure,
                  const std::function<void()>& whileWaiting, std::chrono::milliseconds period);

  private:
    // Atomics written by different threads sit on cache lines of their own.
    struct alignas(64) Counter {
        std::atomic<int> value{0};
    };

    void WorkerLoop(int worker, std::uint64_t seen);
    // Waits for a batch newer than `seen` on the counter the worker watches; false on stop.
    bool AwaitBatch(int worker, std::uint64_t seen, std::uint64_t& batch);
    void RunTasks(int worker);
    void RunTasksOnCaller();
    void WakeWorkers(int wanted, bool pumped);
    // Blocks the calling thread until `done()`; the workers notify `finished_` at the ends
    // `done` waits for while callerSleeping_ is set.
    template <typename Done>
    void AwaitOnCaller(const Done& done);
    void CloseBatch();
    void StopThreads();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;       // workers 1.., for every batch
    std::condition_variable wakeFirst_;  // worker 0, for batches the caller does not work on
    std::condition_variable finished_;   // the caller

    // The current batch; written by the caller while no batch is open, read by a worker only
    // after it has joined the open batch (see WorkerLoop).
    const Task* task_ = nullptr;
    const FailureHandler* onFailure_ = nullptr;
    std::atomic<int> count_{0};  // also read before joining, to skip a batch already taken

    // Odd while a batch is open: opening and closing each add one.
    alignas(64) std::atomic<std::uint64_t> epoch_{0};
    // The epoch of the last batch worker 0 takes part in (those the caller does not work on).
    std::atomic<std::uint64_t> pumpedEpoch_{0};
    std::atomic<bool> stop_{false};
    Counter nextIndex_;                        // the next task to claim
    Counter unfinished_;                       // tasks not yet finished
    Counter active_;                           // workers inside the open batch
    Counter sleepers_;                         // workers 1.. asleep on wake_
    std::atomic<bool> callerSleeping_{false};  // the caller asleep on finished_
    bool running_ = false;                     // a batch is on; calling thread only
    std::mutex errorMutex_;
    std::exception_ptr firstError_;  // errorMutex_ while tasks run
};

// Work below this many elementary operations (about a millisecond on one thread) is not worth a
// batch: handing it out costs about as much as it saves.
inline constexpr int64_t kWorthAPoolBatch = int64_t{1} << 20;

// body(lo, hi) over first..last cut into consecutive ranges of about equal length, one per worker
// slot, on `pool` when there is one and `work` reaches kWorthAPoolBatch; otherwise
// body(first, last) on the calling thread. Each index lies in exactly one range. Not from inside a
// task of `pool`.
void ForEachRange(ThreadPool* pool, int64_t work, int32_t first, int32_t last,
                  const std::function<void(int32_t lo, int32_t hi)>& body);

}  // namespace velmora
