#include "engine/incremental_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/fit_kernel.h"
#include "engine/fit_model.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

using ShiftedCol = column_read::Shifted;
using PairCol = column_read::Pair;

// Rows of every column compared before a fit reads the kept products.
constexpr int32_t kProbes = 16;

// The most bytes of value pairs (rows × columns) kept for the predictions.
constexpr std::size_t kRawPairBytes = std::size_t{16} << 20;

// The unit roundoff of the extended format (64-bit significand), and γ_m = m·u / (1 − m·u), which
// bounds the relative error of m roundings in a row.
constexpr Real kUnit = 0x1p-64L;
Real Gamma(double m) {
    const Real mu = static_cast<Real>(m) * kUnit;
    return mu / (1 - mu);
}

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

// hi + lo is v exactly when v is +0 or a finite value whose magnitude lies within
// [2^-1000, 2^1023]: hi is v rounded to 53 bits, a normal double, and the remainder v − hi has at
// most 11 significant bits, the lowest of them no smaller than 2^-1063, so it is a double too.
// Everything else (−0, values near the ends of the range, infinities, NaN) has its column read from
// the design instead.
bool SplitExact(Real v, double& hi, double& lo) {
    hi = static_cast<double>(v);
    lo = static_cast<double>(v - static_cast<Real>(hi));
    const Real a = std::fabs(v);
    if (a >= 0x1p-1000L && a <= 0x1p+1023L) return true;
    return v == 0 && !std::signbit(v);
}

// The design's values from pair columns: hi[k][i] + lo[k][i].
struct PairRows {
    const double* const* hi;
    const double* const* lo;
    Real operator()(int32_t i, int32_t k) const {
        return static_cast<Real>(hi[k][i]) + static_cast<Real>(lo[k][i]);
    }
};

bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

// Design column k := values[1..N]. The values are copied as bytes: an 80-bit store is several
// times slower than a plain 16-byte move, and the column is written once per trial.
void WriteDesignColumn(Matrix& X, int32_t k, const Real* values, int32_t N) {
    Real* x = X.row(0) + k;
    const std::size_t stride = X.cols();
    for (int32_t r = 1; r <= N; ++r) std::memcpy(x + U(r) * stride, values + r, sizeof(Real));
}

std::size_t PairBytes(const ShiftedColumn& c) {
    return (c.xHi.capacity() + c.xLo.capacity() + c.wxHi.capacity() + c.wxLo.capacity() +
            c.rawHi.capacity() + c.rawLo.capacity()) *
           sizeof(double);
}

bool KeepsRawPairs(std::size_t rows, int32_t columns) {
    return rows * static_cast<std::size_t>(std::max(columns, 0)) * 2 * sizeof(double) <=
           kRawPairBytes;
}

// The pairs of one column: x̃, w·x̃ unless the weights are all 1, and x itself when kept.
std::size_t ColumnPairBytes(const Session& s, int32_t P, bool raw) {
    const std::size_t rows = U(std::max(s.Data.TrainCount, 0)) + 1;
    const bool rawPairs = raw && KeepsRawPairs(rows - 1, P - s.Model.FirstCoef + 1);
    return rows * 2 * sizeof(double) * (1 + (s.Data.WeightsUsed ? 1 : 0) + (rawPairs ? 1 : 0));
}

}  // namespace

std::size_t IncrementalFit::Bytes() const {
    std::size_t bytes = PairBytes(y_shifted_) + PairBytes(own_.column);
    for (const ShiftedColumn& c : cols_) bytes += PairBytes(c);
    return bytes;
}

std::size_t IncrementalFit::StateBytes(const Session& s, int32_t P) {
    const std::size_t rows = U(std::max(s.Data.TrainCount, 0)) + 1;
    const auto columns = U(std::max(P - s.Model.FirstCoef + 1, 0));
    // The kept columns, y, the calling thread's own trial column, and a design column read back.
    return (columns + 2) * ColumnPairBytes(s, P, true) + rows * sizeof(Real);
}

std::size_t IncrementalFit::TrialWorkBytes(const Session& s, int32_t P) {
    return ColumnPairBytes(s, P, true);
}

bool IncrementalFit::SameRows(const Session& s) const {
    return valid_ && fc_ == s.Model.FirstCoef && n_ == std::max(s.Data.TrainCount, 0) &&
           s.Data.YValues.data() == y_ && s.Data.Weights.data() == w_;
}

