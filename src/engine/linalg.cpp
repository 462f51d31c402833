// normal equations and matrix inversion. See linalg.h for the contract of each routine.
#include "engine/linalg.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "engine/thread_pool.h"

namespace velmora {

namespace {

// Rows of X handled per tile of the product routines: the tile of X and the w·x buffer stay in
// the first-level caches while every accumulator of the block runs over it. Tiling changes
// nothing in the arithmetic: each accumulator is kept in memory between tiles at full 80-bit
// precision and continues its ascending sum where it stopped.
constexpr int32_t kRowTile = 64;

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

// One term of the sums below: its factor a and the values x[0..] it multiplies.
struct Term {
    Real a;
    const Real* x;
};

// s[c] := s[c] + a·x[c] for c = 0..3 over the terms term(t), t = first..last in that order: four
// sums side by side in the x87 registers, each adding its terms one by one.
template <class Terms>
inline void SumFour(Real* s, int32_t first, int32_t last, const Terms& term) {
    Real s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];
    for (int32_t t = first; t <= last; ++t) {
        const Term u = term(t);
        s0 = s0 + u.a * u.x[0];
        s1 = s1 + u.a * u.x[1];
        s2 = s2 + u.a * u.x[2];
        s3 = s3 + u.a * u.x[3];
    }
    s[0] = s0;
    s[1] = s1;
    s[2] = s2;
    s[3] = s3;
}

// The same for a single sum.
template <class Terms>
inline Real SumOne(Real s, int32_t first, int32_t last, const Terms& term) {
    for (int32_t t = first; t <= last; ++t) {
        const Term u = term(t);
        s = s + u.a * u.x[0];
    }
    return s;
}

// The product routines' one kernel. Over the rows 1..R, tile by tile, the shifted values
// x̃ = X[k][j] − mean[j] (X itself when `mean` is null; ỹ likewise with meanY) and w·x̃ are
// laid out row after row, and then
//   A[i][j] += Σ (w·x̃_i)·x̃_j  for the rows i = i0..iA and j = i..J (upper) or jFirst..J,
//   b[i]    += Σ (w·x̃_i)·ỹ    for i = i0..iB,
// every accumulator adding its terms one by one in ascending row order, kept in A and b at full
// precision between tiles. A or b may be null. Returns false, leaving the sums unfinished, when
// `abort` was set before a tile.
//
// Register blocking: two rows i, i+1 of A against two columns j, j+1 at a time keep four
// accumulators and four operands in the eight x87 registers, so each multiply-add costs one
// 80-bit load instead of 1.25 (80-bit loads are the bottleneck); a single row takes four columns
// at a time. With upper, the cell below the diagonal of each leading 2 × 2 block is formed in
// passing (in the rows' own storage); callers mirror the triangle afterwards.
bool TiledProducts(const Matrix& X, std::span<const Real> y, const Real* mean, Real meanY,
                   Matrix* A, Real* b, int32_t i0, int32_t iA, int32_t iB, int32_t jFirst,
                   int32_t J, bool upper, int32_t R, const Real* w, LinalgWorkspace& ws,
                   const std::atomic<bool>* abort) {
    if (!A) iA = i0 - 1;
    if (!b) iB = i0 - 1;
    const int32_t iLast = std::max(iA, iB);
    if (iLast < i0 || R < 1) return true;
    const int32_t lo = upper || !A ? i0 : std::min(i0, jFirst);
    const int32_t hi = A ? std::max(J, iLast) : iLast;
    const std::size_t width = U(hi + 1);
    if (ws.Tile.size() < width * kRowTile) ws.Tile.resize(width * kRowTile);
    if (ws.WTile.size() < width * kRowTile) ws.WTile.resize(width * kRowTile);
    if (ws.YTile.size() < U(kRowTile)) ws.YTile.resize(U(kRowTile));
    Real* xt = ws.Tile.data();
    Real* wt = ws.WTile.data();
    Real* yt = ws.YTile.data();

    for (int32_t k0 = 1; k0 <= R; k0 += kRowTile) {
        if (abort && abort->load(std::memory_order_relaxed)) return false;
        const int32_t k1 = std::min(R, k0 + kRowTile - 1);
        const int32_t T = k1 - k0 + 1;
        for (int32_t t = 0; t < T; ++t) {
            const Real* xr = X.row(U(k0 + t));
            const Real wk = w[k0 + t];
            Real* xs = xt + U(t) * width;
            Real* ws2 = wt + U(t) * width;
            for (int32_t j = lo; j <= hi; ++j) {
                const Real v = mean ? xr[j] - mean[j] : xr[j];
                xs[j] = v;
                if (j >= i0 && j <= iLast) ws2[j] = wk * v;
            }
            if (b) yt[t] = mean ? y[U(k0 + t)] - meanY : y[U(k0 + t)];
        }
        int32_t i = i0;
        for (; i + 1 <= iA; i += 2) {
            Real* Ai = A->row(U(i));
            Real* Ai1 = A->row(U(i + 1));
            int32_t j = upper ? i : jFirst;
            for (; j + 1 <= J; j += 2) {
                Real s00 = Ai[j], s01 = Ai[j + 1], s10 = Ai1[j], s11 = Ai1[j + 1];
                const Real* wr = wt + i;
                const Real* xr = xt + j;
                for (int32_t t = 0; t < T; ++t, wr += width, xr += width) {
                    const Real a = wr[0], c = wr[1];
                    const Real xa = xr[0], xb = xr[1];
                    s00 = s00 + a * xa;
                    s01 = s01 + a * xb;
                    s10 = s10 + c * xa;
                    s11 = s11 + c * xb;
                }
                Ai[j] = s00;
                Ai[j + 1] = s01;
                Ai1[j] = s10;
                Ai1[j + 1] = s11;
            }
            if (j <= J) {
                Real s0 = Ai[j], s1 = Ai1[j];
                const Real* wr = wt + i;
                const Real* xr = xt + j;
                for (int32_t t = 0; t < T; ++t, wr += width, xr += width) {
                    const Real xa = xr[0];
                    s0 = s0 + wr[0] * xa;
                    s1 = s1 + wr[1] * xa;
                }
                Ai[j] = s0;
                Ai1[j] = s1;
            }
        }
        for (int32_t r = i; r <= iA; ++r) {
            // A single row: four columns at a time.
            Real* Ai = A->row(U(r));
            int32_t j = upper ? r : jFirst;
            for (; j + 3 <= J; j += 4)
                SumFour(Ai + j, 0, T - 1, [&](int32_t t) {
                    return Term{wt[U(t) * width + U(r)], xt + U(t) * width + U(j)};
                });
            for (; j <= J; ++j)
                Ai[j] = SumOne(Ai[j], 0, T - 1, [&](int32_t t) {
                    return Term{wt[U(t) * width + U(r)], xt + U(t) * width + U(j)};
                });
        }
        // b two rows at a time.
        int32_t r = i0;
        for (; r + 1 <= iB; r += 2) {
            Real b0 = b[r], b1 = b[r + 1];
            const Real* wr = wt + r;
            for (int32_t t = 0; t < T; ++t, wr += width) {
                b0 = b0 + wr[0] * yt[t];
                b1 = b1 + wr[1] * yt[t];
            }
            b[r] = b0;
            b[r + 1] = b1;
        }
        if (r == iB) {
            Real sb = b[r];
            const Real* wr = wt + r;
            for (int32_t t = 0; t < T; ++t, wr += width) sb = sb + wr[0] * yt[t];
            b[r] = sb;
        }
    }
    return true;
}

// MulXtWX / MulXtWY: the unshifted rectangle, A rows fc..I (null: none) by columns fc..J and
// b[fc..Ib] (empty: none), cleared first.
void WeightedProducts(const Matrix& X, Matrix* A, int32_t I, int32_t J, std::span<const Real> y,
                      std::span<Real> b, int32_t Ib, int32_t R, int32_t fc, const RealVec& w,
                      LinalgWorkspace& ws) {
    const bool withA = A != nullptr && I >= fc && J >= fc;
    const bool withB = !b.empty() && Ib >= fc;
    if (withA)
        for (int32_t i = fc; i <= I; ++i) std::fill(A->row(U(i)) + fc, A->row(U(i)) + J + 1, 0.0L);
    if (withB) std::fill(b.begin() + fc, b.begin() + Ib + 1, 0.0L);
    TiledProducts(X, y, nullptr, 0, withA ? A : nullptr, withB ? b.data() : nullptr, fc, I, Ib, fc,
                  J, /*upper=*/false, R, w.data(), ws, nullptr);
}

}  // namespace

