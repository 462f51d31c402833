#include "search/code_column_store.h"

#include <algorithm>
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

constexpr std::size_t kBlockBytes = std::size_t{8} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

void FreeBlock(Real* p) { std::free(p); }

}  // namespace

struct CodeColumnStore::Worker {
    explicit Worker(const Session& s) : eval(s) {}
    CodeColumnEvaluator eval;
    int32_t col = -1;  // the column eval holds the logarithms of
};

CodeColumnStore::CodeColumnStore(const Session& s, std::size_t budget)
    : s_(s), budget_(budget), n_(std::max(s.Data.ObsCount, 0)) {}

CodeColumnStore::~CodeColumnStore() = default;

const RealVec& CodeColumnStore::DataColumn(int32_t col) {
    auto it = dataColumns_.find(col);
    if (it == dataColumns_.end()) {
        // A column the table does not have stays empty: its codes read NaN.
        RealVec x;
        const Matrix& t = s_.Data.DataTable;
        if (col >= 0 && U(col) < t.cols() && t.rows() > U(n_)) {
            x.resize(U(n_) + 1);
            for (int32_t r = 1; r <= n_; ++r) x[U(r)] = t(U(r), U(col));
        }
        it = dataColumns_.emplace(col, std::move(x)).first;
    }
    return it->second;
}

Real* CodeColumnStore::AllocateKept() {
    if (!freeKept_.empty()) {
        Real* p = freeKept_.back();
        freeKept_.pop_back();
        return p;
    }
    const std::size_t need = U(n_) + 1;
    if (keptBytes_ + need * sizeof(Real) > budget_) return nullptr;
    if (blocks_.empty() || blockUsed_ + need > blockSize_) {
        const std::size_t bytes =
            std::min(budget_ - keptBytes_, std::max(kBlockBytes, need * sizeof(Real)));
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = std::aligned_alloc(kHugePage, rounded);
        if (!p) return nullptr;
#ifdef __linux__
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

Real* CodeColumnStore::Scratch() {
    if (scratchUsed_ == scratch_.size()) scratch_.emplace_back(new Real[U(n_) + 1]);
    return scratch_[scratchUsed_++].get();
}

void CodeColumnStore::BeginBatch(int workers) {
    requests_.clear();
    batchIndex_.clear();
    scratchUsed_ = 0;
    while (static_cast<int>(workers_.size()) < std::max(workers, 1))
        workers_.push_back(std::make_unique<Worker>(s_));
}

int32_t CodeColumnStore::Request(int32_t col, int32_t code) {
    const uint64_t key = Key(col, code);
    if (const auto it = batchIndex_.find(key); it != batchIndex_.end()) return it->second;
    Entry e;
    e.col = col;
    e.code = code;
    if (const auto it = kept_.find(key); it != kept_.end()) {
        e.values = const_cast<Real*>(it->second);
    } else {
        DataColumn(col);
        e.pending = true;
        e.values = AllocateKept();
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
    const std::span<Real> out(e.values + 1, U(n_));
    try {
        const RealVec& x = dataColumns_.at(e.col);
        if (x.empty()) {
            std::fill(out.begin(), out.end(), std::numeric_limits<Real>::quiet_NaN());
        } else {
            if (w.col != e.col) {
                w.eval.SetColumn(std::span<const Real>(x.data() + 1, U(n_)));
                w.col = e.col;
            }
            w.eval.Values(e.code, out);
        }
    } catch (...) {
        std::fill(out.begin(), out.end(), std::numeric_limits<Real>::quiet_NaN());
        e.failed = true;
        w.col = -1;  // whatever the evaluator had begun is not trusted
    }
    e.pending = false;
}

void CodeColumnStore::EvaluateAll(ThreadPool& pool) {
    std::vector<int32_t> pending;
    for (int32_t i = 0; i < Requests(); ++i)
        if (requests_[U(i)].pending) pending.push_back(i);
    if (pending.empty()) return;
    if (pending.size() == 1 || pool.Size() <= 1) {
        for (const int32_t i : pending) Evaluate(i, 0);
        return;
    }
    while (static_cast<int>(workers_.size()) < pool.WorkerSlots()) {
        workers_.push_back(std::make_unique<Worker>(s_));
        for (const Entry& e : requests_) workers_.back()->eval.Prepare(e.code);
    }
    pool.RunBatch(static_cast<int>(pending.size()),
                  [&](int index, int worker) { Evaluate(pending[U(index)], worker); });
}

void CodeColumnStore::EndBatch() {
    for (Entry& e : requests_) {
        if (!e.keep) continue;
        if (e.failed)
            freeKept_.push_back(e.values);
        else
            kept_.emplace(Key(e.col, e.code), e.values);
        e.keep = false;
    }
}

const Real* CodeColumnStore::Get(int32_t col, int32_t code, bool& failed) {
    failed = false;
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
    if (const auto it = batchIndex_.find(key); it != batchIndex_.end()) {
        const Entry& e = requests_[U(it->second)];
        if (!e.pending) return e.values;
    }
    return nullptr;
}

}  // namespace velmora
