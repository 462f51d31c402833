/*
 * Tests the thread pool by running batches of indexed tasks and recording which index ran, on
 * which worker and thread, and how often. The tests cover thread counts clamped to 1..256, exactly
 * one run per index, failures (a handler per index, or the error rethrown after the batch), and
 * refusal of nested batches and resizing from inside a task. They also cover the pumped form of
 * RunBatch, where the waiting caller only runs a call-back every period while other threads run
 * the tasks. The last test checks how ForEachRange splits an inclusive index range into contiguous
 * pieces.
 */
#include "engine/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {
namespace {

TEST(ThreadPool, ThreadCountIsClamped) {
    // Each pair is a requested count and the expected size: anything below 1 becomes 1 and
    // anything above 256 becomes 256, so 1000 gives 256 while 7 stays 7.
    const std::pair<int, int> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {7, 7}, {256, 256}, {1000, 256}};
    for (auto [requested, size] : cases) {
        EXPECT_EQ(ThreadPool::ClampThreadCount(requested), size) << requested;
        // A pool is built only for the counts that get clamped, to show that the constructor
        // applies the same clamp as ClampThreadCount.
        if (requested == size) continue;
        ThreadPool pool(requested);
        EXPECT_EQ(pool.Size(), size) << requested;
    }
}

TEST(ThreadPool, EveryIndexRunsOnceOnAValidWorker) {
    // One default-built pool is resized and reused across every thread count.
    ThreadPool pool;
    for (int threads : {1, 2, 3, 8}) {
        pool.Resize(threads);
        for (int count : {0, 1, 5, 100}) {
            // A count of 0 checks that an empty batch calls nothing; -1 in worker marks an index
            // that never ran.
            std::vector<int> runs(count, 0), worker(count, -1);
            std::atomic<int> running{0}, peak{0};
            pool.RunBatch(count, [&](int i, int w) {
                const int now = ++running;
                // Raises peak to at least now; on failure compare_exchange_weak reloads p, and the
                // loop ends once peak is already at least now.
                for (int p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
                }
                // Plain writes are race-free only because each index has its own element and
                // should run once.
                ++runs[i];
                worker[i] = w;
                --running;
            });
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(runs[i], 1) << threads << " threads, task " << i;
                EXPECT_GE(worker[i], 0);
                // The upper bound is WorkerSlots(), not the thread count.
                EXPECT_LT(worker[i], pool.WorkerSlots());
            }
            // No more tasks than the pool's threads ever run at the same moment, counting the
            // caller.
            EXPECT_LE(peak.load(), threads);
        }
    }
}

TEST(ThreadPool, FailureHandlerReplacesTheResultOfAThrowingTask) {
    ThreadPool pool(3);
    std::vector<int> result(20, 0);
    pool.RunBatch(
        20,
        [&](int i, int) {
            // Indices 1, 4, 7, …, 19 throw: 7 of the 20 tasks.
            if (i % 3 == 1) throw std::runtime_error("task failed");
            result[i] = i;
        },
        [&](int i) { result[i] = -1; });
    // For example, i = 4 expects -1 and i = 5 expects 5.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(result[i], i % 3 == 1 ? -1 : i) << i;
}

TEST(ThreadPool, WithoutHandlerTheErrorIsRethrownAfterTheBatch) {
    ThreadPool pool(4);
    std::atomic<int> done{0};
    EXPECT_THROW(pool.RunBatch(50,
                               [&](int i, int) {
                                   if (i == 7) throw std::out_of_range("seven");
                                   ++done;
                               }),
                 std::out_of_range);
    // 49 is 50 minus the one that threw, so the other tasks all finished before the exception left
    // RunBatch.
    EXPECT_EQ(done.load(), 49);
    // The pool is still usable.
    done = 0;
    pool.RunBatch(10, [&](int, int) { ++done; });
    EXPECT_EQ(done.load(), 10);
}

TEST(ThreadPool, ABatchStartedFromATaskCountsAsAFailure) {
    ThreadPool pool(2);
    std::vector<int> failed(4, 0);
    pool.RunBatch(
        4, [&](int, int) { pool.RunBatch(1, [](int, int) {}); }, [&](int i) { failed[i] = 1; });
    EXPECT_EQ(failed, std::vector<int>(4, 1));
}

