// normal equations and matrix inversion.
#include "engine/linalg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// Compares the first 10 bytes of each value rather than using ==, so a pair of NaNs with the same
// bits counts as equal while 0 and -0 count as different.
bool SameBits(Real a, Real b) {
    // 80 significant bits of the x87 format; the padding bytes are not compared.
    return std::memcmp(&a, &b, 10) == 0;
}

// Returns a (rows + 1) × (cols + 1) matrix that is read from index 1, with row 0 and column 0 left
// at zero. Each cell takes two draws in row-major order, so one seed always gives the same matrix.
// The second draw, scaled by 1e-10, sets low bits of the extended mantissa that a single double
// draw would leave at zero.
Matrix RandomMatrix(std::mt19937_64& rng, int32_t rows, int32_t cols, Real scale = 1) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Matrix M(static_cast<size_t>(rows + 1), static_cast<size_t>(cols + 1), 0.0L);
    for (int32_t i = 1; i <= rows; ++i)
        for (int32_t j = 1; j <= cols; ++j)
            M(i, j) = scale * (static_cast<Real>(u(rng)) + static_cast<Real>(u(rng)) * 1e-10L);
    return M;
}

// The reference formulas, literally: explicit transpose, then (w[k]·Xt[i][k])·X[k][j].
void ReferenceMulXtWX(const Matrix& X, const Matrix& Xt, Matrix& A, int32_t I, int32_t J, int32_t R,
                      int32_t fc, const RealVec& w) {
    for (int32_t i = fc; i <= I; ++i)
        for (int32_t j = fc; j <= J; ++j) {
            Real s = 0;
            // Each step is written out in full, with the weight applied before the second factor
            // and k ascending. This fixes the rounding sequence that the bit comparisons demand of
            // MulXtWX.
            for (int32_t k = 1; k <= R; ++k) s = s + (w[k] * Xt(i, k)) * X(k, j);
            A(i, j) = s;
        }
}
void ReferenceMulXtWY(const Matrix& Xt, const RealVec& y, std::vector<Real>& b, int32_t I,
                      int32_t R, int32_t fc, const RealVec& w) {
    for (int32_t i = fc; i <= I; ++i) {
        Real s = 0;
        for (int32_t k = 1; k <= R; ++k) s = s + (w[k] * Xt(i, k)) * y[k];
        b[i] = s;
    }
}

// Xt is sized and filled by Transpose. Here X has 7 rows and 4 columns, firstCoef is 2 and 5 rows
// are asked for.
TEST(Transpose, CopiesTheColumnsFromFirstCoefAndSizesXt) {
    std::mt19937_64 rng(1);
    Matrix X = RandomMatrix(rng, 7, 4);
    Matrix Xt;
    // The result is 5 × 8: the last argument sets the row count, and the 7 rows of X plus the
    // unused index 0 set the column count.
    Transpose(X, Xt, 4, 7, 2, 5);
    EXPECT_EQ(Xt.rows(), 5u);
    EXPECT_EQ(Xt.cols(), 8u);
    for (int j = 2; j <= 4; ++j)
        for (int i = 1; i <= 7; ++i) EXPECT_TRUE(SameBits(Xt(j, i), X(i, j)));
    for (int i = 0; i <= 7; ++i) EXPECT_EQ(Xt(1, i), 0.0L);  // column 1 not copied
}