void LinalgWorkspace::EnsureLU(int32_t n) {
    const std::size_t side = U(std::max(n, 0) + 1);
    if (M.rows() < side || M.cols() < side) M.resize(side, side);
    if (Inv.rows() < side || Inv.cols() < side) Inv.resize(side, side);
    if (Perm.size() < side) Perm.resize(side);
}

void LinalgWorkspace::Release() {
    M.clear();
    Inv.clear();
    B.clear();
    Perm.clear();
    Perm.shrink_to_fit();
    S.clear();
    C.clear();
    M2.clear();
    Vx.clear();
    for (RealVec* v :
         {&Scale, &Pivot, &MeanX, &Uncentred, &Shift, &Tile, &WTile, &YTile, &B2, &Residual}) {
        v->clear();
        v->shrink_to_fit();
    }
    Kept.clear();
    Kept.shrink_to_fit();
}

void Transpose(const Matrix& X, Matrix& Xt, int32_t L, int32_t R, int32_t firstCoef,
               int32_t coefDim) {
    const std::size_t rows = U(std::max(coefDim, 0)), cols = U(std::max(R, 0) + 1);
    if (Xt.rows() != rows || Xt.cols() != cols) Xt.resizeKeep(rows, cols);
    for (int32_t j = firstCoef; j <= L; ++j)
        for (int32_t i = 1; i <= R; ++i) Xt(U(j), U(i)) = X(U(i), U(j));
}

