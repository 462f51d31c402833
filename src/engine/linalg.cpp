// normal equations and matrix inversion. See linalg.h for the contract of each routine.
#include "engine/linalg.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Rows of X handled per tile of the product routines: the tile of X and the w·x buffer stay in
// the first-level caches while every accumulator of the block runs over it. Tiling changes
// nothing in the arithmetic: each accumulator is kept in memory between tiles at full 80-bit
// precision and continues its ascending sum where it stopped.
constexpr int32_t kRowTile = 64;

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

// The core of MulXtWX and MulXtWY. For each tile of rows and each column i of the block, the
// products wx[k] = w[k]·X[k][i] are formed once and reused by every accumulator A[i][j] (and
// b[i]) of that column. A may be null (only XᵀWy) and y/b may be empty (only XᵀWX).
//
// Register blocking: two rows i, i+1 of A against two columns j, j+1 at a time keep four
// accumulators and four operands in the eight x87 registers, so each multiply-add costs one
// 80-bit load instead of 1.25 (80-bit loads are the bottleneck). Each accumulator still adds its
// own terms one by one in ascending k, so the sums are bit-identical to the plain loops.
void WeightedProducts(const Matrix& X, Matrix* A, int32_t I, int32_t J, std::span<const Real> y,
                      std::span<Real> b, int32_t Ib, int32_t R, int32_t fc, const RealVec& w,
                      LinalgWorkspace& ws) {
    const bool withA = A != nullptr && I >= fc && J >= fc;
    const bool withB = !b.empty() && Ib >= fc;
    if (withA)
        for (int32_t i = fc; i <= I; ++i) std::fill(A->row(U(i)) + fc, A->row(U(i)) + J + 1, 0.0L);
    if (withB) std::fill(b.begin() + fc, b.begin() + Ib + 1, 0.0L);
    if ((!withA && !withB) || R < 1) return;

    if (ws.WX.size() < U(2 * kRowTile)) ws.WX.resize(U(2 * kRowTile));
    Real* wx = ws.WX.data();
    const Real* wv = w.data();
    const int32_t iLast = std::max(withA ? I : fc - 1, withB ? Ib : fc - 1);
    const std::size_t stride = X.cols();

    for (int32_t k0 = 1; k0 <= R; k0 += kRowTile) {
        const int32_t k1 = std::min(R, k0 + kRowTile - 1);
        const int32_t T = k1 - k0 + 1;
        const Real* x0 = X.row(U(k0));  // row k0 + t starts at x0 + t·stride
        int32_t i = fc;
        while (i <= iLast) {
            if (withA && i + 1 <= I) {
                // Rows i and i+1 of A: wx[2t] = w·X[k][i], wx[2t+1] = w·X[k][i+1].
                for (int32_t t = 0; t < T; ++t) {
                    const Real* xr = x0 + U(t) * stride;
                    wx[2 * t] = wv[k0 + t] * xr[i];
                    wx[2 * t + 1] = wv[k0 + t] * xr[i + 1];
                }
                Real* Ai = A->row(U(i));
                Real* Ai1 = A->row(U(i + 1));
                int32_t j = fc;
                for (; j + 1 <= J; j += 2) {
                    Real s00 = Ai[j], s01 = Ai[j + 1], s10 = Ai1[j], s11 = Ai1[j + 1];
                    const Real* xr = x0 + j;
                    for (int32_t t = 0; t < T; ++t, xr += stride) {
                        const Real xa = xr[0], xb = xr[1];
                        const Real a = wx[2 * t], c = wx[2 * t + 1];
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
                    const Real* xr = x0 + j;
                    for (int32_t t = 0; t < T; ++t, xr += stride) {
                        const Real xa = xr[0];
                        s0 = s0 + wx[2 * t] * xa;
                        s1 = s1 + wx[2 * t + 1] * xa;
                    }
                    Ai[j] = s0;
                    Ai1[j] = s1;
                }
                if (withB) {
                    for (int32_t r = 0; r < 2; ++r) {
                        if (i + r > Ib) break;
                        Real sb = b[U(i + r)];
                        for (int32_t t = 0; t < T; ++t) sb = sb + wx[2 * t + r] * y[U(k0 + t)];
                        b[U(i + r)] = sb;
                    }
                }
                i += 2;
                continue;
            }
            // A single column i (the last row of an odd block, or XᵀWy alone).
            for (int32_t t = 0; t < T; ++t) wx[t] = wv[k0 + t] * x0[U(t) * stride + U(i)];
            if (withA && i <= I) {
                Real* Ai = A->row(U(i));
                int32_t j = fc;
                for (; j + 3 <= J; j += 4) {
                    Real s0 = Ai[j], s1 = Ai[j + 1], s2 = Ai[j + 2], s3 = Ai[j + 3];
                    const Real* xr = x0 + j;
                    for (int32_t t = 0; t < T; ++t, xr += stride) {
                        const Real a = wx[t];
                        s0 = s0 + a * xr[0];
                        s1 = s1 + a * xr[1];
                        s2 = s2 + a * xr[2];
                        s3 = s3 + a * xr[3];
                    }
                    Ai[j] = s0;
                    Ai[j + 1] = s1;
                    Ai[j + 2] = s2;
                    Ai[j + 3] = s3;
                }
                for (; j <= J; ++j) {
                    Real s0 = Ai[j];
                    const Real* xr = x0 + j;
                    for (int32_t t = 0; t < T; ++t, xr += stride) s0 = s0 + wx[t] * xr[0];
                    Ai[j] = s0;
                }
            }
            if (withB && i <= Ib) {
                Real sb = b[U(i)];
                for (int32_t t = 0; t < T; ++t) sb = sb + wx[t] * y[U(k0 + t)];
                b[U(i)] = sb;
            }
            ++i;
        }
    }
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
    WX.clear();
    WX.shrink_to_fit();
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
    if (coefCount == 2 && firstCoef == 2) {
        if (InvertGaussJordan(A, n, firstCoef, coefDim, ws)) return true;
        // a failed single-coefficient inversion leaves a zero block, as the LU
        // path does for a singular block, so the coefficient comes out 0.
        for (int32_t i = firstCoef; i <= n; ++i)
            for (int32_t j = firstCoef; j <= n; ++j) A(U(i), U(j)) = 0;
        return false;
    }
    return InvertSubmatrix(A, n, firstCoef, ws);
}

bool SolveWeightedLeastSquares(const Matrix& X, std::span<const Real> y, Matrix& A,
                               std::span<Real> b, std::span<Real> c, int32_t last, int32_t R,
                               int32_t firstCoef, int32_t coefCount, int32_t coefDim,
                               const RealVec& w, LinalgWorkspace& ws) {
    MulXtWXAndXtWY(X, y, A, b, last, R, firstCoef, w, ws);
    const bool ok = InvertMatrix(A, last, coefCount, firstCoef, coefDim, ws);
    MulMatVec(A, b, c, last, last, firstCoef);
    return ok;
}

}  // namespace velmora
