#include "engine/incremental_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/fit_kernel.h"
#include "engine/fit_model.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

using ExtCol = column_read::Extended;
using PairCol = column_read::Pair;

// Sums Σ_r a[r]·b[r] for four b columns at once, each in ascending row order from 0.
template <class Col>
void Dot4(Col a, Col b0, Col b1, Col b2, Col b3, int32_t n, Real out[4]) {
    Real s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int32_t r = 1; r <= n; ++r) {
        const Real v = a[r];
        s0 = s0 + v * b0[r];
        s1 = s1 + v * b1[r];
        s2 = s2 + v * b2[r];
        s3 = s3 + v * b3[r];
    }
    out[0] = s0;
    out[1] = s1;
    out[2] = s2;
    out[3] = s3;
}

template <class Col>
Real Dot(Col a, Col b, int32_t n) {
    Real s = 0;
    for (int32_t r = 1; r <= n; ++r) s = s + a[r] * b[r];
    return s;
}

// Row k and column k of XᵀWX against columns j, j + 1: Σ (w·x_k)·x_j and Σ (w·x_j)·x_k.
template <class Col>
void CrossPair(Col wk, Col xk, Col xa, Col wa, Col xb, Col wb, int32_t n, Real out[4]) {
    Real rowA = 0, colA = 0, rowB = 0, colB = 0;
    for (int32_t r = 1; r <= n; ++r) {
        const Real wkr = wk[r], xkr = xk[r];
        rowA = rowA + wkr * xa[r];
        colA = colA + wa[r] * xkr;
        rowB = rowB + wkr * xb[r];
        colB = colB + wb[r] * xkr;
    }
    out[0] = rowA;
    out[1] = colA;
    out[2] = rowB;
    out[3] = colB;
}

}  // namespace

bool ColumnFitCache::Matches(const Session& s) const {
    return valid_ && P_ == s.Model.CoefCount && fc_ == s.Model.FirstCoef &&
           n_ == s.Data.TrainCount && s.Data.YValues.data() == y_ && s.Data.Weights.data() == w_;
}

void ColumnFitCache::Store(int32_t j, const Real* values) {
    // The products are formed from the column shifted by its weighted mean (with a0), exactly as
    // WeightedColumnMeans and ShiftedProducts form them for FitModel.
    Real mean = 0;
    if (fc_ == 1 && j >= 2) {
        Real sum = 0;
        for (int32_t r = 1; r <= n_; ++r) sum = sum + w_[r] * values[r];
        mean = ShiftOfMean(sum / sumW_);
        xtwx_(U(1), U(j)) = xtwx_(U(j), U(1)) = ShiftedSum(sum, sumW_, mean);
    }
    means_[U(j)] = mean;
    Real* x = col(x_, j);
    double* h = pairCol(xHi_, j);
    double* l = pairCol(xLo_, j);
    bool exact = true;
    for (int32_t r = 1; r <= n_; ++r) {
        const Real v = values[r] - mean;
        x[r] = v;
        exact = SplitExact(v, h[r], l[r]) && exact;
    }
    if (!unitWeights_) {
        Real* wx = col(wx_, j);
        double* wh = pairCol(wxHi_, j);
        double* wl = pairCol(wxLo_, j);
        for (int32_t r = 1; r <= n_; ++r) {
            wx[r] = w_[r] * x[r];
            exact = SplitExact(wx[r], wh[r], wl[r]) && exact;
        }
    }
    SetExact(j, exact);
}

// hi + lo is v exactly when v is +0 or a finite value whose magnitude lies within
// [2^-1000, 2^1023]: hi is v rounded to 53 bits, a normal double, and the remainder v − hi has at
// most 11 significant bits, the lowest of them no smaller than 2^-1063, so it is a double too.
// Everything else (−0, values near the ends of the range, infinities, NaN) is kept extended only.
bool ColumnFitCache::SplitExact(Real v, double& hi, double& lo) {
    hi = static_cast<double>(v);
    lo = static_cast<double>(v - static_cast<Real>(hi));
    const Real a = std::fabs(v);
    if (a >= 0x1p-1000L && a <= 0x1p+1023L) return true;
    return v == 0 && !std::signbit(v);
}

void ColumnFitCache::SetExact(int32_t j, bool exact) {
    if (U(j) >= exact_.size()) exact_.resize(U(j) + 1, 1);
    if (exact_[U(j)] && !exact) ++inexact_;
    if (!exact_[U(j)] && exact) --inexact_;
    exact_[U(j)] = exact ? 1 : 0;
}

void ColumnFitCache::Allocate(int32_t P) {
    const std::size_t cells = rowsStride_ * U(P + 1);
    x_.resize(cells, 0.0L);
    if (means_.size() < U(P + 1)) means_.resize(U(P + 1), 0.0L);
    xHi_.resize(cells, 0.0);
    xLo_.resize(cells, 0.0);
    if (!unitWeights_) {
        wx_.resize(cells, 0.0L);
        wxHi_.resize(cells, 0.0);
        wxLo_.resize(cells, 0.0);
    }
    if (exact_.size() < U(P + 1)) exact_.resize(U(P + 1), 1);
}