// Bit identity of the fast products with the reference formulas, over shapes that exercise the
// row tiles (R not a multiple of 64), the 4/2/1 column groups, I ≠ J and both FirstCoef values.
TEST(MulXtWX, BitIdenticalToThePlainFormulaOnRandomData) {
    std::mt19937_64 rng(20240601);
    std::uniform_real_distribution<double> uw(0.0, 3.0);
    struct Shape {
        int32_t R, I, J, fc;
    };
    // Around the 64-row tile, R takes the values 63, 64 and 65. 257 is one row past four tiles.
    // {257, 6, 8} has I < J and {31, 10, 3} has I > J.
    const Shape shapes[] = {{1, 1, 1, 1},      {5, 3, 3, 1},   {63, 4, 4, 2},    {64, 5, 5, 1},
                            {65, 7, 6, 1},     {130, 9, 9, 1}, {200, 20, 20, 2}, {257, 6, 8, 1},
                            {1000, 13, 13, 1}, {777, 2, 2, 2}, {31, 10, 3, 2}};
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(testing::Message()
                     << "R=" << sh.R << " I=" << sh.I << " J=" << sh.J << " fc=" << sh.fc);
        // X needs as many columns as the larger of the two bounds, so that both the reference and
        // the fast product stay inside the matrix.
        const int32_t cols = std::max(sh.I, sh.J);
        // Entries up to 1e3 and y values up to about 3e5 make the sums large, so any change in the
        // order of additions shows up in the low bits.
        Matrix X = RandomMatrix(rng, sh.R, cols, 1e3L);
        RealVec w(sh.R + 1), y(sh.R + 1);
        for (int k = 1; k <= sh.R; ++k) {
            // Weights lie in [0, 1). Index 0 of w and y is never set, because rows start at 1.
            w[k] = static_cast<Real>(uw(rng)) / 3;
            y[k] = static_cast<Real>(uw(rng)) * 1e5L - 7;
        }
        Matrix Xt;
        // Xt is needed only by the reference formulas. MulXtWX and MulXtWY read X directly, as the
        // calls below show.
        Transpose(X, Xt, cols, sh.R, sh.fc, cols + 1);
        Matrix Aref(cols + 1, cols + 1, 0.0L), A(cols + 1, cols + 1, 0.0L),
            A2(cols + 1, cols + 1, 0.0L);
        ReferenceMulXtWX(X, Xt, Aref, sh.I, sh.J, sh.R, sh.fc, w);
        LinalgWorkspace ws;
        MulXtWX(X, A, sh.I, sh.J, sh.R, sh.fc, w, ws);
        for (int i = sh.fc; i <= sh.I; ++i)
            for (int j = sh.fc; j <= sh.J; ++j)
                ASSERT_TRUE(SameBits(A(i, j), Aref(i, j))) << i << "," << j;
        // Length 1000 is well above any I + 1 in the shapes table, so every b[i] written lies
        // inside the vector.
        std::vector<Real> bref(1000, 0), b(1000, 0), b2(1000, 0);
        ReferenceMulXtWY(Xt, y, bref, sh.I, sh.R, sh.fc, w);
        MulXtWY(X, y, b, sh.I, sh.J, sh.R, sh.fc, w, ws);
        for (int i = sh.fc; i <= sh.I; ++i) ASSERT_TRUE(SameBits(b[i], bref[i])) << i;
        // The combined routine takes one bound for both sides, so it is checked only on square
        // shapes. It must match both separate reference results.
        if (sh.I == sh.J) {
            MulXtWXAndXtWY(X, y, A2, b2, sh.I, sh.R, sh.fc, w, ws);
            for (int i = sh.fc; i <= sh.I; ++i) {
                ASSERT_TRUE(SameBits(b2[i], bref[i])) << i;
                for (int j = sh.fc; j <= sh.J; ++j) ASSERT_TRUE(SameBits(A2(i, j), Aref(i, j)));
            }
        }
    }
}

// With a 3 × 2 design and unit weights, A(1,1) sums three ones. Any product that involves column 2
// meets the NaN in row 2. w[0] is ignored because rows start at 1.
TEST(MulXtWX, NaNAndInfinityPropagateLikeTheFormula) {
    Matrix X(4, 3, 0.0L);
    X(1, 1) = 1;
    X(2, 1) = 1;
    X(3, 1) = 1;
    X(1, 2) = 2;
    X(2, 2) = NAN;
    X(3, 2) = 4;
    RealVec w = {0, 1, 1, 1};
    Matrix A(3, 3, 0.0L);
    LinalgWorkspace ws;
    // The arguments are I = J = 2, R = 3 and firstCoef 1. A(2,1) is not checked because only the
    // cells listed are asserted.
    MulXtWX(X, A, 2, 2, 3, 1, w, ws);
    EXPECT_EQ(A(1, 1), 3.0L);
    EXPECT_TRUE(std::isnan(A(1, 2)));
    EXPECT_TRUE(std::isnan(A(2, 2)));
}