void MulXtWX(const Matrix& X, Matrix& A, int32_t I, int32_t J, int32_t R, int32_t firstCoef,
             const RealVec& w, LinalgWorkspace& ws) {
    WeightedProducts(X, &A, I, J, {}, {}, 0, R, firstCoef, w, ws);
}

void MulXtWY(const Matrix& X, std::span<const Real> y, std::span<Real> b, int32_t I,
             int32_t /*unusedBound*/, int32_t R, int32_t firstCoef, const RealVec& w,
             LinalgWorkspace& ws) {
    WeightedProducts(X, nullptr, 0, 0, y, b, I, R, firstCoef, w, ws);
}

void MulXtWXAndXtWY(const Matrix& X, std::span<const Real> y, Matrix& A, std::span<Real> b,
                    int32_t P, int32_t R, int32_t firstCoef, const RealVec& w,
                    LinalgWorkspace& ws) {
    WeightedProducts(X, &A, P, P, y, b, P, R, firstCoef, w, ws);
}

void MulMatVec(const Matrix& A, std::span<const Real> b, std::span<Real> c, int32_t I, int32_t J,
               int32_t firstCoef) {
    for (int32_t i = firstCoef; i <= I; ++i) {
        const Real* Ai = A.row(U(i));
        Real s = 0;
        for (int32_t j = firstCoef; j <= J; ++j) s = s + b[U(j)] * Ai[j];
        c[U(i)] = s;
    }
}

int32_t InvertLU(int32_t m, Matrix& A, Matrix& Inv, IntVec& perm) {
    if (perm.size() < U(std::max(m, 0) + 1)) perm.resize(U(std::max(m, 0) + 1));
    for (int32_t i = 1; i <= m; ++i) perm[U(i)] = i;
    if (m < 1) return 1;

    // Elimination with partial pivoting.
    bool stopped = false;
    for (int32_t i = 1; i <= m - 1; ++i) {
        int32_t p = i;
        Real mx = std::fabs(A(U(i), U(i)));
        for (int32_t r = i + 1; r <= m; ++r) {
            const Real v = std::fabs(A(U(r), U(i)));
            if (v > mx) {
                mx = v;
                p = r;
            }
        }
        if (mx == 0) {
            stopped = true;
            break;
        }
        if (p != i) {
            std::swap(perm[U(i)], perm[U(p)]);
            Real* ri = A.row(U(i));
            Real* rp = A.row(U(p));
            for (int32_t j = 1; j <= m; ++j) std::swap(ri[j], rp[j]);
        }
        const Real* Ai = A.row(U(i));
        const Real piv = Ai[i];
        for (int32_t r = i + 1; r <= m; ++r) {
            Real* Ar = A.row(U(r));
            Ar[i] = Ar[i] / piv;
            const Real f = Ar[i];
            for (int32_t j = i + 1; j <= m; ++j) Ar[j] = Ar[j] - f * Ai[j];
        }
    }
    if (stopped || A(U(m), U(m)) == 0) return 2;

    // Inverse of L (unit diagonal) below the diagonal of Inv, column by column.
    for (int32_t j = 1; j <= m - 1; ++j) {
        Inv(U(j + 1), U(j)) = -A(U(j + 1), U(j));
        for (int32_t r = j + 2; r <= m; ++r) {
            const Real* Ar = A.row(U(r));
            Real s = -Ar[j];
            for (int32_t k = j + 1; k <= r - 1; ++k) s = s - Ar[k] * Inv(U(k), U(j));
            Inv(U(r), U(j)) = s;
        }
    }
    // Inverse of U on and above the diagonal of Inv, column by column.
    for (int32_t j = 1; j <= m; ++j) {
        Inv(U(j), U(j)) = 1 / A(U(j), U(j));
        for (int32_t wr = j - 1; wr >= 1; --wr) {
            const Real* Aw = A.row(U(wr));
            Real s = 0;
            for (int32_t k = wr + 1; k <= j; ++k) s = s - Aw[k] * Inv(U(k), U(j));
            Inv(U(wr), U(j)) = s / Aw[wr];
        }
    }
    // U⁻¹·L⁻¹ into A. For j ≥ i the sum over k = j+1..m is formed from 0 and then added to
    // Inv[i][j] (the reference "Inv[i][j] + Σ").
    for (int32_t i = 1; i <= m; ++i) {
        const Real* Ii = Inv.row(U(i));
        Real* Ai = A.row(U(i));
        for (int32_t j = 1; j <= m; ++j) {
            if (j < i) {
                Real s = 0;
                for (int32_t k = i; k <= m; ++k) s = s + Ii[k] * Inv(U(k), U(j));
                Ai[j] = s;
            } else {
                Real s = 0;
                for (int32_t k = j + 1; k <= m; ++k) s = s + Ii[k] * Inv(U(k), U(j));
                Ai[j] = Ii[j] + s;
            }
        }
    }
    // Undo the row exchanges as a column permutation.
    for (int32_t j = 1; j <= m; ++j) {
        const std::size_t pj = U(perm[U(j)]);
        for (int32_t r = 1; r <= m; ++r) Inv(U(r), pj) = A(U(r), U(j));
    }
    return 0;
}