void IncrementalFit::ShiftColumn(const Real* values, ShiftedColumn& out, bool raw) const {
    // The products are formed from the column shifted by its weighted mean (with a0), exactly as
    // WeightedColumnMeans and ShiftedProducts form them for FitModel.
    Real mean = 0;
    if (fc_ == 1) {
        Real sum = 0;
        for (int32_t r = 1; r <= n_; ++r) sum = sum + w_[r] * values[r];
        mean = ShiftOfMean(sum / sumW_);
        out.constantRow = ShiftedSum(sum, sumW_, mean);
    }
    out.mean = mean;
    const std::size_t rows = U(n_) + 1;
    out.xHi.resize(rows);
    out.xLo.resize(rows);
    if (!unitWeights_) {
        out.wxHi.resize(rows);
        out.wxLo.resize(rows);
    }
    bool exact = true;
    for (int32_t r = 1; r <= n_; ++r) {
        const std::size_t i = U(r);
        const Real v = values[r] - mean;
        exact = SplitExact(v, out.xHi[i], out.xLo[i]) && exact;
        if (!unitWeights_) exact = SplitExact(w_[r] * v, out.wxHi[i], out.wxLo[i]) && exact;
    }
    out.exact = exact;
    if (raw) SplitRaw(values, out);
}

void IncrementalFit::SplitRaw(const Real* values, ShiftedColumn& out) const {
    if (!rawPairs_) {
        std::vector<double>().swap(out.rawHi);
        std::vector<double>().swap(out.rawLo);
        out.rawExact = false;
        return;
    }
    const std::size_t rows = U(n_) + 1;
    out.rawHi.resize(rows);
    out.rawLo.resize(rows);
    bool rawExact = true;
    for (int32_t r = 1; r <= n_; ++r)
        rawExact = SplitExact(values[r], out.rawHi[U(r)], out.rawLo[U(r)]) && rawExact;
    out.rawExact = rawExact;
}

// row[j] := cell (k, j) of XᵀWX for j = max(FirstCoef, 2)..P — the mirrored upper triangle, so
// cell (min, max) is Σ (w·x̃_min)·x̃_max — and bk := Σ (w·x̃_k)·ỹ, each sum in ascending row order
// from 0 as ShiftedProducts forms it.
template <class Col>
void IncrementalFit::FormRow(int32_t k, int32_t P, const std::vector<Col>& x,
                             const std::vector<Col>& wx, Col y, Real* row, Real& bk) const {
    const int32_t n = n_;
    const Col xk = x[U(k)], wk = wx[U(k)];
    Real out[4];
    int32_t j = std::max(fc_, 2);  // the constant's row comes from the column's shift
    if (unitWeights_) {
        // w·x is x itself, and x_k·x_j = x_j·x_k: one sum serves A[k][j] and A[j][k].
        for (; j + 3 <= P; j += 4) {
            Dot4(xk, x[U(j)], x[U(j + 1)], x[U(j + 2)], x[U(j + 3)], n, out);
            for (int32_t d = 0; d < 4; ++d) row[j + d] = out[d];
        }
        for (; j <= P; ++j) row[j] = Dot(xk, x[U(j)], n);
    } else {
        for (; j + 1 <= P; j += 2) {
            CrossPair(wk, xk, x[U(j)], wx[U(j)], x[U(j + 1)], wx[U(j + 1)], n, out);
            row[j] = j >= k ? out[0] : out[1];
            row[j + 1] = j + 1 >= k ? out[2] : out[3];
        }
        for (; j <= P; ++j) row[j] = j >= k ? Dot(wk, x[U(j)], n) : Dot(wx[U(j)], xk, n);
    }
    bk = Dot(wk, y, n);
}

