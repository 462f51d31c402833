/*
 * A per-run cache of base-function columns, worked in batches. BeginBatch resets the requests and
 * the scratch places. Request merges repeats by (col, code) and points each request at a kept
 * column, at a place in a block or, beyond the budget, at a scratch place. Evaluate and
 * EvaluateAll fill the pending requests, each worker with its own evaluator. EndBatch then stores
 * the columns that evaluated without failure and drops data columns that went unused for a whole
 * batch. Get wraps all of this as a batch of one.
 */
#include "search/code_column_store.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <span>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "search/code_columns.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

// Blocks aim at 32 MiB. A block of 2 MiB or more is rounded up to whole huge pages and aligned to
// them.
constexpr std::size_t kBlockBytes = std::size_t{32} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

void FreeBlock(Real* p) { std::free(p); }

}  // namespace

// The col field lets Evaluate skip SetColumn when a worker's consecutive requests share a data
// column.
struct CodeColumnStore::Worker {
    explicit Worker(const Session& s) : eval(s) {}
    CodeColumnEvaluator eval;
    int32_t col = -1;  // the column eval holds the logarithms of
};

struct CodeColumnStore::DataColumnEntry {
    ColumnTables tables;  // xs empty: a column the table does not have
    // DataColumn sets this flag and EndBatch clears it; an entry still clear at the next EndBatch
    // is erased.
    bool used = true;     // requested in the current batch
};

CodeColumnStore::CodeColumnStore(const Session& s, std::size_t budget)
    : s_(s), budget_(budget), n_(std::max(s.Data.ObsCount, 0)) {}

CodeColumnStore::~CodeColumnStore() = default;

CodeColumnStore::DataColumnEntry& CodeColumnStore::DataColumn(int32_t col) {
    auto it = dataColumns_.find(col);
    if (it == dataColumns_.end()) {
        // A column the table does not have stays empty: its codes read NaN.
        auto e = std::make_unique<DataColumnEntry>();
        const Matrix& t = s_.Data.DataTable;
        // Table rows 1..n are copied into xs[0..n − 1]. This needs an index n in the table, since
        // row 0 is not read.
        if (col >= 0 && U(col) < t.cols() && t.rows() > U(n_)) {
            e->tables.xs.resize(U(n_));
            for (int32_t r = 1; r <= n_; ++r) e->tables.xs[U(r - 1)] = t(U(r), U(col));
        }
        it = dataColumns_.emplace(col, std::move(e)).first;
    }
    it->second->used = true;
    return *it->second;
}

std::size_t CodeColumnStore::Bytes() const {
    // Blocks are counted whole through reservedBytes_, not by what they hold. Each scratch place
    // holds n + 1 reals.
    std::size_t bytes = reservedBytes_ + scratch_.size() * (U(n_) + 1) * sizeof(Real);
    for (const auto& [col, e] : dataColumns_) bytes += e->tables.Bytes();
    for (const auto& w : workers_) bytes += w->eval.OwnBytes();
    return bytes;
}

Real* CodeColumnStore::AllocateKept() {
    // Freed places are reused first. They all have one column's size, because n_ is fixed for the
    // store.
    if (!freeKept_.empty()) {
        Real* p = freeKept_.back();
        freeKept_.pop_back();
        return p;
    }
    const std::size_t need = U(n_) + 1;
    if (blocks_.empty() || blockUsed_ + need > blockSize_) {
        // A block holds whole columns, and the budget counts the block as allocated: the tail
        // of its last huge page is resident as soon as a column reaches into it.
        const std::size_t column = need * sizeof(Real);
        const std::size_t room = budget_ - reservedBytes_;
        auto blockBytes = [](std::size_t bytes) {
            return bytes < kHugePage ? bytes : (bytes + kHugePage - 1) / kHugePage * kHugePage;
        };
        // As many columns as 32 MiB holds (at least 1), capped by the budget's room, then lowered
        // until the rounded size fits. With 8-byte reals and n = 999, a column is 8000 bytes. That
        // gives 4194 columns, or 33,552,000 bytes, rounded up to 16 huge pages.
        std::size_t columns =
            std::min(room / column, std::max<std::size_t>(1, kBlockBytes / column));
        while (columns > 0 && blockBytes(columns * column) > room) --columns;
        // Null makes Request fall back to a scratch place that is not kept.
        if (columns == 0) return nullptr;
        const std::size_t bytes = blockBytes(columns * column);
        const bool huge = bytes >= kHugePage;
        // Whole columns of whole reals: a multiple of any alignment a real needs.
        void* p = std::aligned_alloc(huge ? kHugePage : alignof(Real), bytes);
        if (!p) return nullptr;
#ifdef __linux__
        // Only a hint; its result is not checked.
        if (huge) madvise(p, bytes, MADV_HUGEPAGE);
#endif
        blocks_.emplace_back(static_cast<Real*>(p), FreeBlock);
        reservedBytes_ += bytes;
        // Counted in reals. The rounding slack beyond the last whole column stays unused.
        blockSize_ = columns * need;
        blockUsed_ = 0;
    }
    Real* out = blocks_.back().get() + blockUsed_;
    blockUsed_ += need;
    keptBytes_ += need * sizeof(Real);
    return out;
}

Real* CodeColumnStore::Scratch() {
    // New places are made only when this batch has handed out every existing one. Earlier batches'
    // scratch contents are overwritten.
    if (scratchUsed_ == scratch_.size()) scratch_.emplace_back(new Real[U(n_) + 1]);
    return scratch_[scratchUsed_++].get();
}