// The fourth argument (J) does not change MulXtWY's result. Even 999, far beyond the 6 columns of
// X, leaves every b[i] the same bits as J = 5.
TEST(MulXtWY, IgnoresItsSecondBound) {
    std::mt19937_64 rng(3);
    Matrix X = RandomMatrix(rng, 20, 5);
    RealVec w(21, 1.5L), y(21);
    for (int k = 1; k <= 20; ++k) y[k] = k * 0.25L;
    LinalgWorkspace ws;
    std::vector<Real> b1(1000, 0), b2(1000, 0), b3(1000, 0);
    MulXtWY(X, y, b1, 5, 5, 20, 1, w, ws);
    MulXtWY(X, y, b2, 5, 1, 20, 1, w, ws);
    MulXtWY(X, y, b3, 5, 999, 20, 1, w, ws);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(SameBits(b1[i], b2[i]));
        EXPECT_TRUE(SameBits(b1[i], b3[i]));
    }
}

// c[i] sums A(i,j)·b[j] for j from firstCoef to the column bound, and only rows from firstCoef on
// are written. With b = 1, 10, 100 the digits of each result read back the row in reverse: row 1
// gives 1 + 20 + 300 = 321.
TEST(MulMatVec, SumsBTimesAFromFirstCoef) {
    Matrix A(4, 4, 0.0L);
    A(1, 1) = 1;
    A(1, 2) = 2;
    A(1, 3) = 3;
    A(2, 1) = 4;
    A(2, 2) = 5;
    A(2, 3) = 6;
    A(3, 1) = 7;
    A(3, 2) = 8;
    A(3, 3) = 9;
    std::vector<Real> b = {0, 1, 10, 100}, c(4, -7);
    MulMatVec(A, b, c, 3, 3, 1);
    EXPECT_EQ(c[1], 321);
    EXPECT_EQ(c[2], 654);
    EXPECT_EQ(c[3], 987);
    std::fill(c.begin(), c.end(), -7);
    // With firstCoef 2, column 1 is skipped as well as row 1: row 2 gives 5·10 + 6·100 = 650
    // instead of 654.
    MulMatVec(A, b, c, 3, 3, 2);
    EXPECT_EQ(c[1], -7);  // untouched
    EXPECT_EQ(c[2], 650);
    EXPECT_EQ(c[3], 980);
}

// ---- InvertLU ----

TEST(InvertLU, OneByOneBlock) {
    // Return codes as this test shows them: 0 for success and 2 for a zero pivot. Any nonzero
    // entry is inverted, however small (1e-30), and both zeros are rejected.
    struct Row {
        Real a;
        int32_t code;
    };
    const Row rows[] = {{4, 0}, {-0.5L, 0}, {1e-30L, 0}, {0, 2}, {-0.0L, 2}};
    for (const Row& r : rows) {
        Matrix A(2, 2, 0.0L), Inv(2, 2, 99.0L);
        A(1, 1) = r.a;
        IntVec perm;
        // On failure Inv keeps its initial 99, so callers must not read Inv unless the code is 0.
        EXPECT_EQ(InvertLU(1, A, Inv, perm), r.code) << static_cast<double>(r.a);
        if (r.code == 0)
            EXPECT_TRUE(SameBits(Inv(1, 1), 1 / r.a));
        else
            EXPECT_EQ(Inv(1, 1), 99.0L);  // not written
    }
}