bool InvertSubmatrix(Matrix& A, int32_t n, int32_t firstCoef, LinalgWorkspace& ws) {
    const int32_t d = firstCoef - 1;
    const int32_t m = n - d;
    ws.EnsureLU(n);
    for (int32_t i = firstCoef; i <= n; ++i) {
        const Real* Ai = A.row(U(i));
        Real* Mi = ws.M.row(U(i - d));
        for (int32_t j = firstCoef; j <= n; ++j) Mi[j - d] = Ai[j];
    }
    const int32_t code = InvertLU(m, ws.M, ws.Inv, ws.Perm);
    for (int32_t i = firstCoef; i <= n; ++i) {
        Real* Ai = A.row(U(i));
        if (code == 0) {
            const Real* Ii = ws.Inv.row(U(i - d));
            for (int32_t j = firstCoef; j <= n; ++j) Ai[j] = Ii[j - d];
        } else {
            // The reference fresh Inv is all 0 and InvertLU leaves it unwritten after a failure.
            for (int32_t j = firstCoef; j <= n; ++j) Ai[j] = 0;
        }
    }
    return code == 0;
}

bool InvertGaussJordan(Matrix& A, int32_t n, int32_t firstCoef, int32_t coefDim,
                       LinalgWorkspace& ws) {
    constexpr int kSlots = 1000;
    bool used[kSlots] = {};
    int32_t col[kSlots] = {};
    for (int32_t s = firstCoef; s <= n; ++s) {
        col[s] = 0;
        Real mx = 0;
        int32_t c = 0;
        const Real* As = A.row(U(s));
        for (int32_t j = firstCoef; j <= n; ++j) {
            if (!used[j] && std::fabs(As[j]) > mx) {
                mx = std::fabs(As[j]);
                c = j;
            }
        }
        if (mx < kGaussJordanPivotMin) return false;
        const Real p = A(U(s), U(c));
        for (int32_t i = firstCoef; i <= n; ++i) {
            if (i == s) continue;
            Real* Ai = A.row(U(i));
            const Real aic = Ai[c];
            for (int32_t j = firstCoef; j <= n; ++j) {
                if (j == c) continue;
                Ai[j] = Ai[j] - aic * As[j] / p;
            }
        }
        for (int32_t i = firstCoef; i <= n; ++i)
            if (i != s) A(U(i), U(c)) = -A(U(i), U(c)) / p;
        Real* Asw = A.row(U(s));
        for (int32_t j = firstCoef; j <= n; ++j)
            if (j != c) Asw[j] = Asw[j] / p;
        Asw[c] = 1 / p;
        col[s] = c;
        used[c] = true;
    }
    // Unscramble: first rows to their pivot columns' places, then columns back.
    const std::size_t dim = U(std::max(coefDim, n + 1));
    ws.B = A;
    A.resize(dim, dim, 0.0L);
    for (int32_t i = firstCoef; i <= n; ++i)
        for (int32_t j = firstCoef; j <= n; ++j) A(U(col[i]), U(j)) = ws.B(U(i), U(j));
    ws.B = A;
    A.resize(dim, dim, 0.0L);
    for (int32_t i = firstCoef; i <= n; ++i)
        for (int32_t r = firstCoef; r <= n; ++r) A(U(r), U(i)) = ws.B(U(r), U(col[i]));
    return true;
}