void CodeColumnStore::BeginBatch(int workers) {
    requests_.clear();
    batchIndex_.clear();
    scratchUsed_ = 0;
    // Workers are only ever added, never removed, and there is at least one.
    while (static_cast<int>(workers_.size()) < std::max(workers, 1))
        workers_.push_back(std::make_unique<Worker>(s_));
}

int32_t CodeColumnStore::Request(int32_t col, int32_t code) {
    const uint64_t key = Key(col, code);
    // A repeat request within the batch returns the first one's index.
    if (const auto it = batchIndex_.find(key); it != batchIndex_.end()) return it->second;
    Entry e;
    e.col = col;
    e.code = code;
    if (const auto it = kept_.find(key); it != kept_.end()) {
        // A kept column is not pending, so Evaluate never writes through this pointer.
        e.values = const_cast<Real*>(it->second);
    } else {
        DataColumn(col);
        e.pending = true;
        e.values = AllocateKept();
        // An entry is kept only when it got a place in a block.
        e.keep = e.values != nullptr;
        if (!e.keep) e.values = Scratch();
        // User formulas are compiled here, on the calling thread; the workers only evaluate.
        for (auto& w : workers_) w->eval.Prepare(code);
    }
    const auto index = static_cast<int32_t>(requests_.size());
    requests_.push_back(e);
    batchIndex_.emplace(key, index);
    return index;
}

void CodeColumnStore::Evaluate(int32_t i, int worker) {
    Entry& e = requests_[U(i)];
    if (!e.pending) return;
    Worker& w = *workers_[static_cast<std::size_t>(worker)];
    // The place starts at values + 1, so slot 0 stays unused.
    const std::span<Real> out(e.values + 1, U(n_));
    try {
        const RealVec& x = dataColumns_.at(e.col)->tables.xs;
        if (x.empty()) {
            std::fill(out.begin(), out.end(), std::numeric_limits<Real>::quiet_NaN());
        } else {
            if (w.col != e.col) {
                w.eval.SetColumn(dataColumns_.at(e.col)->tables);
                w.col = e.col;
            }
            w.eval.Values(e.code, out);
        }
    } catch (...) {
        std::fill(out.begin(), out.end(), std::numeric_limits<Real>::quiet_NaN());
        e.failed = true;
        w.col = -1;  // whatever the evaluator had begun is not trusted
    }
    // Cleared even on failure, so EndBatch can give a failed place back.
    e.pending = false;
}

bool CodeColumnStore::EvaluateAll(ThreadPool& pool, const VifInterrupt& interrupt) {
    std::vector<int32_t> pending;
    for (int32_t i = 0; i < Requests(); ++i)
        if (requests_[U(i)].pending) pending.push_back(i);
    const auto stopped = [&] { return interrupt.abort && interrupt.abort->load(); };
    if (pending.empty()) return true;
    // The serial path checks for an abort before each evaluation and pumps after it.
    if (pending.size() == 1 || pool.Size() <= 1) {
        for (const int32_t i : pending) {
            if (stopped()) return false;
            Evaluate(i, 0);
            if (interrupt.pump) interrupt.pump();
        }
        return true;
    }
    // The pool can use more worker slots than BeginBatch made. New evaluators prepare every code
    // of the batch, as Request did for the existing ones.
    while (static_cast<int>(workers_.size()) < pool.WorkerSlots()) {
        workers_.push_back(std::make_unique<Worker>(s_));
        for (const Entry& e : requests_) workers_.back()->eval.Prepare(e.code);
    }
    std::atomic<bool> skipped{false};
    pool.RunBatch(
        static_cast<int>(pending.size()),
        [&](int index, int worker) {
            // A skipped index stays pending, which makes the result false.
            if (stopped())
                skipped.store(true);
            else
                Evaluate(pending[U(index)], worker);
        },
        {}, interrupt.pump, interrupt.period);
    return !skipped.load();
}

void CodeColumnStore::EndBatch() {
    for (Entry& e : requests_) {
        if (!e.keep) continue;
        // Failed places, and places left pending by an abort, go back for reuse. Entries in
        // scratch or already kept are skipped above.
        if (e.failed || e.pending)
            freeKept_.push_back(e.values);
        else
            kept_.emplace(Key(e.col, e.code), e.values);
        e.keep = false;
    }
    // The data columns this batch did not ask for are let go (the next batch most likely asks
    // for the same ones); a worker that was on one of them starts afresh.
    for (auto it = dataColumns_.begin(); it != dataColumns_.end();) {
        if (it->second->used) {
            it->second->used = false;
            ++it;
            continue;
        }
        for (auto& w : workers_)
            if (w->col == it->first) w->col = -1;
        it = dataColumns_.erase(it);
    }
}

const Real* CodeColumnStore::Get(int32_t col, int32_t code, bool& failed) {
    failed = false;
    // A kept column skips the batch. Otherwise a batch of one runs on worker 0, which replaces any
    // batch in progress and its requests.
    if (const auto it = kept_.find(Key(col, code)); it != kept_.end()) return it->second;
    BeginBatch(1);
    const int32_t i = Request(col, code);
    Evaluate(i, 0);
    EndBatch();
    failed = Failed(i);
    return Values(i);
}

const Real* CodeColumnStore::Find(int32_t col, int32_t code) const {
    const uint64_t key = Key(col, code);
    if (const auto it = kept_.find(key); it != kept_.end()) return it->second;
    // A last-batch entry is returned only once it has been evaluated.
    if (const auto it = batchIndex_.find(key); it != batchIndex_.end()) {
        const Entry& e = requests_[U(it->second)];
        if (!e.pending) return e.values;
    }
    return nullptr;
}

}  // namespace velmora