// An empty or negative block size returns 1 before anything is written.
TEST(InvertLU, EmptyBlockIsErrorOne) {
    Matrix A(2, 2, 0.0L), Inv(2, 2, 5.0L);
    IntVec perm;
    EXPECT_EQ(InvertLU(0, A, Inv, perm), 1);
    EXPECT_EQ(InvertLU(-3, A, Inv, perm), 1);
    EXPECT_EQ(Inv(1, 1), 5.0L);
}

// [[1,2],[2,4]] is singular. Partial pivoting picks the 2 in row 2, the multiplier 1/2 = 0.5 is
// stored below the diagonal, and U(2,2) becomes 2 − 0.5·4 = 0. The second step then reports code
// 2.
TEST(InvertLU, SingularTwoByTwoPivotsOnRowTwoAndReportsTwo) {
    Matrix A(3, 3, 0.0L), Inv(3, 3, 7.0L);
    A(1, 1) = 1;
    A(1, 2) = 2;
    A(2, 1) = 2;
    A(2, 2) = 4;
    IntVec perm;
    EXPECT_EQ(InvertLU(2, A, Inv, perm), 2);
    // Row 2 became the pivot row: the partial factorisation holds it in row 1.
    EXPECT_EQ(A(1, 1), 2.0L);
    EXPECT_EQ(A(1, 2), 4.0L);
    EXPECT_EQ(A(2, 1), 0.5L);
    EXPECT_EQ(A(2, 2), 0.0L);
    // perm records the row exchange even though the inversion failed.
    EXPECT_EQ(perm[1], 2);
    EXPECT_EQ(perm[2], 1);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_EQ(Inv(i, j), 7.0L);
}

// Column 1 of the 3 × 3 block is zero in every row, so the very first pivot search fails. The
// later columns, though nonzero, never reach Inv.
TEST(InvertLU, ZeroPivotColumnStopsTheElimination) {
    Matrix A(4, 4, 0.0L), Inv(4, 4, 3.0L);
    A(1, 2) = 1;
    A(2, 2) = 2;
    A(3, 3) = 1;
    A(1, 3) = 5;  // column 1 all zero
    IntVec perm;
    EXPECT_EQ(InvertLU(3, A, Inv, perm), 2);
    EXPECT_EQ(Inv(2, 2), 3.0L);
}

// The pivot test is a strict comparison of magnitudes. A tie keeps the current row, and only a
// strictly larger entry below it causes an exchange.
TEST(InvertLU, EqualMagnitudesChooseTheUpperRow) {
    {
        Matrix A(3, 3, 0.0L), Inv(3, 3, 0.0L);
        A(1, 1) = 1;
        A(1, 2) = 2;
        A(2, 1) = -1;
        A(2, 2) = 3;
        IntVec perm;
        ASSERT_EQ(InvertLU(2, A, Inv, perm), 0);
        EXPECT_EQ(perm[1], 1);  // |1| = |-1|: no exchange
        // inverse of [[1,2],[-1,3]] = [[3,-2],[1,1]]/5
        EXPECT_NEAR(static_cast<double>(Inv(1, 1)), 0.6, 1e-18);
        EXPECT_NEAR(static_cast<double>(Inv(1, 2)), -0.4, 1e-18);
        EXPECT_NEAR(static_cast<double>(Inv(2, 1)), 0.2, 1e-18);
        EXPECT_NEAR(static_cast<double>(Inv(2, 2)), 0.2, 1e-18);
    }
    {
        Matrix A(3, 3, 0.0L), Inv(3, 3, 0.0L);
        A(1, 1) = 1;
        A(1, 2) = 2;
        A(2, 1) = 2;
        A(2, 2) = 3;
        IntVec perm;
        ASSERT_EQ(InvertLU(2, A, Inv, perm), 0);
        EXPECT_EQ(perm[1], 2);  // strictly larger below: exchange
    }
}