void IncrementalFit::ProductsRow(const Matrix& X, int32_t k, int32_t P, const ShiftedColumn& c,
                                 const Real* values, TrialWork& t) const {
    t.row.resize(U(P) + 1);
    const int32_t first = std::max(fc_, 2);
    const bool kept = k <= P_;
    const int32_t inexact = inexact_ - (kept && !cols_[U(k)].exact ? 1 : 0) + (c.exact ? 0 : 1);
    Real bk = 0;
    if (inexact == 0 && y_shifted_.exact) {
        t.pairX.resize(U(P) + 1);
        t.pairWX.resize(U(P) + 1);
        for (int32_t j = first; j <= P; ++j) {
            const ShiftedColumn& cj = j == k ? c : cols_[U(j)];
            t.pairX[U(j)] = {cj.xHi.data(), cj.xLo.data()};
            t.pairWX[U(j)] = unitWeights_ ? t.pairX[U(j)] : PairCol{cj.wxHi.data(), cj.wxLo.data()};
        }
        FormRow(k, P, t.pairX, t.pairWX, PairCol{y_shifted_.xHi.data(), y_shifted_.xLo.data()},
                t.row.data(), bk);
    } else {
        // Some value falls outside what the pairs carry: the columns are read from the design
        // (column k from `values`) and shifted as they are read.
        t.extX.resize(U(P) + 1);
        t.extWX.resize(U(P) + 1);
        const Real* weights = unitWeights_ ? nullptr : w_;
        for (int32_t j = first; j <= P; ++j) {
            const ShiftedCol x =
                j == k ? ShiftedCol{values, 1, c.mean, nullptr}
                       : ShiftedCol{X.row(0) + j, X.cols(), cols_[U(j)].mean, nullptr};
            t.extX[U(j)] = x;
            t.extWX[U(j)] = {x.base, x.stride, x.mean, weights};
        }
        FormRow(k, P, t.extX, t.extWX, ShiftedCol{y_, 1, meanY_, nullptr}, t.row.data(), bk);
    }
    t.row[0] = bk;
}

Real IncrementalFit::PredictedSSE(const Matrix& X, int32_t k, int32_t P, const ShiftedColumn& c,
                                  const Real* values, const Real* coef, TrialWork& t) const {
    const bool kept = k <= P_;
    const int32_t inexact =
        rawInexact_ - (kept && !cols_[U(k)].rawExact ? 1 : 0) + (c.rawExact ? 0 : 1);
    if (inexact != 0) return RowsSSE(X, coef, fc_, P, n_, y_, w_, k, values);
    // Every value of the design carried by pairs: the same sums from fast loads.
    t.rawHi.resize(U(P) + 1);
    t.rawLo.resize(U(P) + 1);
    for (int32_t j = fc_; j <= P; ++j) {
        const ShiftedColumn& cj = j == k ? c : cols_[U(j)];
        t.rawHi[U(j)] = cj.rawHi.data();
        t.rawLo[U(j)] = cj.rawLo.data();
    }
    return PredictWith<true, PairRows, false>(PairRows{t.rawHi.data(), t.rawLo.data()}, coef, fc_,
                                              P, 1, n_, nullptr, y_, w_);
}

