#include "engine/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora {
namespace {

TEST(ThreadPool, ThreadCountIsClamped) {
    const std::pair<int, int> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {7, 7}, {256, 256}, {1000, 256}};
    for (auto [requested, size] : cases) {
        EXPECT_EQ(ThreadPool::ClampThreadCount(requested), size) << requested;
        if (requested == size) continue;
        ThreadPool pool(requested);
        EXPECT_EQ(pool.Size(), size) << requested;
    }
}

TEST(ThreadPool, EveryIndexRunsOnceOnAValidWorker) {
    ThreadPool pool;
    for (int threads : {1, 2, 3, 8}) {
        pool.Resize(threads);
        for (int count : {0, 1, 5, 100}) {
            std::vector<int> runs(count, 0), worker(count, -1);
            std::atomic<int> running{0}, peak{0};
            pool.RunBatch(count, [&](int i, int w) {
                const int now = ++running;
                for (int p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
                }
                ++runs[i];
                worker[i] = w;
                --running;
            });
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(runs[i], 1) << threads << " threads, task " << i;
                EXPECT_GE(worker[i], 0);
                EXPECT_LT(worker[i], pool.WorkerSlots());
            }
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
            if (i % 3 == 1) throw std::runtime_error("task failed");
            result[i] = i;
        },
        [&](int i) { result[i] = -1; });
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
    pool.RunBatch(6, [&](int i, int) { enabled[i] = fegetexcept(); });
    EXPECT_EQ(enabled, std::vector<int>(6, 0));
}

TEST(ThreadPool, ResizeBetweenBatches) {
    ThreadPool pool(2);
    for (int threads : {5, 1, 5, 3}) {
        pool.Resize(threads);
        EXPECT_EQ(pool.Size(), threads);
        std::set<int> seen;
        std::vector<int> worker(30);
        pool.RunBatch(30, [&](int i, int w) { worker[i] = w; });
        seen.insert(worker.begin(), worker.end());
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

}  // namespace
}  // namespace velmora