TEST(ThreadPool, WorkersKeepFloatingPointExceptionsMasked) {
    ThreadPool pool(3);
    std::vector<int> enabled(6, -1);
    // fegetexcept is a glibc extension that returns the set of enabled floating-point traps; 0
    // means every exception is masked on the thread that ran the task.
    pool.RunBatch(6, [&](int i, int) { enabled[i] = fegetexcept(); });
    EXPECT_EQ(enabled, std::vector<int>(6, 0));
}

TEST(ThreadPool, ResizeBetweenBatches) {
    ThreadPool pool(2);
    // The sizes grow, drop to 1, grow again and shrink, so workers are both added and removed
    // between batches.
    for (int threads : {5, 1, 5, 3}) {
        pool.Resize(threads);
        EXPECT_EQ(pool.Size(), threads);
        std::set<int> seen;
        std::vector<int> worker(30);
        pool.RunBatch(30, [&](int i, int w) { worker[i] = w; });
        seen.insert(worker.begin(), worker.end());
        // At most threads distinct worker indices are used, and the largest one stays below
        // threads.
        EXPECT_LE(static_cast<int>(seen.size()), threads);
        EXPECT_LT(*seen.rbegin(), threads);
    }
}

TEST(ThreadPool, TheWaitingThreadIsCalledBackUntilTheBatchEnds) {
    for (int threads : {1, 3}) {
        ThreadPool pool(threads);
        std::atomic<int> calls{0};
        std::atomic<int> done{0};
        bool nestedRefused = false;
        // Every task waits for the first call-back: the batch cannot end without one.
        pool.RunBatch(
            6,
            [&](int, int) {
                while (calls == 0) std::this_thread::yield();
                ++done;
            },
            {},
            [&] {
                // Only the first call-back, where calls was 0, tries a nested batch; the test
                // expects it to be refused with std::logic_error.
                if (calls++ == 0) {
                    try {
                        pool.RunBatch(1, [](int, int) {});
                    } catch (const std::logic_error&) {
                        nestedRefused = true;
                    }
                }
            },
            std::chrono::milliseconds(1));
        EXPECT_GE(calls.load(), 1) << threads;
        // All 6 tasks finish, because the first call-back releases them.
        EXPECT_EQ(done.load(), 6) << threads;
        EXPECT_TRUE(nestedRefused) << threads;
        // The pool is usable afterwards.
        std::atomic<int> again{0};
        pool.RunBatch(4, [&](int, int) { ++again; });
        EXPECT_EQ(again.load(), 4);
    }
}

TEST(ThreadPool, AThrowingCallBackWaitsForTheWorkersThenPropagates) {
    ThreadPool pool(2);
    std::atomic<bool> release{false};
    std::atomic<int> done{0};
    EXPECT_THROW(pool.RunBatch(
                     4,
                     [&](int, int) {
                         while (!release) std::this_thread::yield();
                         ++done;
                     },
                     {},
                     [&] {
                         // The release must come before the throw: otherwise the tasks spin
                         // forever and RunBatch could never wait for them.
                         release = true;
                         throw std::runtime_error("window");
                     },
                     std::chrono::milliseconds(1)),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 4);  // no task was still running when the error left the batch
    std::atomic<int> again{0};
    pool.RunBatch(3, [&](int, int) { ++again; });
    EXPECT_EQ(again.load(), 3);
}

TEST(ThreadPool, TheCallingThreadIsWorkerZero) {
    const auto caller = std::this_thread::get_id();
    for (int threads : {1, 2, 4}) {
        ThreadPool pool(threads);
        for (int batch = 0; batch < 200; ++batch) {
            // count cycles through 1..7: batch 6 runs 7 tasks and batch 7 runs 1 again.
            const int count = 1 + batch % 7;
            std::vector<std::thread::id> ran(count);
            std::vector<int> worker(count, -1);
            pool.RunBatch(count, [&](int i, int w) {
                ran[i] = std::this_thread::get_id();
                worker[i] = w;
            });
            for (int i = 0; i < count; ++i) {
                // Worker 0 is the caller; every other worker is a thread of its own.
                EXPECT_EQ(worker[i] == 0, ran[i] == caller) << threads << " threads, task " << i;
                // A one-thread pool wakes no thread: everything runs on the caller.
                if (threads == 1) {
                    // With a single thread the tasks never leave the caller.
                    EXPECT_EQ(ran[i], caller);
                }
            }
        }
    }
}