// The argument, with ‖v‖ = √Σ w·v² over the training rows (w ≥ 0), b_j = t.coef[j] (j ≥ 2) and,
// with a0, ĝ = a0 + Σ b_j m_j − m_y as computed here: the intercept in the shifted coordinates.
// 1. The products were summed from the shifted values x̃_j = x_j − m_j and ỹ = y − m_y as rounded,
//    so Q = ‖ỹ − ĝ − Σ b_j x̃_j‖² = Syy − 2ĝ c_1 − 2 Σ b_j c_j + ĝ²·W + 2ĝ Σ b_j s_j
//    + Σ b_i b_j A_ij. A computed product Σ (w·u)·v is off by at most γ_{n+1}‖u‖‖v‖; the sums
//    s_j = Σ w·x̃_j and c_1 = Σ w·ỹ come from Σ w·x − W·m, off by at most
//    γ_{n+3}·√W·2(‖x̃‖ + |m|·√W); W by γ_n·W. Forming Q adds γ_{3P+16} of its terms' magnitudes.
// 2. A residual y − a0 − Σ b_j x_j is (ỹ − ĝ − Σ b_j x̃_j) + (ĝ − g) + (ε_y − Σ b_j ε_j), with g
//    the exact value of ĝ and |ε| ≤ u(1 + u)|x̃| the rounding of the shifts: the exact SSE S of
//    these coefficients has √S ≥ √Q − |ĝ − g|·√W − 2u·T, T = ‖ỹ‖ + Σ |b_j|‖x̃_j‖.
// 3. The predictions are off by at most γ_P Σ |coef_k x_k| each, and a residual's subtraction
//    rounds it by u: the formed residuals ê have ‖ê‖·(1 + u) ≥ √S − γ_P·N,
//    N = |a0|·√W + Σ |b_j|‖x_j‖, ‖x_j‖ ≤ (1 + 2u)‖x̃_j‖ + |m_j|·√W.
// 4. The SSE formed sums w·ê² of non-negative terms: at least (1 − γ_{n+2})·‖ê‖².
// Every sum here is taken from its computed value times (1 + 2γ_{n+2}), which lies above the exact
// one, and the error terms are doubled to cover the rounding of this bound's own arithmetic.
Real IncrementalFit::SSELowerBound(int32_t k, int32_t P, const ShiftedColumn& c, const TrialWork& w,
                                   const TrialFit& t) const {
    constexpr Real none = -std::numeric_limits<Real>::infinity();
    if (!boundable_) return none;
    auto product = [&](int32_t i, int32_t j) -> Real {
        if (i == k) return w.row[U(j)];
        if (j == k) return w.row[U(i)];
        return xtwx_(U(std::min(i, j)), U(std::max(i, j)));
    };
    const bool a0 = fc_ == 1;
    const Real* b = t.coef.data();
    const Real up = 1 + 2 * Gamma(n_ + 2.0);
    const Real W = sumW_, rootW = std::sqrt(W * up);
    const Real normY = std::sqrt(syy_ * up);
    // The intercept in the shifted coordinates, and the size of what it is summed from.
    Real g = 0, gSize = 0;
    if (a0) {
        g = b[1];
        gSize = std::fabs(b[1]) + std::fabs(meanY_);
        for (int32_t j = 2; j <= P; ++j) {
            const Real bm = b[j] * (j == k ? c.mean : means_[U(j)]);
            g = g + bm;
            gSize = gSize + std::fabs(bm);
        }
        g = g - meanY_;
        if (!std::isfinite(g)) return none;
    }
    // Q and the magnitude of its terms.
    Real q = syy_, size = syy_;
    Real T = normY, M = normY + std::fabs(meanY_) * rootW;
    Real N = a0 ? std::fabs(b[1]) * rootW : 0;
    if (a0) {
        const Real gc = 2 * g * xtwy_[1], gg = g * g * W;
        q = q - gc + gg;
        size = size + std::fabs(gc) + gg;
    }
    for (int32_t i = 2; i <= P; ++i) {
        const Real bi = b[i];
        if (bi == 0) continue;
        Real inner = 0, innerSize = 0;
        for (int32_t j = 2; j <= P; ++j) {
            if (b[j] == 0) continue;
            const Real v = b[j] * product(i, j);
            inner = inner + v;
            innerSize = innerSize + std::fabs(v);
        }
        const Real ci = 2 * (i == k ? w.row[0] : xtwy_[U(i)]);
        const Real si = a0 ? 2 * g * (i == k ? c.constantRow : xtwx_(1, U(i))) : 0;
        q = q + bi * (inner - ci + si);
        size = size + std::fabs(bi) * (innerSize + std::fabs(ci) + std::fabs(si));
        const Real norm = std::sqrt(product(i, i) * up);
        const Real mean = std::fabs(i == k ? c.mean : means_[U(i)]);
        T = T + std::fabs(bi) * norm;
        M = M + std::fabs(bi) * (norm + mean * rootW);
        N = N + std::fabs(bi) * ((1 + 2 * kUnit) * norm + mean * rootW);
    }
    const Real gAbs = std::fabs(g);
    const Real TG = T + gAbs * rootW;
    const Real errQ = 2 * (Gamma(n_ + 1.0) * (TG * TG) + 4 * gAbs * rootW * Gamma(n_ + 3.0) * M +
                           Gamma(n_ + 0.0) * gAbs * gAbs * (W * up) + Gamma(3.0 * P + 16) * size);
    const Real lowQ = q - errQ;
    if (!(lowQ > 0)) return none;
    const Real gError = 2 * Gamma(P + 4.0) * gSize;
    const Real rootS = std::sqrt(lowQ) * (1 - 4 * kUnit) - 2 * (gError * rootW + 2 * kUnit * T);
    const Real formed = (rootS - 2 * Gamma(P + 2.0) * N) / (1 + 2 * kUnit);
    if (!(formed > 0)) return none;
    const Real bound = formed * formed * (1 - 2 * Gamma(n_ + 8.0));
    return std::isfinite(bound) ? bound : none;
}