bool InvertMatrix(Matrix& A, int32_t n, int32_t coefCount, int32_t firstCoef, int32_t coefDim,
                  LinalgWorkspace& ws) {
    uint8_t flags[1000];
    const std::size_t slots = U(std::clamp(n + 1, 0, 1000));
    return InvertNormalBlock(A, firstCoef, n, coefCount == 2 && firstCoef == 2, coefDim, ws,
                             std::span<uint8_t>(flags, slots));
}

namespace {

void ZeroBlock(Matrix& A, int32_t first, int32_t n) {
    for (int32_t i = first; i <= n; ++i) std::fill(A.row(U(i)) + first, A.row(U(i)) + n + 1, 0.0L);
}

bool RunPath(Matrix& A, int32_t first, int32_t n, bool gaussJordan, int32_t coefDim,
             LinalgWorkspace& ws) {
    if (gaussJordan) return InvertGaussJordan(A, n, first, coefDim, ws);
    return InvertSubmatrix(A, n, first, ws);
}

}  // namespace

bool InvertNormalBlock(Matrix& A, int32_t first, int32_t n, bool gaussJordan, int32_t coefDim,
                       LinalgWorkspace& ws, std::span<uint8_t> aliased,
                       std::span<const Real> reference) {
    if (n < first) return true;
    const std::size_t side = U(n + 1);
    if (ws.Scale.size() < side) ws.Scale.resize(side);
    if (ws.Pivot.size() < side) ws.Pivot.resize(side);
    if (ws.Kept.size() < side) ws.Kept.resize(side);
    if (ws.S.rows() < side || ws.S.cols() < side) ws.S.resize(side, side);
    Real* scale = ws.Scale.data();
    Real* pivot = ws.Pivot.data();

    // Powers of two bring every diagonal into [1/4, 2): the scaling is exact, so it changes the
    // pivot tests and nothing else. A zero (or, by rounding, negative) diagonal is a zero column.
    for (int32_t k = first; k <= n; ++k) {
        const Real d = A(U(k), U(k));
        bool out = d == 0 || d < 0;
        if (!reference.empty() && d <= kAliasTolerance * reference[U(k)]) out = true;
        aliased[U(k)] = out ? 1 : 0;
        scale[k] = 1;
        if (d > 0 && std::isfinite(d)) {
            int e = 0;
            (void)std::frexp(d, &e);
            scale[k] = std::ldexp(1.0L, -(e / 2));
        }
    }

    // LDLᵀ of the scaled block in the terms' order: the pivot of term k is the part of its
    // (scaled) column that the kept terms before it do not explain. Below the tolerance the term
    // is aliased and takes no further part, as a pivoted QR of the design would drop it.
    // ws.S holds G = L·D below the diagonal and L above it (S(j, k) = L[k][j]).
    Matrix& S = ws.S;
    for (int32_t k = first; k <= n; ++k) {
        if (aliased[U(k)]) continue;
        const Real sk = scale[k];
        const Real diag = A(U(k), U(k)) * sk * sk;
        Real d = diag;
        Real* Sk = S.row(U(k));
        for (int32_t j = first; j < k; ++j)
            if (!aliased[U(j)]) d = d - Sk[j] * S(U(j), U(k));
        if (d < kAliasTolerance * diag) {
            aliased[U(k)] = 1;
            continue;
        }
        pivot[k] = d;
        for (int32_t i = k + 1; i <= n; ++i) {
            if (aliased[U(i)]) continue;
            Real g = A(U(i), U(k)) * scale[i] * sk;
            const Real* Si = S.row(U(i));
            for (int32_t j = first; j < k; ++j)
                if (!aliased[U(j)]) g = g - Si[j] * S(U(j), U(k));
            S(U(i), U(k)) = g;
            S(U(k), U(i)) = g / d;
        }
    }

    int32_t* kept = ws.Kept.data();
    int32_t r = 0;
    for (int32_t k = first; k <= n; ++k)
        if (!aliased[U(k)]) kept[r++] = k;

    auto failed = [&] {
        ZeroBlock(A, first, n);
        for (int32_t k = first; k <= n; ++k) aliased[U(k)] = 1;
        return false;
    };

    if (r == n - first + 1) {
        for (int32_t i = first; i <= n; ++i) {
            Real* Ai = A.row(U(i));
            for (int32_t j = first; j <= n; ++j) Ai[j] = Ai[j] * (scale[i] * scale[j]);
        }
        if (!RunPath(A, first, n, gaussJordan, coefDim, ws)) return failed();
        for (int32_t i = first; i <= n; ++i) {
            Real* Ai = A.row(U(i));
            for (int32_t j = first; j <= n; ++j) Ai[j] = Ai[j] * (scale[i] * scale[j]);
        }
        return true;
    }

    // Some terms are aliased: invert the block of the others and put it back in their places.
    if (r > 0) {
        Matrix& C = ws.C;
        if (C.rows() < side || C.cols() < side) C.resize(side, side);
        for (int32_t a = 0; a < r; ++a)
            for (int32_t b = 0; b < r; ++b) {
                const int32_t ka = kept[a], kb = kept[b];
                C(U(first + a), U(first + b)) = A(U(ka), U(kb)) * (scale[ka] * scale[kb]);
            }
        if (!RunPath(C, first, first + r - 1, gaussJordan, coefDim, ws)) return failed();
        ZeroBlock(A, first, n);
        for (int32_t a = 0; a < r; ++a)
            for (int32_t b = 0; b < r; ++b) {
                const int32_t ka = kept[a], kb = kept[b];
                A(U(ka), U(kb)) = C(U(first + a), U(first + b)) * (scale[ka] * scale[kb]);
            }
    } else {
        ZeroBlock(A, first, n);
    }
    return true;
}

