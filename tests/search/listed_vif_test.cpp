// An Esc may come at any poll of a search, also between the acceptance of a model and its listing:
// whatever poll it comes at, a model that is listed carries its whole statistics, never a largest
// VIF of "Nan" in its description or in the model log.

#include <gtest/gtest.h>

#include <chrono>

#include "random_search_host.h"
#include "search/advanced_search.h"
#include "search/auto_expand.h"
#include "search/auto_reduce.h"
#include "search/iterated_search.h"
#include "search/random_search.h"
#include "search_test_host.h"

namespace velmora {
namespace {

using search_test::ExpectEscAtEveryPollListsWholeModels;
using search_test::MtcarsLike;
using search_test::RecordingHost;

// A search on a RecordingHost with `threads` workers, Esc at the escAt-th pump.
template <typename Search>
int RunWithEscAt(Session& s, int escAt, int threads, Search search) {
    s.Settings.ThreadCount = threads;
    ThreadPool pool(threads);
    RecordingHost host(s, pool);
    host.eventTick = std::chrono::seconds(1);
    host.abortAtPump = escAt;
    search(host);
    return host.pumps;
}

TEST(EscAtEveryPoll, RandomSearchListsWholeModels) {
    // With the VIF limit on, the acceptance computes the VIFs as well: an Esc there rejects the
    // candidate instead.
    for (const bool vifLimit : {false, true}) {
        const int listed = ExpectEscAtEveryPollListsWholeModels(
            [&](Session& s, ThreadPool& pool) {
                MtcarsLike(s, pool);
                s.Settings.OptVIFLimit = vifLimit;
                s.Settings.VIFLimit = 1000;
                s.Rng.seed(3);
            },
            [](Session& s, int escAt) {
                return RunWithEscAt(s, escAt, 2, [&](RecordingHost& host) {
                    host.maxIterations = 200;
                    RandomSearch(s, host, SearchSender::FindBtn2);
                });
            },
            150);
        EXPECT_GT(listed, 0) << vifLimit;
    }
}

TEST(EscAtEveryPoll, IteratedSearchListsWholeModels) {
    const int listed = ExpectEscAtEveryPollListsWholeModels(
        [](Session& s, ThreadPool& pool) {
            MtcarsLike(s, pool);
            s.Rng.seed(3);
        },
        [](Session& s, int escAt) {
            return RunWithEscAt(s, escAt, 2, [&](RecordingHost& host) {
                host.maxPasses = 1;
                RandomlyIteratedSearch(s, host, SearchSender::FindBtn);
            });
        },
        300);
    EXPECT_GT(listed, 0);
}

TEST(EscAtEveryPoll, AutoExpandAndAutoReduceListWholeModels) {
    const auto setUp = [](Session& s, ThreadPool& pool) { MtcarsLike(s, pool); };
    EXPECT_GT(ExpectEscAtEveryPollListsWholeModels(
                  setUp,
                  [](Session& s, int escAt) {
                      return RunWithEscAt(s, escAt, 2, [&](RecordingHost& host) {
                          AutoExpand(s, host, SearchSender::AddBtn);
                      });
                  },
                  200),
              0);
    EXPECT_GT(ExpectEscAtEveryPollListsWholeModels(
                  setUp,
                  [](Session& s, int escAt) {
                      return RunWithEscAt(s, escAt, 1, [&](RecordingHost& host) {
                          AutoReduce(s, host, SearchSender::RemoveBtn);
                      });
                  },
                  20),
              0);
}

TEST(EscAtEveryPoll, AdvancedSearchListsWholeModels) {
    const int listed = ExpectEscAtEveryPollListsWholeModels(
        [](Session& s, ThreadPool& pool) {
            MtcarsLike(s, pool);
            s.Settings.SecondPhaseAlgorithm = 1;
            s.Settings.FirstPhaseSeconds = 1000;
            s.Rng.seed(3);
        },
        [](Session& s, int escAt) {
            s.Settings.ThreadCount = 2;
            random_test::GridHost host(s, 2);
            host.FillModelListGrid();
            host.maxIterations = 60;
            host.maxPasses = 1;
            host.eventTick = std::chrono::seconds(1);
            host.onEvents = [&](int count) {
                if (count == escAt) host.PressEsc();
            };
            AdvancedSearch(s, host, SearchSender::FindBtn3);
            return host.events;
        },
        150);
    EXPECT_GT(listed, 0);
}

}  // namespace
}  // namespace velmora