void IncrementalFit::RecordProbes(int32_t k, const Real* values) {
    for (std::size_t p = 0; p < probeRows_.size(); ++p) probes_(U(k), p) = values[probeRows_[p]];
}

bool IncrementalFit::ProbesMatch(const Session& s, int32_t k) const {
    const Matrix& X = s.Model.DesignX;
    for (std::size_t p = 0; p < probeRows_.size(); ++p)
        if (!SameBits(X(U(probeRows_[p]), U(k)), probes_(U(k), p))) return false;
    return true;
}

void IncrementalFit::Reset(const Session& s) {
    const CurrentModel& m = s.Model;
    const Matrix& X = m.DesignX;
    P_ = m.CoefCount;
    fc_ = m.FirstCoef;
    n_ = std::max(s.Data.TrainCount, 0);
    y_ = s.Data.YValues.data();
    w_ = s.Data.Weights.data();
    unitWeights_ = true;
    for (int32_t r = 1; r <= n_ && unitWeights_; ++r) unitWeights_ = w_[r] == 1.0L;
    rawPairs_ = KeepsRawPairs(U(n_), P_ - fc_ + 1);
    const std::size_t side = U(std::max(P_, 1) + 1);

    // The products exactly as FitModel forms them.
    xtwx_.resize(side, side, 0.0L);
    xtwy_.assign(side, 0.0L);
    means_.assign(side, 0.0L);
    meanY_ = 0;
    {
        Real sw = 0;
        for (int32_t r = 1; r <= n_; ++r) sw = sw + w_[r];
        sumW_ = sw;
    }
    if (fc_ == 1) {
        WeightedColumnMeans(X, s.Data.YValues, P_, n_, s.Data.Weights, means_, meanY_, xtwx_,
                            xtwy_);
        Poll();
    }
    ShiftedProducts(X, s.Data.YValues, means_, meanY_, xtwx_, xtwy_, P_, n_, fc_, s.Data.Weights,
                    own_.ws);
    Poll();

    // The shifted columns for the rows and columns to come.
    probeRows_.clear();
    for (int32_t p = 0; p < kProbes && n_ > 0; ++p) {
        const int32_t r =
            n_ <= kProbes ? p + 1 : 1 + static_cast<int32_t>(int64_t{p} * (n_ - 1) / (kProbes - 1));
        if (r > n_) break;
        probeRows_.push_back(r);
    }
    probes_.resize(side, probeRows_.size(), 0.0L);
    cols_.resize(side);
    inexact_ = rawInexact_ = 0;
    // A design column read back (a local: as large as a column, and not needed between fits).
    RealVec column(U(n_) + 1);
    // With a0 the constant column takes part in the predictions only: no shifted pairs.
    for (int32_t j = fc_; j <= P_; ++j) {
        if (j > fc_) Poll();
        for (int32_t r = 1; r <= n_; ++r) column[U(r)] = X(U(r), U(j));
        ShiftedColumn& c = cols_[U(j)];
        if (j == 1) {
            for (auto* v : {&c.xHi, &c.xLo, &c.wxHi, &c.wxLo}) std::vector<double>().swap(*v);
            SplitRaw(column.data(), c);
        } else {
            ShiftColumn(column.data(), c);
        }
        if (!c.rawExact) ++rawInexact_;
        if (j == 1) continue;
        if (!cols_[U(j)].exact) ++inexact_;
        RecordProbes(j, column.data());
    }
    Poll();
    {
        ShiftedColumn& y = y_shifted_;
        const std::size_t rows = U(n_) + 1;
        y.xHi.resize(rows);
        y.xLo.resize(rows);
        y.exact = true;
        Real syy = 0;
        for (int32_t r = 1; r <= n_; ++r) {
            const Real v = y_[r] - meanY_;
            y.exact = SplitExact(v, y.xHi[U(r)], y.xLo[U(r)]) && y.exact;
            syy = syy + (w_[r] * v) * v;
        }
        syy_ = syy;
    }
    boundable_ = true;
    for (int32_t r = 1; r <= n_ && boundable_; ++r)
        boundable_ = std::isfinite(w_[r]) && w_[r] >= 0 && (fc_ != 1 || X(U(r), 1) == 1);
    valid_ = true;
    open_ = 0;
    trialColumn_ = 0;
}

