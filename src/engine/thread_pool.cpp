#include "engine/thread_pool.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

using SpinClock = std::chrono::steady_clock;

// The pool whose task is running on this thread, to refuse a batch started from a task.
thread_local const ThreadPool* tlsOwnerPool = nullptr;

// Tells the core that this thread is waiting on memory, which frees its resources for a
// sibling hyperthread and saves power while it spins.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// Calls `ready` between short pauses until it holds or kSpinTime has passed since `progress()`
// last changed.
template <typename Ready, typename Progress>
bool SpinFor(const Ready& ready, const Progress& progress) {
    auto last = progress();
    auto until = SpinClock::now() + ThreadPool::kSpinTime;
    for (unsigned i = 1;; ++i) {
        if (ready()) return true;
        CpuRelax();
        // The clock is read now and then only: a read costs more than a pause.
        if (i % 16 != 0) continue;
        const auto now = SpinClock::now();
        if (const auto p = progress(); p != last) {
            last = p;
            until = now + ThreadPool::kSpinTime;
        } else if (now >= until) {
            return ready();
        }
    }
}

// Marks the calling thread as running tasks of `pool` for as long as it lives.
class OwnerMark {
  public:
    explicit OwnerMark(const ThreadPool* pool) : previous_(tlsOwnerPool) { tlsOwnerPool = pool; }
    ~OwnerMark() { tlsOwnerPool = previous_; }
    OwnerMark(const OwnerMark&) = delete;
    OwnerMark& operator=(const OwnerMark&) = delete;

  private:
    const ThreadPool* previous_;
};

}  // namespace

ThreadPool::ThreadPool(int threadCount) { Resize(threadCount); }

ThreadPool::~ThreadPool() { StopThreads(); }

int ThreadPool::ClampThreadCount(int requested) { return std::clamp(requested, 1, kMaxThreads); }

void ThreadPool::Resize(int threadCount) {
    const int wanted = ClampThreadCount(threadCount);
    if (wanted == Size()) return;
    if (tlsOwnerPool == this) throw std::logic_error("ThreadPool::Resize called from a task");
    if (running_) throw std::logic_error("ThreadPool::Resize called while a batch runs");
    StopThreads();
    stop_.store(false);
    threads_.reserve(static_cast<size_t>(wanted));
    // If the system refuses a thread, the ones already started stay and the error goes up;
    // a pool left without threads runs its batches on the calling thread.
    for (int w = 0; w < wanted; ++w) {
        // Read here, not on the new thread: a batch may open before the thread first runs.
        const std::uint64_t seen = w == 0 ? pumpedEpoch_.load() : epoch_.load();
        threads_.emplace_back([this, w, seen] { WorkerLoop(w, seen); });
    }
}

