// A solving fit of the current model after one design column has changed, for the searches that
// try many values of one term while the other terms stay as they are.
//
// FitModel(false, true) forms every cell of XᵀWX and XᵀWy from scratch, O(n·P²) per fit. When
// only column k differs from the last fit, only row k and column k of XᵀWX and cell k of XᵀWy
// change; the other cells are kept here, un-inverted. With a0 the products are those of the
// columns shifted by their weighted means, and only column k's mean changes. Each changed cell is
// summed with exactly the operations of WeightedColumnMeans and ShiftedProducts —
// Σ_r (w[r]·x̃[r][i])·x̃[r][j] over the training rows in ascending order from 0, i ≤ j — and solved
// by the same SolveNormalEquations, so the normal matrix, the inverse, the coefficients and every
// statistic are bit-identical to those of FitModel(false, true).
//
// The kept products are only as good as the columns they were formed from, so a search changes
// design columns only through this state: WriteColumn writes DesignX and re-forms the products
// in one step, TakeTrial writes a trial's column together with its fit. A column written behind
// its back is noticed (a few rows of every column are compared before the fits that read it) and
// its products formed again, so it costs time, never a stale fit.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "data/session.h"
#include "engine/linalg.h"

namespace velmora {

namespace column_read {

// How the sums read a kept column. A value that is the exact sum of two doubles (every finite
// value within the double range is: 53 + 11 significand bits) is two fast loads and one addition
// giving the very same extended value as one slow 80-bit load.
struct Pair {
    const double* hi;
    const double* lo;
    Real operator[](int32_t r) const { return static_cast<Real>(hi[r]) + static_cast<Real>(lo[r]); }
};
// A column some value of which the pairs cannot carry is read from its source and shifted on the
// way: base[r·stride] − mean, times w[r] when w is set — the same operations that made the pairs.
struct Shifted {
    const Real* base;
    std::size_t stride;
    Real mean;
    const Real* w;
    Real operator[](int32_t r) const {
        const Real v = base[static_cast<std::size_t>(r) * stride] - mean;
        return w ? w[r] * v : v;
    }
};

}  // namespace column_read

// One design column over the training rows 1..n (slot 0 unused), as pairs of doubles (see
// column_read): shifted by its weighted mean (x̃) for the products, w·x̃ unless every weight is 1,
// and the values themselves for the predictions.
struct ShiftedColumn {
    Real mean = 0;
    Real constantRow = 0;  // with a0: Σ w·(x − mean) as ShiftedSum forms it
    bool exact = true;     // the pairs carry every x̃ and w·x̃
    bool rawExact = true;  // the pairs carry every x
    std::vector<double> xHi, xLo, wxHi, wxLo, rawHi, rawLo;
};

// The screening fit of one trial column, formed by IncrementalFit::FitTrial on any thread: the
// coefficients, the inverse and the products as a solving fit leaves them in the model, the
// smallest coefficient magnitude and the SSE of the training rows.
struct TrialFit {
    Matrix A;      // the block FirstCoef..P of (XᵀWX)⁻¹
    RealVec b;     // XᵀWy as the solve leaves it
    RealVec coef;  // FirstCoef..P
    std::vector<uint8_t> aliased;
    int32_t aliasedCount = 0;
    double minAbsCoef = 0;
    Real sse = 0;
    // A lower bound of `sse`, proved from the kept products without forming the predictions
    // (−∞ where none can be); see FitTrial. Without sseExact, sse is not formed and holds only
    // this bound.
    Real sseBound = -std::numeric_limits<Real>::infinity();
    bool sseExact = true;
};

// The work space of the trials on one thread (kept between trials, so that a steady stream of
// them allocates nothing).
struct TrialWork {
    ShiftedColumn column;
    RealVec row, means;
    LinalgWorkspace ws;
    std::vector<column_read::Shifted> extX, extWX;
    std::vector<column_read::Pair> pairX, pairWX;
    std::vector<const double*> rawHi, rawLo;
};

class IncrementalFit {
  public:
    // All products from the current DesignX (columns FirstCoef..P, training rows), formed by
    // the fit's own product routines.
    void Reset(const Session& s);