// In the pumped form the caller only runs the call-back, so no task runs on it. With one thread,
// worker 0 is then a thread other than the caller.
TEST(ThreadPool, WhilePumpingTheCallingThreadRunsNoTask) {
    const auto caller = std::this_thread::get_id();
    for (int threads : {1, 3}) {
        ThreadPool pool(threads);
        std::vector<std::thread::id> ran(12);
        std::vector<int> worker(12, -1);
        std::atomic<int> running{0}, peak{0};
        pool.RunBatch(
            12,
            [&](int i, int w) {
                const int now = ++running;
                for (int p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
                }
                ran[i] = std::this_thread::get_id();
                worker[i] = w;
                --running;
            },
            {}, [] {}, std::chrono::milliseconds(1));
        std::set<int> workers(worker.begin(), worker.end());
        for (int i = 0; i < 12; ++i) EXPECT_NE(ran[i], caller) << threads << " threads, task " << i;
        EXPECT_GE(*workers.begin(), 0);
        EXPECT_LT(*workers.rbegin(), threads);
        EXPECT_LE(peak.load(), threads);
    }
}

TEST(ThreadPool, FailuresOnTheCallingThreadFollowTheSameRules) {
    // One thread: every task runs on the caller.
    for (int threads : {1, 4}) {
        ThreadPool pool(threads);
        std::vector<int> result(30, 0);
        pool.RunBatch(
            30,
            [&](int i, int) {
                // Indices 0, 4, …, 28 throw: 8 of 30, on the caller alone when threads is 1.
                if (i % 4 == 0) throw std::runtime_error("task failed");
                result[i] = i;
            },
            [&](int i) { result[i] = -1; });
        for (int i = 0; i < 30; ++i) EXPECT_EQ(result[i], i % 4 == 0 ? -1 : i) << i;

        std::atomic<int> done{0};
        EXPECT_THROW(pool.RunBatch(30,
                                   [&](int i, int) {
                                       // Indices 3, 13 and 23 throw, so 27 tasks finish and one
                                       // std::invalid_argument leaves the batch.
                                       if (i % 10 == 3) throw std::invalid_argument("three");
                                       ++done;
                                   }),
                     std::invalid_argument);
        EXPECT_EQ(done.load(), 27) << threads;

        // A handler that throws in turn: its error goes up after the batch.
        done = 0;
        EXPECT_THROW(pool.RunBatch(
                         10,
                         [&](int i, int) {
                             if (i == 5) throw std::runtime_error("task");
                             ++done;
                         },
                         [](int) { throw std::length_error("handler"); }),
                     std::length_error);
        EXPECT_EQ(done.load(), 9) << threads;
    }
}

// With one thread every task runs on the caller; a plain batch, a Resize and a pumped batch
// started from such a task are each expected to fail into the handler.
TEST(ThreadPool, TasksOnTheCallingThreadCannotStartOrResizeTheirPool) {
    ThreadPool pool(1);
    std::vector<int> failed(3, 0);
    pool.RunBatch(
        3,
        [&](int i, int) {
            if (i == 0) pool.RunBatch(1, [](int, int) {});
            if (i == 1) pool.Resize(3);
            if (i == 2)
                pool.RunBatch(
                    1, [](int, int) {}, {}, [] {}, std::chrono::milliseconds(1));
        },
        [&](int i) { failed[i] = 1; });
    EXPECT_EQ(failed, std::vector<int>(3, 1));
    // Size 1 shows that the refused Resize(3) had no effect.
    EXPECT_EQ(pool.Size(), 1);
}