void ColumnFitCache::Rebuild(const Session& s) {
    const CurrentModel& m = s.Model;
    P_ = m.CoefCount;
    fc_ = m.FirstCoef;
    n_ = std::max(s.Data.TrainCount, 0);
    rowsStride_ = U(n_) + 1;
    y_ = s.Data.YValues.data();
    w_ = s.Data.Weights.data();
    unitWeights_ = true;
    for (int32_t r = 1; r <= n_ && unitWeights_; ++r) unitWeights_ = w_[r] == 1.0L;
    x_.clear();
    wx_.clear();
    means_.assign(U(P_ + 1), 0.0L);
    xHi_.clear();
    xLo_.clear();
    wxHi_.clear();
    wxLo_.clear();
    exact_.assign(U(P_ + 1), 1);
    inexact_ = 0;
    Allocate(P_);
    xtwx_.resize(U(P_ + 1), U(P_ + 1), 0.0L);
    xtwy_.assign(U(P_ + 1), 0.0L);

    // The weight sum and y's mean as WeightedColumnMeans forms them.
    {
        Real sy = 0, sw = 0;
        for (int32_t r = 1; r <= n_; ++r) {
            sy = sy + w_[r] * y_[r];
            sw = sw + w_[r];
        }
        sumW_ = sw;
        meanY_ = fc_ == 1 ? ShiftOfMean(sy / sw) : 0;
        if (fc_ == 1) {
            xtwx_(1, 1) = sw;
            xtwy_[1] = ShiftedSum(sy, sw, meanY_);
        }
    }
    ys_.resize(rowsStride_);
    yHi_.resize(rowsStride_);
    yLo_.resize(rowsStride_);
    yExact_ = true;
    for (int32_t r = 1; r <= n_; ++r) {
        ys_[U(r)] = y_[r] - meanY_;
        yExact_ = SplitExact(ys_[U(r)], yHi_[U(r)], yLo_[U(r)]) && yExact_;
    }

    RealVec column(rowsStride_);
    for (int32_t j = fc_; j <= P_; ++j) {
        for (int32_t r = 1; r <= n_; ++r) column[U(r)] = m.DesignX(U(r), U(j));
        Store(j, column.data());
    }
    valid_ = true;
    // With unit weights w·x is x itself.
    RealVec& weighted = unitWeights_ ? x_ : wx_;
    // The upper triangle Σ (w·x̃_i)·x̃_j, i ≤ j, mirrored, as ShiftedProducts forms it.
    for (int32_t i = std::max(fc_, 2); i <= P_; ++i) {
        const Real* wi = col(weighted, i);
        for (int32_t j = i; j <= P_; ++j)
            xtwx_(U(i), U(j)) = xtwx_(U(j), U(i)) = Dot(ExtCol{wi}, ExtCol{col(x_, j)}, n_);
        xtwy_[U(i)] = Dot(ExtCol{wi}, ExtCol{ys_.data()}, n_);
    }
}

void ColumnFitCache::ColumnChanged(const Session& s, int32_t k) {
    const CurrentModel& m = s.Model;
    const int32_t P = m.CoefCount;
    const bool sameRows = valid_ && fc_ == m.FirstCoef && n_ == s.Data.TrainCount &&
                          s.Data.YValues.data() == y_ && s.Data.Weights.data() == w_;
    if (sameRows && P_ == P - 1 && k == P) {
        // A term appended behind the others.
        Allocate(P);
        xtwx_.resizeKeep(U(P + 1), U(P + 1), 0.0L);
        xtwy_.resize(U(P + 1), 0.0L);
        SetExact(P, true);
        P_ = P;
    } else if (sameRows && P_ > P && k <= P) {
        // Terms dropped behind P: the others' sums do not involve them.
        for (int32_t j = P + 1; j <= P_; ++j) SetExact(j, true);
        P_ = P;
    }
    if (!Matches(s) || k < std::max(fc_, 2) || k > P_) {
        Rebuild(s);
        return;
    }
    if (column_.size() < rowsStride_) column_.resize(rowsStride_);
    for (int32_t r = 1; r <= n_; ++r) column_[U(r)] = m.DesignX(U(r), U(k));
    Store(k, column_.data());
    FormColumn(k);
}