    // Called on the calling thread between the pieces of a Reset (whichever call makes one), a
    // pass over the rows each: a window that waits for the state can handle its events there.
    // It must not touch the session. What is formed never depends on it. None by default.
    void SetPoll(std::function<void()> poll) { poll_ = std::move(poll); }

    // DesignX column k := values[1..ObsCount], and its products formed again. With P − 1 columns
    // kept and k = P the column is appended (a term added behind the others); columns kept behind
    // P are dropped (their terms are gone, the others' sums do not involve them). Any other change
    // of shape forms everything again.
    void WriteColumn(Session& s, int32_t k, const Real* values);

    // Makes the state ready for trials of column k (2..P; P may be one more than the columns
    // kept: a trial of an appended term): whatever changed in the other columns is formed again.
    // Calling thread, before any FitTrial of a batch.
    void BeginTrials(const Session& s, int32_t k);

    // The fit with column k of the design replaced by values[1..n], every other column as kept:
    // into `trial`, exactly what WriteColumn followed by the screening fit would give. Reads the
    // state, the session's data and DesignX only, so several threads may fit trials at once, each
    // with its own TrialWork. Needs BeginTrials(k); throws std::logic_error otherwise.
    // The SSE needs the predictions of every row, a third of a trial's time. Before forming them
    // the trial bounds its SSE from below through the products it has (sseBound); a trial whose
    // bound is not below `sseLimit` leaves its SSE unformed (sseExact false): whatever it is, it
    // is not below the limit either.
    void FitTrial(const Session& s, int32_t k, const Real* values, TrialWork& work, TrialFit& trial,
                  Real sseLimit = std::numeric_limits<Real>::infinity()) const;
    // Forms the SSE a FitTrial left unformed, exactly as FitTrial forms it. Calling thread.
    void CompleteTrial(const Session& s, int32_t k, const Real* values, TrialFit& trial);

    // The search goes on with trial values[1..ObsCount] in column k: DesignX column k := them and
    // the trial's fit into the model and the statistics as a screening fit leaves them (CoefDim,
    // NormalMatrix, XtWY, Coef, Aliased, AliasedCount, MinAbsCoef, SSE). Only trials of column k
    // may follow until k is written again; the products of column k are formed again before any
    // fit that reads them. Needs the trial's SSE formed (std::logic_error otherwise).
    void TakeTrial(Session& s, int32_t k, const Real* values, const TrialFit& trial);

    // The sequential trial: BeginTrials, FitTrial and TakeTrial of one column.
    void Screen(Session& s, int32_t k, const Real* values);

    // The memory that grows with the rows: what the state holds now (Bytes), and at most for a
    // design of P columns over the session's training rows (StateBytes) and in one thread's
    // TrialWork (TrialWorkBytes).
    std::size_t Bytes() const;
    static std::size_t StateBytes(const Session& s, int32_t P);
    static std::size_t TrialWorkBytes(const Session& s, int32_t P);

    // NormalMatrix := the inverse of the kept XᵀWX, XtWY := the kept XᵀWy, Coef := their product,
    // with FitModel's sizing of CoefDim, NormalMatrix and DesignX. Then the statistics of
    // FitModel(WithAnova, Solve = false).
    void Solve(Session& s, bool withAnova);