// A NaN compares false with everything, so the magnitude test never prefers it over the 1 in row
// 1. The return code is not checked here, only the choice of pivot.
TEST(InvertLU, NaNEntryIsNeverChosenAsPivot) {
    Matrix A(4, 4, 0.0L), Inv(4, 4, 0.0L);
    A(1, 1) = 1;
    A(2, 1) = NAN;
    A(3, 1) = 0.5L;
    A(1, 2) = 0;
    A(2, 2) = 1;
    A(3, 2) = 0;
    A(1, 3) = 0;
    A(2, 3) = 0;
    A(3, 3) = 1;
    IntVec perm;
    InvertLU(3, A, Inv, perm);
    EXPECT_EQ(perm[1], 1);
}

// ---- Both paths: identity to within rounding, cells outside the block ----

Real MaxIdentityError(const Matrix& A0, const Matrix& Ainv, int32_t fc, int32_t n) {
    Real worst = 0;
    for (int i = fc; i <= n; ++i)
        for (int j = fc; j <= n; ++j) {
            Real s = 0;
            for (int k = fc; k <= n; ++k) s += A0(i, k) * Ainv(k, j);
            worst = std::max(worst, std::fabs(s - (i == j ? 1 : 0)));
        }
    return worst;
}

// This covers both firstCoef values and every block size from 1 × 1 up to 9 × 9. Adding 3 to the
// diagonal of entries in [−2, 2) keeps each matrix far from singular.
TEST(Inversion, BothPathsInvertNonSingularMatricesAndLeaveTheOutsideAsDocumented) {
    std::mt19937_64 rng(77);
    for (int32_t fc = 1; fc <= 2; ++fc)
        for (int32_t n = fc; n <= 9; ++n) {
            SCOPED_TRACE(testing::Message() << "fc=" << fc << " n=" << n);
            const int32_t dim = n + 1;
            Matrix A0 = RandomMatrix(rng, n, n);
            for (int i = fc; i <= n; ++i) A0(i, i) += 3;  // well conditioned
            // sentinels outside the block
            for (int i = 0; i < dim; ++i)
                for (int j = 0; j < dim; ++j)
                    if (i < fc || j < fc) A0(i, j) = 1000 + i * 10 + j;
            // The sentinels 1000 + 10i + j differ cell by cell, so a moved cell would show up as
            // well as an overwritten one.
            LinalgWorkspace ws;
            Matrix L = A0;
            // The LU path inverts in place and must leave every cell outside the block exactly as
            // it was.
            ASSERT_TRUE(InvertSubmatrix(L, n, fc, ws));
            EXPECT_LT(MaxIdentityError(A0, L, fc, n), 1e-16L);
            for (int i = 0; i < dim; ++i)
                for (int j = 0; j < dim; ++j)
                    if (i < fc || j < fc) {
                        EXPECT_EQ(L(i, j), A0(i, j));
                    }

            Matrix G = A0;
            // The Gauss-Jordan path must zero every cell outside the block and keep the matrix at
            // dim rows, unlike the LU path.
            ASSERT_TRUE(InvertGaussJordan(G, n, fc, dim, ws));
            EXPECT_EQ(G.rows(), static_cast<size_t>(dim));
            EXPECT_LT(MaxIdentityError(A0, G, fc, n), 1e-16L);
            for (int i = 0; i < dim; ++i)
                for (int j = 0; j < dim; ++j)
                    if (i < fc || j < fc) {
                        EXPECT_EQ(G(i, j), 0.0L);
                    }
        }
}

// Sizes go up and down so the same workspace is grown and then reused for smaller blocks. Each
// result must still invert its own matrix.
TEST(Inversion, WorkspaceIsReusedAcrossSizes) {
    std::mt19937_64 rng(5);
    LinalgWorkspace ws;
    for (int32_t n : {8, 3, 8, 1, 12, 2}) {
        Matrix A0 = RandomMatrix(rng, n, n);
        for (int i = 1; i <= n; ++i) A0(i, i) += 4;
        Matrix A = A0;
        ASSERT_TRUE(InvertSubmatrix(A, n, 1, ws));
        EXPECT_LT(MaxIdentityError(A0, A, 1, n), 1e-16L);
    }
    // The largest block (n = 12) needs 13 rows. The workspace still has them after later, smaller
    // calls, so it is not shrunk.
    EXPECT_GE(ws.M.rows(), 13u);
}