void ThreadPool::StopThreads() {
    {
        std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    wake_.notify_all();
    wakeFirst_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
}

// Worker 0 runs only the batches the caller does not work on; workers 1.. run every batch.
//
// Joining a batch: a worker counts itself into active_ and only then checks that the batch it
// saw is still open. The caller closes a batch by moving the epoch on and then waits for
// active_ to reach 0. All four steps are sequentially consistent, so either the worker sees the
// batch closed and leaves without touching it, or the caller sees the worker counted and waits
// for it: no worker reads a batch after its RunBatch has returned.
void ThreadPool::WorkerLoop(int worker, std::uint64_t seen) {
    tlsOwnerPool = this;
    for (;;) {
        std::uint64_t batch = 0;
        if (!AwaitBatch(worker, seen, batch)) return;
        seen = batch;
        // A batch whose tasks are all taken is not joined: the caller would only wait for this
        // worker to leave it again.
        if (nextIndex_.value.load(std::memory_order_relaxed) >=
            count_.load(std::memory_order_relaxed))
            continue;
        active_.value.fetch_add(1);
        if (epoch_.load() == batch) RunTasks(worker);
        if (active_.value.fetch_sub(1) == 1 && callerSleeping_.load()) {
            std::lock_guard lock(mutex_);
            finished_.notify_one();
        }
    }
}

bool ThreadPool::AwaitBatch(int worker, std::uint64_t seen, std::uint64_t& batch) {
    if (worker == 0) {
        // Its batches come from the user-interface thread, seldom and with no hurry.
        std::unique_lock lock(mutex_);
        wakeFirst_.wait(lock, [&] { return stop_.load() || pumpedEpoch_.load() != seen; });
        batch = pumpedEpoch_.load();
        return !stop_.load();
    }
    const auto isNew = [&] {
        const std::uint64_t e = epoch_.load();
        if ((e & 1) == 0 || e == seen) return false;
        batch = e;
        return true;
    };
    // Batches that come and go unseen (the caller ran them alone) still count as activity: a
    // worker keeps watching while they keep coming, and sleeps once they stop.
    if (SpinFor([&] { return isNew() || stop_.load(std::memory_order_relaxed); },
                [&] { return epoch_.load(std::memory_order_relaxed); }))
        return !stop_.load();
    std::unique_lock lock(mutex_);
    sleepers_.value.fetch_add(1);
    wake_.wait(lock, [&] { return stop_.load() || isNew(); });
    sleepers_.value.fetch_sub(1);
    return !stop_.load();
}

void ThreadPool::RunTasks(int worker) {
    const int count = count_.load(std::memory_order_relaxed);
    for (;;) {
        const int i = nextIndex_.value.fetch_add(1, std::memory_order_relaxed);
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
        if (unfinished_.value.fetch_sub(1) == 1 && callerSleeping_.load()) {
            std::lock_guard lock(mutex_);
            finished_.notify_one();
        }
    }
}

void ThreadPool::RunTasksOnCaller() {
    const OwnerMark mark(this);
    RunTasks(0);
}

void ThreadPool::WakeWorkers(int wanted, bool pumped) {
    if (pumped) {
        { std::lock_guard lock(mutex_); }
        wakeFirst_.notify_one();
        --wanted;
    }
    const int sleeping = sleepers_.value.load();
    if (wanted <= 0 || sleeping == 0) return;
    // The workers still spinning take their share without being woken.
    const int spinning = Size() - 1 - sleeping;
    const int wake = std::min(wanted - spinning, sleeping);
    if (wake <= 0) return;
    {
        // A worker between its last look at the epoch and its wait holds the mutex: taking it
        // here makes sure the notification cannot fall into that gap.
        std::lock_guard lock(mutex_);
    }
    if (wake == sleeping) {
        wake_.notify_all();
    } else {
        for (int k = 0; k < wake; ++k) wake_.notify_one();
    }
}

template <typename Done>
void ThreadPool::AwaitOnCaller(const Done& done) {
    if (SpinFor(done, [] { return 0; })) return;
    std::unique_lock lock(mutex_);
    callerSleeping_.store(true);
    finished_.wait(lock, done);
    callerSleeping_.store(false);
}

void ThreadPool::CloseBatch() {
    epoch_.fetch_add(1);
    AwaitOnCaller([&] { return active_.value.load() == 0; });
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
    task_ = &task;
    onFailure_ = &onFailure;
    count_.store(count, std::memory_order_relaxed);
    nextIndex_.value.store(0, std::memory_order_relaxed);
    unfinished_.value.store(count, std::memory_order_relaxed);
    firstError_ = nullptr;
    running_ = true;

    const auto reset = [&] {
        running_ = false;
        task_ = nullptr;
        onFailure_ = nullptr;
    };
    if (threads_.empty()) {
        RunTasksOnCaller();
    } else if (!whileWaiting) {
        const std::uint64_t open = epoch_.load(std::memory_order_relaxed) + 1;
        epoch_.store(open);
        WakeWorkers(count - 1, /*pumped=*/false);
        RunTasksOnCaller();
        CloseBatch();
    } else {
        const std::uint64_t open = epoch_.load(std::memory_order_relaxed) + 1;
        epoch_.store(open);
        pumpedEpoch_.store(open);
        WakeWorkers(count, /*pumped=*/true);
        const auto done = [&] { return unfinished_.value.load() == 0; };
        std::unique_lock lock(mutex_);
        callerSleeping_.store(true);
        while (!finished_.wait_for(lock, period, done)) {
            callerSleeping_.store(false);
            lock.unlock();
            try {
                whileWaiting();
            } catch (...) {
                // The workers still use this batch's task: wait for them before leaving.
                AwaitOnCaller(done);
                CloseBatch();
                reset();
                firstError_ = nullptr;
                throw;
            }
            lock.lock();
            callerSleeping_.store(true);
        }
        callerSleeping_.store(false);
        lock.unlock();
        CloseBatch();
    }
    reset();
    // Every worker has left the batch (CloseBatch), so no one writes firstError_ any more.
    if (std::exception_ptr error = std::exchange(firstError_, nullptr))
        std::rethrow_exception(error);
}

void ForEachRange(ThreadPool* pool, int64_t work, int32_t first, int32_t last,
                  const std::function<void(int32_t lo, int32_t hi)>& body) {
    if (last < first) return;
    const int64_t count = int64_t{last} - first + 1;
    const int parts = pool && work >= kWorthAPoolBatch
                          ? static_cast<int>(std::min<int64_t>(pool->WorkerSlots(), count))
                          : 1;
    if (parts <= 1) {
        body(first, last);
        return;
    }
    pool->RunBatch(parts, [&](int part, int) {
        body(static_cast<int32_t>(first + count * part / parts),
             static_cast<int32_t>(first + count * (part + 1) / parts - 1));
    });
}

}  // namespace velmora
