#include "search/code_trials.h"

#include <algorithm>

#include "catalogue/design_columns.h"
#include "search/search_frame.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

// A trial forms about rows × terms products (and evaluates a column of rows values). A batch
// gives each worker trials of about this many products in all — some milliseconds, so that Esc
// is seen about as soon as with one trial after the other, and a failure or Esc wastes little —
// and at least one trial. The fewer the batches, the less the workers wait for the slowest trial
// of each.
constexpr int64_t kWorkPerWorker = 650'000;

}  // namespace

struct CodeTrials::Result {
    int32_t request = -1;
    bool failed = false;
    bool left = false;  // not begun: Esc came first
    const Real* factor = nullptr;  // the code's column
    const Real* term = nullptr;    // the term's column
    RealVec product;               // the term's column when it has several factors
    std::vector<const Real*> factors;
    TrialFit fit;
};

CodeTrials::CodeTrials(ThreadPool& pool, CodeColumnStore& store, IncrementalFit& fit)
    : pool_(pool), store_(store), fit_(fit) {}

CodeTrials::~CodeTrials() = default;

void CodeTrials::SetPosition(int32_t t, std::vector<const Real*> factors, int32_t k, int32_t col) {
    t_ = t;
    factors_ = std::move(factors);
    k_ = k;
    col_ = col;
}

int32_t CodeTrials::BatchSize(const Session& s, const ThreadPool& pool) {
    const int workers = pool.Size() > 1 ? pool.WorkerSlots() : 1;
    if (workers == 1) return 1;
    const int64_t work = std::max<int64_t>(int64_t{s.Data.ObsCount} * s.Model.CoefCount, 1);
    return workers * static_cast<int32_t>(std::clamp<int64_t>(kWorkPerWorker / work, 1, 1024));
}

std::size_t CodeTrials::StoreBudget(const Session& s, const ThreadPool& pool, int32_t P,
                                    std::size_t total) {
    const auto workers = static_cast<std::size_t>(pool.Size() > 1 ? pool.WorkerSlots() : 1);
    const auto batch = static_cast<std::size_t>(BatchSize(s, pool));
    const std::size_t column = (U(std::max(s.Data.ObsCount, 0)) + 1) * sizeof(Real);
    // Every worker's trial work space; for every trial of a batch its code's column beyond the
    // kept ones and the term's product; the store's data column and its three tables; the term's
    // factors and its column.
    const std::size_t others = IncrementalFit::StateBytes(s, P) +
                               workers * IncrementalFit::TrialWorkBytes(s, P) + batch * 2 * column +
                               4 * column + 3 * column;
    return total > others ? total - others : 0;
}

std::size_t CodeTrials::WorkBytes() const {
    std::size_t bytes = 0;
    for (const auto& r : results_) bytes += r->product.capacity() * sizeof(Real);
    for (const auto& w : work_)
        bytes +=
            (w->column.xHi.capacity() + w->column.xLo.capacity() + w->column.wxHi.capacity() +
             w->column.wxLo.capacity() + w->column.rawHi.capacity() + w->column.rawLo.capacity()) *
            sizeof(double);
    return bytes;
}

void CodeTrials::FitOne(const Session& s, int32_t index, int worker) {
    Result& r = *results_[U(index)];
    if (interrupt_.abort && interrupt_.abort->load()) {
        r.left = true;
        return;
    }
    try {
        store_.Evaluate(r.request, worker);
        if (store_.Failed(r.request)) {
            r.failed = true;
            return;
        }
        r.factor = store_.Values(r.request);
        const auto F = static_cast<int32_t>(factors_.size());
        if (F <= 1) {
            r.term = r.factor;  // 1.0·v is v itself
        } else {
            r.factors = factors_;
            r.factors[U(k_ - 1)] = r.factor;
            r.product.resize(U(s.Data.ObsCount) + 1);
            MultiplyFactors(r.factors.data(), F, s.Data.ObsCount, r.product.data());
            r.term = r.product.data();
        }
        fit_.FitTrial(s, t_, r.term, *work_[static_cast<std::size_t>(worker)], r.fit, sseLimit_);
    } catch (...) {
        r.failed = true;
    }
}

void CodeTrials::FitBatch(const Session& s, int32_t first, int32_t count) {
    const int workers = pool_.Size() > 1 && count > 1 ? pool_.WorkerSlots() : 1;
    while (results_.size() < U(count)) results_.push_back(std::make_unique<Result>());
    while (static_cast<int>(work_.size()) < workers) work_.push_back(std::make_unique<TrialWork>());
    fit_.BeginTrials(s, t_);
    if (interrupt_.pump) interrupt_.pump();
    // An acceptance only lowers BestSSE, so a trial whose SSE cannot beat it now cannot beat it
    // when its turn comes either: its SSE need not be formed.
    sseLimit_ = s.Run.BestSSE;
    store_.BeginBatch(workers);
    for (int32_t i = 0; i < count; ++i) {
        Result& r = *results_[U(i)];
        r.failed = false;
        r.left = false;
        r.request = store_.Request(col_, first + i);
    }
    if (workers == 1) {
        for (int32_t i = 0; i < count; ++i) {
            FitOne(s, i, 0);
            if (interrupt_.pump) interrupt_.pump();
        }
    } else {
        pool_.RunBatch(
            count, [&](int index, int worker) { FitOne(s, index, worker); }, {}, interrupt_.pump,
            interrupt_.period);
    }
    store_.EndBatch();
}

bool CodeTrials::Run(Session& s, int32_t lo, int32_t hi,
                     const std::function<bool(int32_t code, bool canPass)>& apply) {
    // The codes in batches of about equal size, none above BatchSize.
    const int64_t codes = int64_t{hi} - int64_t{lo} + 1;
    const int64_t most = BatchSize(s, pool_);
    const int64_t batches = (codes + most - 1) / most;
    const auto batch = static_cast<int32_t>(batches > 0 ? (codes + batches - 1) / batches : 1);
    for (int32_t first = lo; first <= hi;) {
        const auto count =
            static_cast<int32_t>(std::min<int64_t>(batch, int64_t{hi} - int64_t{first} + 1));
        try {
            FitBatch(s, first, count);
        } catch (...) {
            return false;  // as a failure of the batch's first trial
        }
        for (int32_t i = 0; i < count; ++i) {
            if (results_[U(i)]->left) return true;
            if (results_[U(i)]->failed) return false;
            current_ = i;
            // Decided on the search's BestSSE as it stands now, so whatever the batches were.
            const bool canPass = BeatsBestSSE(s, results_[U(i)]->fit.sseBound);
            if (canPass || first + i == lo) {
                try {
                    Take(s);
                } catch (...) {
                    return false;  // a failed trial too
                }
            }
            const bool more = apply(first + i, canPass);
            current_ = -1;
            if (!more) return true;
        }
        first += count;
    }
    return true;
}

void CodeTrials::Take(Session& s) {
    Result& r = *results_[U(current_)];
    fit_.CompleteTrial(s, t_, r.term, r.fit);
    fit_.TakeTrial(s, t_, r.term, r.fit);
}

const Real* CodeTrials::FactorValues() const { return results_[U(current_)]->factor; }

const Real* CodeTrials::TermValues() const { return results_[U(current_)]->term; }

}  // namespace velmora