// A singular block returns false and its cells become zero. A(0,0), outside the block, keeps its
// 9.
TEST(InvertSubmatrix, SingularBlockBecomesZero) {
    Matrix A(3, 3, 9.0L);
    A(1, 1) = 1;
    A(1, 2) = 2;
    A(2, 1) = 2;
    A(2, 2) = 4;
    LinalgWorkspace ws;
    EXPECT_FALSE(InvertSubmatrix(A, 2, 1, ws));
    EXPECT_EQ(A(1, 1), 0.0L);
    EXPECT_EQ(A(1, 2), 0.0L);
    EXPECT_EQ(A(2, 1), 0.0L);
    EXPECT_EQ(A(2, 2), 0.0L);
    EXPECT_EQ(A(0, 0), 9.0L);
}

// With firstCoef 2 the block is [[2,1],[1,3]], with determinant 5. Its inverse is
// [[3,−1],[−1,2]]/5, so A(2,2) is 0.6 and A(2,3) is −0.2.
TEST(InvertSubmatrix, FirstCoefTwoLeavesRowAndColumnOne) {
    Matrix A(4, 4, 0.0L);
    for (int i = 0; i < 4; ++i) {
        A(1, i) = 111;
        A(i, 1) = 111;
    }
    A(2, 2) = 2;
    A(2, 3) = 1;
    A(3, 2) = 1;
    A(3, 3) = 3;
    LinalgWorkspace ws;
    ASSERT_TRUE(InvertSubmatrix(A, 3, 2, ws));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(A(1, i), 111.0L);
        EXPECT_EQ(A(i, 1), 111.0L);
    }
    EXPECT_NEAR(static_cast<double>(A(2, 2)), 0.6, 1e-18);
    EXPECT_NEAR(static_cast<double>(A(2, 3)), -0.2, 1e-18);
}

TEST(MulXtWX, FirstCoefTwoNeitherReadsNorWritesColumnOne) {
    std::mt19937_64 rng(9);
    Matrix X = RandomMatrix(rng, 10, 3);
    for (int k = 1; k <= 10; ++k) X(k, 1) = NAN;  // would poison any sum that read it
    RealVec w(11, 1.0L), y(11, 2.0L);
    Matrix A(4, 4, 55.0L);
    LinalgWorkspace ws;
    // With firstCoef 2 the product must not read the NaN column. It must also leave row 1 and
    // column 1 of A at their sentinel 55.
    MulXtWX(X, A, 3, 3, 10, 2, w, ws);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(A(1, i), 55.0L);
        EXPECT_EQ(A(i, 1), 55.0L);
    }
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j) EXPECT_FALSE(std::isnan(A(i, j)));
    std::vector<Real> b(1000, 66);
    MulXtWY(X, y, b, 3, 3, 10, 2, w, ws);
    // b[1] keeps 66, so MulXtWY also starts writing at firstCoef.
    EXPECT_EQ(b[1], 66);
    EXPECT_FALSE(std::isnan(b[2]));
}

// ---- InvertGaussJordan ----

TEST(InvertGaussJordan, OneByOneThreshold) {
    struct Row {
        Real a;
        bool ok;
    };
    const Row rows[] = {{5e-8L, false}, {-5e-8L, false}, {0, false}, {2e-7L, true},
                        {-2e-7L, true}, {1e-7L, true},   {3, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<double>(r.a));
        Matrix A(3, 3, 0.0L);
        A(2, 2) = r.a;
        LinalgWorkspace ws;
        // On rejection the entry is left as it was. On success it holds the exact reciprocal.
        EXPECT_EQ(InvertGaussJordan(A, 2, 2, 3, ws), r.ok);
        if (r.ok)
            EXPECT_TRUE(SameBits(A(2, 2), 1 / r.a));
        else
            EXPECT_TRUE(SameBits(A(2, 2), r.a));  // unchanged
    }
}