namespace {

// sum[j] := Σ w·X[k][j] for j = j0..j1 over rows 1..R, ascending from 0; four columns at a time,
// their sums in registers.
void WeightedColumnSums(const Matrix& X, const RealVec& w, int32_t j0, int32_t j1, int32_t R,
                        Real* sum) {
    auto term = [&](int32_t j) {
        return [&, j](int32_t k) { return Term{w[U(k)], X.row(U(k)) + j}; };
    };
    int32_t j = j0;
    for (; j + 3 <= j1; j += 4) {
        std::fill(sum + j, sum + j + 4, 0.0L);
        SumFour(sum + j, 1, R, term(j));
    }
    for (; j <= j1; ++j) sum[j] = SumOne(0.0L, 1, R, term(j));
}

}  // namespace

void WeightedColumnMeans(const Matrix& X, std::span<const Real> y, int32_t last, int32_t R,
                         const RealVec& w, std::span<Real> mean, Real& meanY, Matrix& A,
                         std::span<Real> b, ThreadPool* pool) {
    mean[1] = 0;
    Real* sum = mean.data();
    const int64_t work = static_cast<int64_t>(std::max(R, 0)) * std::max(last - 1, 0);
    ForEachRange(pool, work, 2, last,
                 [&](int32_t j0, int32_t j1) { WeightedColumnSums(X, w, j0, j1, R, sum); });
    Real sy = 0, sw = 0;
    for (int32_t k = 1; k <= R; ++k) {
        const Real wk = w[U(k)];
        sy = sy + wk * y[U(k)];
        sw = sw + wk;
    }
    A(1, 1) = sw;
    for (int32_t j = 2; j <= last; ++j) {
        const Real total = mean[U(j)];
        mean[U(j)] = ShiftOfMean(total / sw);
        A(1, U(j)) = A(U(j), 1) = ShiftedSum(total, sw, mean[U(j)]);
    }
    meanY = ShiftOfMean(sy / sw);
    b[1] = ShiftedSum(sy, sw, meanY);
}

void ShiftedProducts(const Matrix& X, std::span<const Real> y, std::span<const Real> mean,
                     Real meanY, Matrix& A, std::span<Real> b, int32_t P, int32_t R, int32_t fc,
                     const RealVec& w, LinalgWorkspace& ws) {
    // With a0 the constant's row comes from WeightedColumnMeans.
    fc = std::max(fc, 2);
    ShiftedProductRows(X, y, mean, meanY, A, b, fc, P, P, R, w, ws);
    MirrorShiftedProducts(A, fc, P);
}

void MirrorShiftedProducts(Matrix& A, int32_t first, int32_t P) {
    for (int32_t i = first; i <= P; ++i)
        for (int32_t j = i + 1; j <= P; ++j) A(U(j), U(i)) = A(U(i), U(j));
}

