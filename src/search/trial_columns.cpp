/*
 * Values returns a code's column from the batch just evaluated, from the kept store, or by
 * evaluating a new batch of that code and the codes after it on the same column. Each slot takes
 * room from the block allocator while the budget lasts, else its own reused scratch buffer. Kept
 * slots join kept_ after the batch and last as long as the object. Each data column is copied once
 * and handed to a worker's evaluator only when that worker last held another column. A failure is
 * stored per slot and rethrown only when that code is asked for.
 */
#include "search/trial_columns.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

// Codes per worker in one batch: enough to keep every worker busy for a while, few enough that a
// factor's last batch wastes little when a failure or Esc ends its codes.
constexpr int32_t kCodesPerWorker = 4;
// Blocks are at least this size, rounded up to whole huge pages, which is also the alignment they
// are allocated with.
constexpr std::size_t kBlockBytes = std::size_t{8} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Blocks come from aligned_alloc, so they must be released with free, not delete[].
void FreeBlock(Real* p) { std::free(p); }

}  // namespace

// Worker i serves pool worker index i; worker 0 also serves one-code batches on the calling
// thread.
struct TrialColumns::Worker {
    explicit Worker(const Session& s) : eval(s) {}
    CodeColumnEvaluator eval;
    int32_t col = -1;  // the column eval holds the logarithms of
};

TrialColumns::TrialColumns(const Session& s, ThreadPool& pool, std::size_t budget)
    : s_(s), pool_(pool), budget_(budget), n_(s.Data.ObsCount) {}

TrialColumns::~TrialColumns() = default;

// Carves n_ + 1 reals (row 0 unused) from the last block, opening a new block when too little is
// left, whose remainder is then abandoned. Returns null once keptBytes_ plus this column would
// pass the budget, or when allocation fails. A new block is the larger of 8 MB and one column,
// capped at the budget left, then rounded up to 2 MB. With a 64 MB budget and 60 MB kept, it is
// min(4 MB, 8 MB) = 4 MB.
Real* TrialColumns::Allocate() {
    const std::size_t need = U(n_) + 1;
    if (keptBytes_ + need * sizeof(Real) > budget_) return nullptr;
    if (blocks_.empty() || blockUsed_ + need > blockSize_) {
        const std::size_t bytes =
            std::min(budget_ - keptBytes_, std::max(kBlockBytes, need * sizeof(Real)));
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = std::aligned_alloc(kHugePage, rounded);
        if (!p) return nullptr;
#ifdef __linux__
        // Only advice: if huge pages are refused, the block still works with normal pages.
        madvise(p, rounded, MADV_HUGEPAGE);
#endif
        blocks_.emplace_back(static_cast<Real*>(p), FreeBlock);
        blockSize_ = rounded / sizeof(Real);
        blockUsed_ = 0;
        if (blockSize_ < need) return nullptr;
    }
    Real* out = blocks_.back().get() + blockUsed_;
    blockUsed_ += need;
    keptBytes_ += need * sizeof(Real);
    return out;
}

// Copies the data column into rows 1..n_ the first time it is met. The slot gets store space if
// the budget allows, else its scratch buffer, made on first need and reused by later batches. The
// error is cleared so a failure from an earlier batch in this slot is not rethrown.
void TrialColumns::PrepareSlot(Slot& slot, int32_t col, int32_t code) {
    if (auto it = dataColumns_.find(col); it == dataColumns_.end()) {
        RealVec x(U(n_) + 1);
        for (int32_t r = 1; r <= n_; ++r) x[U(r)] = s_.Data.DataTable(U(r), U(col));
        dataColumns_.emplace(col, std::move(x));
    }
    slot.code = code;
    slot.error = nullptr;
    slot.values = Allocate();
    slot.keep = slot.values != nullptr;
    if (!slot.keep) {
        if (!slot.scratch) slot.scratch.reset(new Real[U(n_) + 1]);
        slot.values = slot.scratch.get();
    }
}

// Runs on a pool thread or on the caller. Any exception is caught into the slot rather than
// escaping the worker, for Deliver to rethrow. The spans skip index 0, so they cover rows 1..n_.
void TrialColumns::Evaluate(Worker& w, int32_t col, Slot& slot) {
    try {
        if (w.col != col) {
            const RealVec& x = dataColumns_.at(col);
            w.eval.SetColumn(std::span<const Real>(x.data() + 1, U(n_)));
            w.col = col;
        }
        w.eval.Values(slot.code, std::span<Real>(slot.values + 1, U(n_)));
    } catch (...) {
        slot.error = std::current_exception();
    }
}

const Real* TrialColumns::Deliver(Slot& slot) {
    if (slot.error) std::rethrow_exception(slot.error);
    return slot.values;
}

// Scratch slots are left out: their buffers are overwritten by the next batch.
void TrialColumns::KeepBatch(int32_t col) {
    for (int32_t i = 0; i < batchCount_; ++i) {
        Slot& slot = batch_[U(i)];
        if (slot.keep && !slot.error) kept_.emplace(Key(col, slot.code), slot.values);
    }
}

// With 8 worker slots, code 10 and last 50, count is min(32, 41) = 32, codes 10..41. If code 15 is
// kept already, count drops to 5. A last below code still gives count 1 through the max.
const Real* TrialColumns::Values(int32_t col, int32_t code, int32_t last) {
    if (workers_.empty()) workers_.push_back(std::make_unique<Worker>(s_));
    if (col == batchCol_ && code >= batchFirst_ && code < batchFirst_ + batchCount_) {
        Slot& slot = batch_[U(code - batchFirst_)];
        if (slot.code == code) return Deliver(slot);
    }
    if (auto it = kept_.find(Key(col, code)); it != kept_.end()) return it->second;

    // A pool of one thread gets one worker and one code per call.
    const int workers = pool_.Size() > 1 ? pool_.WorkerSlots() : 1;
    int32_t count = 1;
    if (workers > 1)
        count = static_cast<int32_t>(std::min<int64_t>(int64_t{workers} * kCodesPerWorker,
                                                       int64_t{std::max(last, code)} - code + 1));
    // Codes kept already end the batch early; they are served from the store.
    for (int32_t i = 1; i < count; ++i)
        if (kept_.count(Key(col, code + i))) {
            count = i;
            break;
        }
    // batch_ only grows, so slots and their scratch buffers carry over between calls.
    if (batch_.size() < U(count)) batch_.resize(U(count));
    for (int32_t i = 0; i < count; ++i) PrepareSlot(batch_[U(i)], col, code + i);
    batchCol_ = col;
    batchFirst_ = code;
    batchCount_ = count;

    if (count == 1) {
        // One thread: the code is evaluated on the calling thread.
        Evaluate(*workers_[0], col, batch_[0]);
        KeepBatch(col);
        return Deliver(batch_[0]);
    }
    // Workers are made when first needed, up to the slot count, and reused by later batches.
    while (static_cast<int>(workers_.size()) < workers)
        workers_.push_back(std::make_unique<Worker>(s_));
    // User formulas are compiled here, on the calling thread; the workers only evaluate them.
    for (auto& w : workers_)
        for (int32_t c = code; c < code + count; ++c) w->eval.Prepare(c);
    pool_.RunBatch(count, [&](int index, int worker) {
        Evaluate(*workers_[U(worker)], col, batch_[U(index)]);
    });
    KeepBatch(col);
    // The first slot is the requested code; the rest wait for the following calls until a call for
    // another column or another range replaces the batch.
    return Deliver(batch_[0]);
}

}  // namespace velmora