TEST(ThreadPool, ATaskMayRunABatchOnAnotherPool) {
    // outer has one thread, so its tasks run on the caller, which then waits on inner's batch.
    ThreadPool outer(1), inner(3);
    std::vector<int> sums(4, 0);
    bool refusedAfter = false;
    outer.RunBatch(4, [&](int i, int) {
        std::vector<int> parts(5, 0);
        // parts[k] = 10i + k, so the sum over k = 0..4 is 50i + 10; for i = 2 that is
        // 20+21+22+23+24 = 110.
        inner.RunBatch(5, [&](int k, int) { parts[k] = i * 10 + k; });
        for (int p : parts) sums[i] += p;
        // Back in the outer task, the outer pool still refuses a nested batch.
        if (i == 3) {
            try {
                outer.RunBatch(1, [](int, int) {});
            } catch (const std::logic_error&) {
                refusedAfter = true;
            }
        }
    });
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sums[i], 50 * i + 10) << i;
    EXPECT_TRUE(refusedAfter);
}

TEST(ThreadPool, ManyTinyBatchesEachRunEveryIndexOnce) {
    // Batches back to back (the workers find them while still watching), after pauses (the
    // workers have gone to sleep and must be woken), and with pumping in between.
    for (int threads : {1, 2, 4, 8}) {
        ThreadPool pool(threads);
        std::vector<int> value;
        long long expected = 0, total = 0;
        for (int batch = 0; batch < 3000; ++batch) {
            // count steps by 7 modulo 11, covering 1..11 batch sizes.
            const int count = 1 + (batch * 7) % 11;
            value.assign(count, 0);
            // += rather than = makes a second run of an index show up as twice the value.
            const auto task = [&](int i, int) { value[i] += batch + i; };
            // A 2 ms pause every 500 batches gives the workers time to go to sleep before the next
            // batch.
            if (batch % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Every 97th batch, starting with batch 0, uses the pumped form.
            if (batch % 97 == 0)
                pool.RunBatch(
                    count, task, {}, [] {}, std::chrono::milliseconds(1));
            else
                pool.RunBatch(count, task);
            // Written by plain stores on whichever thread: visible once the batch has returned.
            for (int i = 0; i < count; ++i) {
                // ASSERT stops at the first wrong value instead of reporting thousands.
                ASSERT_EQ(value[i], batch + i) << threads << " threads, batch " << batch;
                total += value[i];
                expected += batch + i;
            }
        }
        EXPECT_EQ(total, expected);
    }
}

TEST(ForEachRange, CoversEveryIndexOnceAndStaysOnTheCallerWhenSmall) {
    struct Case {
        int threads;
        int32_t first, last;
        int64_t work;
        size_t ranges;  // how many calls of the body
    };
    // The cases: work one below kWorthAPoolBatch gives a single call; 3 indices on 8 threads give
    // 3 ranges; threads 1 gives 1 range; first 5, last 4 is empty and gives none.
    const Case cases[] = {
        {4, 1, 1000, kWorthAPoolBatch, 4}, {4, 1, 1000, kWorthAPoolBatch - 1, 1},
        {8, 0, 2, kWorthAPoolBatch, 3},    {3, 2, 31, kWorthAPoolBatch, 3},
        {1, 1, 100, kWorthAPoolBatch, 1},  {4, 5, 4, kWorthAPoolBatch, 0},
    };
    for (const Case& c : cases) {
        ThreadPool pool(c.threads);
        std::mutex mutex;
        std::vector<std::pair<int32_t, int32_t>> seen;
        ForEachRange(&pool, c.work, c.first, c.last, [&](int32_t lo, int32_t hi) {
            // The body may run on several threads at once, so seen is guarded.
            const std::lock_guard lock(mutex);
            seen.emplace_back(lo, hi);
        });
        ASSERT_EQ(seen.size(), c.ranges) << c.threads << " " << c.first << ".." << c.last;
        // After sorting by lo, each range must start at the previous hi + 1 and the last must end
        // at c.last.
        std::sort(seen.begin(), seen.end());
        int32_t next = c.first;
        for (const auto& [lo, hi] : seen) {
            EXPECT_EQ(lo, next);
            EXPECT_LE(lo, hi);
            next = hi + 1;
        }
        if (c.ranges > 0) EXPECT_EQ(next, c.last + 1);
    }
    int calls = 0;
    // With no pool, even four times the threshold runs as a single call over the whole range
    // 1..10.
    ForEachRange(nullptr, kWorthAPoolBatch * 4, 1, 10, [&](int32_t lo, int32_t hi) {
        ++calls;
        EXPECT_EQ(lo, 1);
        EXPECT_EQ(hi, 10);
    });
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace velmora