bool ShiftedProductRows(const Matrix& X, std::span<const Real> y, std::span<const Real> mean,
                        Real meanY, Matrix& A, std::span<Real> b, int32_t i0, int32_t i1, int32_t P,
                        int32_t R, const RealVec& w, LinalgWorkspace& ws,
                        const std::atomic<bool>* abort) {
    for (int32_t i = i0; i <= i1; ++i) {
        std::fill(A.row(U(i)) + i0, A.row(U(i)) + P + 1, 0.0L);
        b[U(i)] = 0;
    }
    return TiledProducts(X, y, mean.data(), meanY, &A, b.data(), i0, i1, i1, i0, P,
                         /*upper=*/true, R, w.data(), ws, abort);
}

namespace {

// The solved block's equations kept before the inversion overwrites them: one step of iterative
// refinement with the residual b − M·c formed in doubled precision removes the error of the
// inversion itself, which grows with the square of the design's condition (the error of forming
// M and b from the data remains).
void KeepEquations(const Matrix& A, std::span<const Real> b, int32_t first, int32_t n,
                   LinalgWorkspace& ws) {
    const std::size_t side = U(n + 1);
    if (ws.M2.rows() < side || ws.M2.cols() < side) ws.M2.resize(side, side);
    if (ws.B2.size() < side) ws.B2.resize(side);
    for (int32_t i = first; i <= n; ++i) {
        std::copy(A.row(U(i)) + first, A.row(U(i)) + n + 1, ws.M2.row(U(i)) + first);
        ws.B2[U(i)] = b[U(i)];
    }
}

// Error-free transformations in extended precision (Dekker's product with Veltkamp's split
// at 2^32 + 1 for the 64-bit significand, Knuth's sum): the residual below is accumulated as if
// in twice the precision, at hardware speed.
inline void Split(Real a, Real& hi, Real& lo) {
    const Real c = 4294967297.0L * a;
    hi = c - (c - a);
    lo = a - hi;
}

inline Real TwoProduct(Real a, Real b, Real& err) {
    const Real p = a * b;
    Real ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return p;
}

inline Real TwoSum(Real a, Real b, Real& err) {
    const Real s = a + b;
    const Real bb = s - a;
    err = (a - (s - bb)) + (b - bb);
    return s;
}

void Refine(const Matrix& V, std::span<Real> c, const Real* rhs, int32_t first, int32_t n,
            std::span<const uint8_t> aliased, LinalgWorkspace& ws) {
    const std::size_t side = U(n + 1);
    if (ws.Residual.size() < side) ws.Residual.resize(side);
    Real* rho = ws.Residual.data();
    for (int32_t i = first; i <= n; ++i) {
        if (aliased[U(i)]) {
            rho[i] = 0;
            continue;
        }
        const Real* Mi = ws.M2.row(U(i));
        Real sum = rhs[i], comp = 0;
        for (int32_t j = first; j <= n; ++j) {
            if (aliased[U(j)]) continue;
            Real ep, es;
            const Real p = TwoProduct(-Mi[j], c[U(j)], ep);
            sum = TwoSum(sum, p, es);
            comp = comp + (ep + es);
        }
        rho[i] = sum + comp;
    }
    for (int32_t i = first; i <= n; ++i) {
        if (aliased[U(i)]) continue;
        const Real* Vi = V.row(U(i));
        Real d = 0;
        for (int32_t j = first; j <= n; ++j) d = d + Vi[j] * rho[j];
        if (std::isfinite(d)) c[U(i)] = c[U(i)] + d;
    }
}

}  // namespace