void IncrementalFit::FormColumn(const Matrix& X, int32_t k, const Real* values) {
    ShiftedColumn& c = cols_[U(k)];
    const bool wasExact = c.exact, wasRawExact = c.rawExact;
    ShiftColumn(values, c);
    inexact_ += (wasExact ? 0 : -1) + (c.exact ? 0 : 1);
    rawInexact_ += (wasRawExact ? 0 : -1) + (c.rawExact ? 0 : 1);
    ProductsRow(X, k, P_, c, values, own_);
    for (int32_t j = std::max(fc_, 2); j <= P_; ++j)
        xtwx_(U(k), U(j)) = xtwx_(U(j), U(k)) = own_.row[U(j)];
    xtwy_[U(k)] = own_.row[0];
    if (fc_ == 1) xtwx_(1, U(k)) = xtwx_(U(k), 1) = c.constantRow;
    means_[U(k)] = c.mean;
    RecordProbes(k, values);
    if (open_ == k) open_ = 0;
}

bool IncrementalFit::Sync(const Session& s, int32_t k) {
    const int32_t P = s.Model.CoefCount;
    if (!SameRows(s)) {
        Reset(s);
        return true;
    }
    if (open_ > P) open_ = 0;  // a trial term that was not kept
    if (P_ > P) {
        // Terms dropped behind P: the others' sums do not involve them.
        for (int32_t j = P + 1; j <= P_; ++j) {
            if (!cols_[U(j)].exact) --inexact_;
            if (!cols_[U(j)].rawExact) --rawInexact_;
        }
        P_ = P;
    }
    if (P_ == P - 1 && k == P) {
        // A term appended behind the others: its products are formed by its trial or write.
        const std::size_t side = U(P) + 1;
        xtwx_.resizeKeep(side, side, 0.0L);
        xtwy_.resize(side, 0.0L);
        means_.resize(side, 0.0L);
        probes_.resizeKeep(side, probeRows_.size(), 0.0L);
        cols_.resize(side);
        cols_[U(P)].exact = cols_[U(P)].rawExact = true;
        P_ = P;
        open_ = P;
    }
    if (P_ != P) {
        Reset(s);
        return true;
    }
    // Whatever the design holds that the products do not: the last trial taken of another
    // column, and columns written behind the state's back.
    const Matrix& X = s.Model.DesignX;
    RealVec column;
    for (int32_t j = std::max(fc_, 2); j <= P_; ++j) {
        if (j == k) continue;
        if (j != open_ && ProbesMatch(s, j)) continue;
        column.resize(U(n_) + 1);
        for (int32_t r = 1; r <= n_; ++r) column[U(r)] = X(U(r), U(j));
        FormColumn(X, j, column.data());
    }
    return false;
}

void IncrementalFit::WriteColumn(Session& s, int32_t k, const Real* values) {
    Matrix& X = s.Model.DesignX;
    WriteDesignColumn(X, k, values, s.Data.ObsCount);
    trialColumn_ = 0;
    if (!valid_ || k < std::max(s.Model.FirstCoef, 2) || k > s.Model.CoefCount) {
        Reset(s);
        return;
    }
    if (!Sync(s, k)) FormColumn(s.Model.DesignX, k, values);
}

void IncrementalFit::BeginTrials(const Session& s, int32_t k) {
    if (!valid_) Reset(s);
    Sync(s, k);
    trialColumn_ = k;
}

void IncrementalFit::SolveInto(const Session& s, Matrix& A, std::span<Real> b, std::span<Real> coef,
                               std::span<const Real> means, std::span<uint8_t> aliased,
                               int32_t& aliasedCount, LinalgWorkspace& ws) const {
    const int32_t P = s.Model.CoefCount, fc = fc_;
    aliasedCount = SolveNormalEquations(A, b, means, meanY_, coef, P, fc, P == 2 && fc == 2, P + 1,
                                        ws, aliased);
}