  private:
    static std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }
    bool SameRows(const Session& s) const;
    // Brings the kept columns up to date with the session's model: shape, the column of the last
    // trial taken, and columns (other than k) written behind the state's back. Returns true when
    // everything was formed again.
    bool Sync(const Session& s, int32_t k);
    void FormColumn(const Matrix& X, int32_t k, const Real* values);
    // out := the column's shifted pairs, and with `raw` its values' pairs too (SplitRaw).
    void ShiftColumn(const Real* values, ShiftedColumn& out, bool raw = true) const;
    void SplitRaw(const Real* values, ShiftedColumn& out) const;
    template <class Col>
    void FormRow(int32_t k, int32_t P, const std::vector<Col>& x, const std::vector<Col>& wx, Col y,
                 Real* row, Real& bk) const;
    // Row k of XᵀWX and cell k of XᵀWy into t.row (t.row[0] the latter), column k being `c`
    // made from `values`, every other column as kept (read from X where its pairs fall short).
    void ProductsRow(const Matrix& X, int32_t k, int32_t P, const ShiftedColumn& c,
                     const Real* values, TrialWork& t) const;
    // The predictions of the training rows and their SSE for coefficients t.coef (column k from
    // `values`, its pairs in c).
    Real PredictedSSE(const Matrix& X, int32_t k, int32_t P, const ShiftedColumn& c,
                      const Real* values, const Real* coef, TrialWork& t) const;
    // A lower bound of the SSE PredictedSSE forms for coefficients t.coef, from the kept products
    // (row k from t's work); −∞ where it cannot be proved.
    Real SSELowerBound(int32_t k, int32_t P, const ShiftedColumn& c, const TrialWork& w,
                       const TrialFit& t) const;
    void RecordProbes(int32_t k, const Real* values);
    bool ProbesMatch(const Session& s, int32_t k) const;
    void SolveInto(const Session& s, Matrix& A, std::span<Real> b, std::span<Real> coef,
                   std::span<const Real> means, std::span<uint8_t> aliased, int32_t& aliasedCount,
                   LinalgWorkspace& ws) const;
    void Poll() const {
        if (poll_) poll_();
    }

    bool valid_ = false;
    int32_t P_ = 0, fc_ = 0, n_ = 0;
    const Real* y_ = nullptr;  // Data.YValues the products were formed with
    const Real* w_ = nullptr;  // Data.Weights
    // Every training weight is exactly 1: then w·x is x and (w·x_i)·x_j is x_i·x_j, the same
    // product either way round, so row k and column k of XᵀWX are one set of sums.
    bool unitWeights_ = false;
    int32_t open_ = 0;         // the column whose trial was taken and whose products are not formed
    int32_t trialColumn_ = 0;  // the column BeginTrials made ready
    std::vector<ShiftedColumn> cols_;  // [j], j = FirstCoef..P
    int32_t inexact_ = 0;              // columns among FirstCoef..P_ whose shifted pairs fall short
    int32_t rawInexact_ = 0;           // the same for the values themselves
    // The values' own pairs serve only the predictions, which few trials form; on a large design
    // they are not kept (as much memory again as the design) and the predictions read DesignX.
    bool rawPairs_ = true;
    ShiftedColumn y_shifted_;  // y − meanY (xHi, xLo)
    Real meanY_ = 0, sumW_ = 0;
    Real syy_ = 0;  // Σ (w·ỹ)·ỹ, for SSELowerBound
    // The bound's argument holds: every training weight is finite and not negative, and with a0
    // the design's first column is 1 throughout.
    bool boundable_ = false;
    RealVec means_;  // [j] = cols_[j].mean, for the solve
    Matrix xtwx_;    // (P + 1)², the block FirstCoef..P un-inverted
    RealVec xtwy_;   // 0..P
    // A few rows of every column as written, to notice a column changed behind the state's back.
    std::vector<int32_t> probeRows_;
    Matrix probes_;  // [j][probe]
    TrialWork own_;  // the calling thread's trials and column writes
    TrialFit ownFit_;
    std::function<void()> poll_;
};

// FitModel(false, true) with column k of the design replaced by values[1..ObsCount], through the
// kept products of `fit`: the design column is written and the fit solved with every statistic.
void FitModelWithColumn(Session& s, IncrementalFit& fit, int32_t k, const Real* values);

}  // namespace velmora