int32_t SolveNormalEquations(Matrix& A, std::span<Real> b, std::span<const Real> mean, Real meanY,
                             std::span<Real> c, int32_t P, int32_t fc, bool gaussJordan,
                             int32_t coefDim, LinalgWorkspace& ws, std::span<uint8_t> aliased) {
    for (int32_t k = fc; k <= P; ++k) aliased[U(k)] = 0;
    auto count = [&] {
        int32_t n = 0;
        for (int32_t k = fc; k <= P; ++k) n += aliased[U(k)] ? 1 : 0;
        return n;
    };
    if (fc != 1) {
        KeepEquations(A, b, fc, P, ws);
        InvertNormalBlock(A, fc, P, gaussJordan, coefDim, ws, aliased);
        MulMatVec(A, b, c, P, P, fc);
        Refine(A, c, ws.B2.data(), fc, P, aliased, ws);
        for (int32_t k = fc; k <= P; ++k)
            if (aliased[U(k)]) c[U(k)] = 0;
        return count();
    }

    constexpr Real nan = std::numeric_limits<Real>::quiet_NaN();
    const Real W = A(1, 1);
    if (!(W > 0)) {
        // No weight: nothing can be estimated.
        for (int32_t i = 1; i <= P; ++i) {
            std::fill(A.row(U(i)) + 1, A.row(U(i)) + P + 1, nan);
            c[U(i)] = nan;
        }
        return 0;
    }
    // Eliminating the a0 row centres the block about the corrected means x̄ = mean + Σw·x̃/W.
    const std::size_t side = U(P + 1);
    if (ws.MeanX.size() < side) ws.MeanX.resize(side);
    if (ws.Uncentred.size() < side) ws.Uncentred.resize(side);
    Real* xbar = ws.MeanX.data();
    Real* uncentred = ws.Uncentred.data();
    const Real* A1 = A.row(1);
    for (int32_t i = 2; i <= P; ++i) {
        Real* Ai = A.row(U(i));
        for (int32_t j = 2; j <= P; ++j) Ai[j] = Ai[j] - (A1[i] * A1[j]) / W;
    }
    const Real b1 = b[1];
    for (int32_t i = 2; i <= P; ++i) b[U(i)] = b[U(i)] - (A1[i] * b1) / W;
    for (int32_t j = 2; j <= P; ++j) {
        xbar[j] = mean[U(j)] + A1[j] / W;
        // Σ w·x² of the column: a centred square sum that small beside it is a constant column.
        uncentred[j] = A(U(j), U(j)) + W * (xbar[j] * xbar[j]);
    }
    const Real ybar = meanY + b1 / W;

    if (P >= 2) {
        KeepEquations(A, b, 2, P, ws);
        InvertNormalBlock(A, 2, P, false, coefDim, ws, aliased,
                          std::span<const Real>(uncentred, side));
        MulMatVec(A, b, c, P, P, 2);
        Refine(A, c, ws.B2.data(), 2, P, aliased, ws);
        for (int32_t k = 2; k <= P; ++k)
            if (aliased[U(k)]) c[U(k)] = 0;
    }
    // a0 and the a0 row and column of the inverse of XᵀWX from the centred block V:
    // a0 = ȳ − Σ a_j·x̄_j, inv[1][j] = −(V·x̄)_j, inv[1][1] = 1/W + x̄ᵀ·V·x̄.
    Real a0 = ybar;
    for (int32_t j = 2; j <= P; ++j)
        if (!aliased[U(j)]) a0 = a0 - c[U(j)] * xbar[j];
    c[1] = a0;
    // u = V·x̄, refined like the coefficients: x̄ᵀu cancels heavily when slopes are ill-determined.
    if (ws.Vx.size() < side) ws.Vx.resize(side);
    Real* u = ws.Vx.data();
    for (int32_t j = 2; j <= P; ++j) {
        Real v = 0;
        if (!aliased[U(j)]) {
            const Real* Aj = A.row(U(j));
            for (int32_t i = 2; i <= P; ++i)
                if (!aliased[U(i)]) v = v + Aj[i] * xbar[i];
        }
        u[j] = v;
    }
    if (P >= 2) Refine(A, std::span<Real>(u, side), xbar, 2, P, aliased, ws);
    Real v11 = 1 / W;
    for (int32_t j = 2; j <= P; ++j) {
        if (!aliased[U(j)]) v11 = v11 + xbar[j] * u[j];
        A(1, U(j)) = -u[j];
        A(U(j), 1) = -u[j];
    }
    A(1, 1) = v11;
    return count();
}

bool SolveWeightedLeastSquares(const Matrix& X, std::span<const Real> y, Matrix& A,
                               std::span<Real> b, std::span<Real> c, int32_t last, int32_t R,
                               int32_t firstCoef, int32_t coefCount, int32_t coefDim,
                               const RealVec& w, LinalgWorkspace& ws) {
    const std::size_t side = U(std::max(last, 1) + 1);
    RealVec& mean = ws.Shift;
    if (mean.size() < side) mean.resize(side);
    Real meanY = 0;
    if (firstCoef == 1)
        WeightedColumnMeans(X, y, last, R, w, mean, meanY, A, b);
    else
        std::fill(mean.begin(), mean.begin() + static_cast<std::ptrdiff_t>(side), 0.0L);
    ShiftedProducts(X, y, mean, meanY, A, b, last, R, firstCoef, w, ws);
    uint8_t flags[1000];
    const int32_t aliasedCount = SolveNormalEquations(
        A, b, mean, meanY, c, last, firstCoef, coefCount == 2 && firstCoef == 2, coefDim, ws,
        std::span<uint8_t>(flags, U(std::clamp(last + 1, 0, 1000))));
    return aliasedCount < last - firstCoef + 1 || last < firstCoef;
}

}  // namespace velmora
