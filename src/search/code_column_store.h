// The values of base-function codes on data columns, as every search tries them: one store per
// run for the iterated, Random and Auto Expand searches alike.
//
// Evaluating a column is most of the cost of a trial (a non-integral power is one extended
// exponential per row), and it does not depend on the trial. So the columns a search is about to
// need are requested as a batch, evaluated on the worker pool, each worker with its own
// evaluator, and kept for the rest of the run within one memory budget, for the later trials
// that ask for them again. The values are those of BaseFuncValue, whichever thread made them and
// whether or not they were kept.
//
// One failure rule for every search: an evaluation that throws (memory, say) leaves its column
// reading NaN, which fails every acceptance test, and reports it as failed; a failed column is not
// kept, so it is evaluated again when asked for again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "data/session.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"

namespace velmora {

class CodeColumnStore {
  public:
    // The memory of a run's values. A search whose trials hold other row-length state beside the
    // store gives the store what that state leaves of it (CodeTrials::StoreBudget).
    static constexpr std::size_t kBudget = std::size_t{256} << 20;

    // `budget`: the bytes of the blocks the kept columns live in, as allocated.
    explicit CodeColumnStore(const Session& s, std::size_t budget = kBudget);
    ~CodeColumnStore();
    CodeColumnStore(const CodeColumnStore&) = delete;
    CodeColumnStore& operator=(const CodeColumnStore&) = delete;

    // ---- A batch (requests on the calling thread, evaluations on any) ----

    // Starts a batch whose evaluations run on at most `workers` threads (worker numbers
    // 0..workers − 1). The previous batch's columns that were not kept are released.
    void BeginBatch(int workers);
    // The column of `code` on data column `col` for rows 1..ObsCount (slot 0 unused): a kept one
    // at once, otherwise a place to evaluate it into. Requests for the same pair within a batch
    // share one entry. Returns the request's number (0, 1, ... in order of first request). A user
    // formula is compiled here for every worker.
    int32_t Request(int32_t col, int32_t code);
    int32_t Requests() const { return static_cast<int32_t>(requests_.size()); }
    // Evaluates request i unless it is served already, with worker `worker`'s evaluator: any
    // thread, each request once, each worker number on one thread at a time.
    void Evaluate(int32_t i, int worker);
    // Every request still to evaluate, on the pool (on the calling thread when only one is),
    // with `interrupt.pump` polled while the workers run. Once `*interrupt.abort` is set no
    // further evaluation begins: returns false when some request was left unevaluated (its
    // values are not to be read).
    bool EvaluateAll(ThreadPool& pool, const VifInterrupt& interrupt = {});
    // The columns evaluated without failure join the store while the budget lasts (one never
    // evaluated does not). Calling thread, after the evaluations; the batch's columns stay
    // readable until the next batch.
    void EndBatch();

    // Request i's values (rows 1..ObsCount) once evaluated; NaN throughout when it failed.
    const Real* Values(int32_t i) const { return requests_[static_cast<std::size_t>(i)].values; }
    bool Failed(int32_t i) const { return requests_[static_cast<std::size_t>(i)].failed; }

    // ---- One column ----

    // The column of `code` on `col`: the kept one, or evaluated on the calling thread in a batch
    // of its own. Valid until the next batch; `failed` tells whether its evaluation failed.
    const Real* Get(int32_t col, int32_t code, bool& failed);

    // ---- Outside batches ----

    // The column of (col, code) when it is kept or in the last batch (a failed one reads NaN);
    // null otherwise.
    const Real* Find(int32_t col, int32_t code) const;
    // Whether (col, code) is kept.
    bool Kept(int32_t col, int32_t code) const { return kept_.count(Key(col, code)) != 0; }

    std::size_t KeptColumns() const { return kept_.size(); }
    std::size_t KeptBytes() const { return keptBytes_; }
    // The memory set aside for kept columns (whole blocks, never above the budget).
    std::size_t ReservedBytes() const { return reservedBytes_; }
    // Everything the store holds that grows with the rows: the kept blocks, the batch's columns
    // beyond the budget, the data columns and their tables, the evaluators' own tables.
    std::size_t Bytes() const;

  private:
    struct Worker;
    struct DataColumnEntry;
    struct Entry {
        int32_t col = 0, code = 0;
        Real* values = nullptr;
        bool pending = false;  // still to evaluate
        bool keep = false;     // its place lies in the kept blocks
        bool failed = false;
    };
    static uint64_t Key(int32_t col, int32_t code) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(col)) << 32) |
               static_cast<uint32_t>(code);
    }
    DataColumnEntry& DataColumn(int32_t col);
    Real* AllocateKept();
    Real* Scratch();

    const Session& s_;
    std::size_t budget_;
    std::size_t keptBytes_ = 0;
    std::size_t reservedBytes_ = 0;
    int32_t n_ = 0;
    // The data columns of the batch (and of the one before), with the tables their codes share.
    std::unordered_map<int32_t, std::unique_ptr<DataColumnEntry>> dataColumns_;
    std::unordered_map<uint64_t, const Real*> kept_;
    // The kept columns live in large blocks: one allocation (and, where the system allows, a few
    // huge pages) instead of one per column. A place given back by a failed evaluation is reused.
    std::vector<std::unique_ptr<Real[], void (*)(Real*)>> blocks_;
    std::size_t blockUsed_ = 0, blockSize_ = 0;  // in reals
    std::vector<Real*> freeKept_;
    // Places of columns beyond the budget, reused batch after batch.
    std::vector<std::unique_ptr<Real[]>> scratch_;
    std::size_t scratchUsed_ = 0;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Entry> requests_;
    std::unordered_map<uint64_t, int32_t> batchIndex_;
};

}  // namespace velmora