void IncrementalFit::FitTrial(const Session& s, int32_t k, const Real* values, TrialWork& w,
                              TrialFit& t, Real sseLimit) const {
    const int32_t P = s.Model.CoefCount, fc = fc_;
    if (!valid_ || trialColumn_ != k || P != P_)
        throw std::logic_error("IncrementalFit: trial of a column not made ready");
    // The values themselves serve only the predictions, which most trials do without.
    ShiftColumn(values, w.column, /*raw=*/false);
    ProductsRow(s.Model.DesignX, k, P, w.column, values, w);

    const std::size_t side = U(P) + 1;
    if (t.A.rows() != side || t.A.cols() != side) t.A.resize(side, side);
    t.b.resize(side);
    t.coef.resize(side);
    t.aliased.resize(side);
    w.means.assign(means_.begin(), means_.begin() + static_cast<std::ptrdiff_t>(side));
    for (int32_t i = fc; i <= P; ++i) {
        if (i == k) continue;
        std::copy(xtwx_.row(U(i)) + fc, xtwx_.row(U(i)) + P + 1, t.A.row(U(i)) + fc);
        t.b[U(i)] = xtwy_[U(i)];
    }
    for (int32_t j = std::max(fc, 2); j <= P; ++j) t.A(U(k), U(j)) = t.A(U(j), U(k)) = w.row[U(j)];
    if (fc == 1) t.A(1, U(k)) = t.A(U(k), 1) = w.column.constantRow;
    t.b[U(k)] = w.row[0];
    w.means[1] = 0;
    w.means[U(k)] = w.column.mean;
    SolveInto(s, t.A, t.b, t.coef, w.means, t.aliased, t.aliasedCount, w.ws);

    t.minAbsCoef = SmallestCoefMagnitude(t.coef.data(), fc, P);
    t.sseBound = SSELowerBound(k, P, w.column, w, t);
    t.sseExact = t.sseBound < sseLimit;
    if (t.sseExact) {
        SplitRaw(values, w.column);
        t.sse = PredictedSSE(s.Model.DesignX, k, P, w.column, values, t.coef.data(), w);
    } else {
        t.sse = t.sseBound;
    }
}

void IncrementalFit::CompleteTrial(const Session& s, int32_t k, const Real* values, TrialFit& t) {
    if (t.sseExact) return;
    t.sse = RowsSSE(s.Model.DesignX, t.coef.data(), fc_, s.Model.CoefCount, n_, y_, w_, k, values);
    t.sseExact = true;
}

void IncrementalFit::TakeTrial(Session& s, int32_t k, const Real* values, const TrialFit& t) {
    if (!t.sseExact) throw std::logic_error("IncrementalFit: a trial taken without its SSE");
    CurrentModel& m = s.Model;
    const int32_t P = m.CoefCount, fc = m.FirstCoef;
    SizeFitMatrices(s);
    WriteDesignColumn(m.DesignX, k, values, s.Data.ObsCount);
    for (int32_t i = fc; i <= P; ++i) {
        std::copy(t.A.row(U(i)) + fc, t.A.row(U(i)) + P + 1, m.NormalMatrix.row(U(i)) + fc);
        m.XtWY[U(i)] = t.b[U(i)];
        m.Coef[U(i)] = t.coef[U(i)];
        m.Aliased[U(i)] = t.aliased[U(i)];
    }
    m.AliasedCount = t.aliasedCount;
    s.Stats.MinAbsCoef = t.minAbsCoef;
    s.Stats.SSE = t.sse;
    RecordProbes(k, values);
    open_ = k;
}

void IncrementalFit::Screen(Session& s, int32_t k, const Real* values) {
    BeginTrials(s, k);
    FitTrial(s, k, values, own_, ownFit_);
    TakeTrial(s, k, values, ownFit_);
}

void IncrementalFit::Solve(Session& s, bool withAnova) {
    CurrentModel& m = s.Model;
    if (!valid_) Reset(s);
    Sync(s, 0);
    const int32_t P = m.CoefCount, fc = m.FirstCoef;
    SizeFitMatrices(s);
    for (int32_t i = fc; i <= P; ++i) {
        std::copy(xtwx_.row(U(i)) + fc, xtwx_.row(U(i)) + P + 1, m.NormalMatrix.row(U(i)) + fc);
        m.XtWY[U(i)] = xtwy_[U(i)];
    }
    means_[1] = 0;
    SolveInto(s, m.NormalMatrix, m.XtWY, m.Coef, means_, m.Aliased, m.AliasedCount, own_.ws);
    FitModel(s, withAnova, false);
}

void FitModelWithColumn(Session& s, IncrementalFit& fit, int32_t k, const Real* values) {
    fit.WriteColumn(s, k, values);
    fit.Solve(s, false);
}

}  // namespace velmora
