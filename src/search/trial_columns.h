// The values of base-function codes on data columns, as the iterated search and Auto Expand try
// them one code after another.
//
// Evaluating a column is most of the cost of a trial (a non-integral power is one extended
// exponential per row), and it does not depend on the trials before it. So the codes a search
// is about to try are evaluated ahead, a batch at a time, on the worker pool when it has more
// than one thread, each worker with its own evaluator; and the columns made are kept for the
// rest of the run, within a memory budget, for the later loops that try them again. The values
// are those of BaseFuncValue, whichever thread made them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

#include "data/session.h"
#include "engine/thread_pool.h"
#include "search/code_columns.h"

namespace velmora {

class TrialColumns {
  public:
    static constexpr std::size_t kDefaultBudget = std::size_t{64} << 20;  // bytes kept

    TrialColumns(const Session& s, ThreadPool& pool, std::size_t budget = kDefaultBudget);
    ~TrialColumns();
    TrialColumns(const TrialColumns&) = delete;
    TrialColumns& operator=(const TrialColumns&) = delete;

    // The values of `code` on data column `col` for rows 1..ObsCount (index 0 unused), valid
    // until the next call. Codes code + 1..last of the same column may be evaluated ahead with
    // it. Rethrows what evaluating this code threw.
    const Real* Values(int32_t col, int32_t code, int32_t last);

    std::size_t KeptBytes() const { return keptBytes_; }

  private:
    struct Worker;
    struct Slot {
        int32_t code = 0;
        Real* values = nullptr;  // into the store when kept, else into scratch
        bool keep = false;
        std::unique_ptr<Real[]> scratch;
        std::exception_ptr error;
    };
    static uint64_t Key(int32_t col, int32_t code) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(col)) << 32) |
               static_cast<uint32_t>(code);
    }
    void PrepareSlot(Slot& slot, int32_t col, int32_t code);
    Real* Allocate();
    void Evaluate(Worker& w, int32_t col, Slot& slot);
    const Real* Deliver(Slot& slot);
    // The batch's columns that were made without a failure join the store.
    void KeepBatch(int32_t col);

    const Session& s_;
    ThreadPool& pool_;
    std::size_t budget_;
    std::size_t keptBytes_ = 0;
    int32_t n_ = 0;
    std::unordered_map<int32_t, RealVec> dataColumns_;  // [col] rows 1..N
    std::unordered_map<uint64_t, const Real*> kept_;
    // The kept columns live in large blocks: one allocation (and, where the system allows, a few
    // huge pages) instead of one per column.
    std::vector<std::unique_ptr<Real[], void (*)(Real*)>> blocks_;
    std::size_t blockUsed_ = 0, blockSize_ = 0;  // in reals
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Slot> batch_;
    int32_t batchCol_ = -1, batchFirst_ = 0, batchCount_ = 0;
};

}  // namespace velmora