TEST(InvertGaussJordan, EqualMagnitudesChooseTheLeftmostColumn) {
    // Singular [[1,1],[1,1]]: step 1 pivots on column 1 (leftmost of equal magnitudes), step 2
    // fails; the state left shows which column the first step used.
    Matrix A(3, 3, 0.0L);
    A(1, 1) = 1;
    A(1, 2) = 1;
    A(2, 1) = 1;
    A(2, 2) = 1;
    LinalgWorkspace ws;
    // Step 1 succeeds, step 2 meets a zero pivot, and the call returns false without restoring A.
    EXPECT_FALSE(InvertGaussJordan(A, 2, 1, 3, ws));
    EXPECT_EQ(A(1, 1), 1.0L);
    EXPECT_EQ(A(1, 2), 1.0L);
    // The values left match one in-place step on pivot (1,1): row 1 is divided by 1, the column-1
    // entry of row 2 becomes −1, and A(2,2) becomes 1 − 1·1 = 0.
    EXPECT_EQ(A(2, 1), -1.0L);
    EXPECT_EQ(A(2, 2), 0.0L);
}

// ---- InvertMatrix: the path follows the program-wide model ----

TEST(InvertMatrix, SingleCoefficientWithoutA0TakesGaussJordan) {
    // The method is chosen by the model's coefficient count and firstCoef, not by block size.
    // Gauss-Jordan applies only to coefCount 2 with firstCoef 2.
    Matrix A(3, 3, 4.0L);  // outside cells 4: Gauss-Jordan zeroes them, LU would keep them
    A(2, 2) = 8;
    LinalgWorkspace ws;
    EXPECT_TRUE(InvertMatrix(A, 2, /*coefCount=*/2, /*firstCoef=*/2, /*coefDim=*/3, ws));
    EXPECT_EQ(A(2, 2), 0.125L);
    EXPECT_EQ(A(1, 1), 0.0L);
    EXPECT_EQ(A(2, 1), 0.0L);
}

TEST(InvertMatrix, OtherModelsTakeLUEvenForAOneByOneBlock) {
    Matrix A(3, 3, 4.0L);
    A(2, 2) = 8;
    LinalgWorkspace ws;
    // A VIF worker of a model with CoefCount = 3 and no a0 inverts a 1 × 1 block by LU.
    EXPECT_TRUE(InvertMatrix(A, 2, /*coefCount=*/3, /*firstCoef=*/2, 4, ws));
    // The 1/8 is exact in both methods. Only the cells outside the block tell which one ran.
    EXPECT_EQ(A(2, 2), 0.125L);
    EXPECT_EQ(A(1, 1), 4.0L);
    EXPECT_EQ(A(2, 1), 4.0L);
}

// The pivot test judges the equilibrated block: a small entry is a matter of units and is
// inverted; only a zero one (a zero column) is aliased, leaving a zero block.
TEST(InvertMatrix, GaussJordanJudgesTheScaledBlock) {
    // Called directly, InvertGaussJordan rejects 5e-8 (see the threshold test). Through
    // InvertMatrix the same entry is inverted, and a zero one still returns true with the block
    // left zero.
    Matrix A(3, 3, 0.0L);
    A(2, 2) = 5e-8L;
    LinalgWorkspace ws;
    EXPECT_TRUE(InvertMatrix(A, 2, 2, 2, 3, ws));
    EXPECT_EQ(A(2, 2), 1 / 5e-8L);
    A(2, 2) = 0;
    EXPECT_TRUE(InvertMatrix(A, 2, 2, 2, 3, ws));
    EXPECT_EQ(A(2, 2), 0.0L);
}