// Row k (Σ (w·x_k)·x_j) and column k (Σ (w·x_j)·x_k) of XᵀWX and Σ (w·x_k)·y, each sum in
// ascending row order from 0, as MulXtWXAndXtWY forms them.
void ColumnFitCache::FormColumn(int32_t k) {
    if (inexact_ == 0 && yExact_) {
        std::vector<PairCol>& x = pairX_;
        std::vector<PairCol>& wx = pairWX_;
        x.resize(U(P_ + 1));
        wx.resize(U(P_ + 1));
        for (int32_t j = fc_; j <= P_; ++j) {
            x[U(j)] = {pairCol(xHi_, j), pairCol(xLo_, j)};
            wx[U(j)] = unitWeights_ ? x[U(j)] : PairCol{pairCol(wxHi_, j), pairCol(wxLo_, j)};
        }
        FormColumnWith(k, x, wx, PairCol{yHi_.data(), yLo_.data()});
    } else {
        std::vector<ExtCol>& x = extX_;
        std::vector<ExtCol>& wx = extWX_;
        x.resize(U(P_ + 1));
        wx.resize(U(P_ + 1));
        for (int32_t j = fc_; j <= P_; ++j) {
            x[U(j)] = {col(x_, j)};
            wx[U(j)] = {col(unitWeights_ ? x_ : wx_, j)};
        }
        FormColumnWith(k, x, wx, ExtCol{ys_.data()});
    }
}

template <class Col>
void ColumnFitCache::FormColumnWith(int32_t k, const std::vector<Col>& x,
                                    const std::vector<Col>& wx, Col y) {
    const int32_t n = n_;
    const Col xk = x[U(k)], wk = wx[U(k)];
    Real out[4];
    int32_t j = std::max(fc_, 2);  // the constant's row comes from Store
    if (unitWeights_) {
        // w·x is x itself, and x_k·x_j = x_j·x_k: one sum serves A[k][j] and A[j][k].
        for (; j + 3 <= P_; j += 4) {
            Dot4(xk, x[U(j)], x[U(j + 1)], x[U(j + 2)], x[U(j + 3)], n, out);
            for (int32_t d = 0; d < 4; ++d) xtwx_(U(k), U(j + d)) = xtwx_(U(j + d), U(k)) = out[d];
        }
        for (; j <= P_; ++j) xtwx_(U(k), U(j)) = xtwx_(U(j), U(k)) = Dot(xk, x[U(j)], n);
    } else {
        // The matrix is the mirrored upper triangle: cell (min, max) is Σ (w·x̃_min)·x̃_max.
        for (; j + 1 <= P_; j += 2) {
            CrossPair(wk, xk, x[U(j)], wx[U(j)], x[U(j + 1)], wx[U(j + 1)], n, out);
            xtwx_(U(k), U(j)) = xtwx_(U(j), U(k)) = j >= k ? out[0] : out[1];
            xtwx_(U(k), U(j + 1)) = xtwx_(U(j + 1), U(k)) = j + 1 >= k ? out[2] : out[3];
        }
        for (; j <= P_; ++j)
            xtwx_(U(k), U(j)) = xtwx_(U(j), U(k)) =
                j >= k ? Dot(wk, x[U(j)], n) : Dot(wx[U(j)], xk, n);
    }
    xtwy_[U(k)] = Dot(wk, y, n);
}

void ColumnFitCache::SolveCoefficients(Session& s) {
    CurrentModel& m = s.Model;
    const int32_t P = m.CoefCount, fc = m.FirstCoef;
    if (!Matches(s)) Rebuild(s);
    SizeFitMatrices(s);
    for (int32_t i = fc; i <= P; ++i) {
        std::copy(xtwx_.row(U(i)) + fc, xtwx_.row(U(i)) + P + 1, m.NormalMatrix.row(U(i)) + fc);
        m.XtWY[U(i)] = xtwy_[U(i)];
    }
    means_[1] = 0;
    m.AliasedCount = SolveNormalEquations(m.NormalMatrix, m.XtWY, means_, meanY_, m.Coef, P, fc,
                                          m.CoefCount == 2 && fc == 2, m.CoefDim, ws_, m.Aliased);
}

void ColumnFitCache::Solve(Session& s, bool withAnova) {
    SolveCoefficients(s);
    FitModel(s, withAnova, false);
}

void ColumnFitCache::Screen(Session& s) {
    SolveCoefficients(s);
    const CurrentModel& m = s.Model;
    const int32_t P = m.CoefCount, fc = m.FirstCoef, n = n_;
    FitStatistics& st = s.Stats;
    const Real* coef = m.Coef.data();

    st.MinAbsCoef = SmallestCoefMagnitude(coef, fc, P);
    if (pred_.size() < rowsStride_) pred_.resize(rowsStride_);
    // The predictions from DesignX as FitModel forms them (the kept columns are shifted).
    PredictRows(m.DesignX, coef, fc, P, 1, n, pred_.data());
    const Real sse = WeightedSSE(y_, w_, pred_.data(), n);
    st.SSE = sse;
}

void FitModelColumnChanged(Session& s, ColumnFitCache& cache, int32_t k) {
    cache.ColumnChanged(s, k);
    cache.Solve(s, false);
}

}  // namespace velmora