// Products formed in row ranges, as several threads form them, are ShiftedProducts' bits; every
// accumulator sums the same terms in the same order whatever range it falls in.
TEST(ShiftedProductRows, RangesGiveTheBitsOfOnePass) {
    // Row ranges are split in three different ways, each with its own workspace as separate
    // threads would use. Every split must reproduce the single pass bit for bit.
    std::mt19937_64 rng(7);
    const int32_t R = 150, P = 9;  // more rows than one tile, an odd number of columns
    const Matrix X = RandomMatrix(rng, R, P, 3);
    RealVec y(R + 1), w(R + 1), mean(P + 1, 0.0L);
    std::uniform_real_distribution<double> u(0.0, 2.0);
    for (int32_t k = 1; k <= R; ++k) {
        y[k] = static_cast<Real>(u(rng)) - 1;
        w[k] = static_cast<Real>(u(rng));
    }
    for (int32_t j = 2; j <= P; ++j) mean[j] = static_cast<Real>(u(rng)) / 8;
    const Real meanY = 0.25L;
    LinalgWorkspace ws;
    Matrix whole(P + 1, P + 1, 0.0L);
    RealVec bWhole(P + 1, 0.0L);
    // ShiftedProducts works from firstCoef 2. mean[0] and mean[1] stay zero and are not used.
    ShiftedProducts(X, y, mean, meanY, whole, bWhole, P, R, 2, w, ws);

    const std::vector<std::vector<std::pair<int32_t, int32_t>>> splits = {
        {{2, 9}}, {{2, 3}, {4, 9}}, {{2, 2}, {3, 5}, {6, 6}, {7, 9}}};
    for (const auto& ranges : splits) {
        // A starts as NaN, so any cell that neither a range nor the mirror writes fails the
        // comparison.
        Matrix A(P + 1, P + 1, std::nanl(""));
        RealVec b(P + 1, 0.0L);
        for (const auto& [i0, i1] : ranges) {
            LinalgWorkspace own;
            EXPECT_TRUE(ShiftedProductRows(X, y, mean, meanY, A, b, i0, i1, P, R, w, own));
        }
        // The ranges fill only part of the matrix, and the mirror step completes it. It has to run
        // after every range has been formed.
        MirrorShiftedProducts(A, 2, P);
        for (int32_t i = 2; i <= P; ++i) {
            EXPECT_TRUE(SameBits(b[i], bWhole[i])) << i;
            for (int32_t j = 2; j <= P; ++j)
                EXPECT_TRUE(SameBits(A(i, j), whole(i, j)))
                    << ranges.size() << ": " << i << "," << j;
        }
    }

    // A flag that is already set makes the call return false. That is how a worker stops early.
    const std::atomic<bool> abort{true};
    Matrix A(P + 1, P + 1, 0.0L);
    RealVec b(P + 1, 0.0L);
    EXPECT_FALSE(ShiftedProductRows(X, y, mean, meanY, A, b, 2, P, P, R, w, ws, &abort));
}

// Five points on y = 3 + 2k, with a column of ones as column 1 and k as column 2, give exact
// normal equations.
TEST(SolveWeightedLeastSquares, RecoversAnExactLine) {
    Matrix X(6, 3, 0.0L);
    RealVec y(6), w(6, 1.0L);
    for (int k = 1; k <= 5; ++k) {
        X(k, 1) = 1;
        X(k, 2) = k;
        y[k] = 3 + 2 * k;
    }
    Matrix A(3, 3, 0.0L);
    std::vector<Real> b(1000, 0), c(1000, 0);
    LinalgWorkspace ws;
    // The solution goes into c from index 1: c[1] is the intercept 3 and c[2] is the slope 2.
    EXPECT_TRUE(SolveWeightedLeastSquares(X, y, A, b, c, 2, 5, 1, 2, 3, w, ws));
    EXPECT_NEAR(static_cast<double>(c[1]), 3.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(c[2]), 2.0, 1e-15);
}

}  // namespace
}  // namespace velmora
