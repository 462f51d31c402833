/*
 * Forms the normal-equation products of the current design (matrix A, right side b, column means)
 * in row ranges, either one after another or on a thread pool, and keeps a copy keyed by a hash of
 * the design so an unchanged design can reuse it. BeginDesignProducts sizes the outputs, takes
 * weighted column means when FirstCoef is 1, and splits the rows. FormDesignProductRange then
 * fills each range, and EndDesignProducts completes A with MirrorShiftedProducts, so the three
 * must run in that order. SolveWithoutTerm builds a smaller system from finished products, leaving
 * out one term, and solves it.
 */
#include "engine/design_products.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#include "engine/thread_pool.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

// Rows first..P of the upper triangle cut into at most `parts` ranges of about equal work (row i
// has P − i + 1 products), in pairs of rows where possible: the product loops take two rows at
// a time.
void SplitRows(int32_t first, int32_t P, int parts, std::vector<std::pair<int32_t, int32_t>>& out) {
    out.clear();
    if (P < first) return;
    // Row i of the triangle has P − i + 1 products, so the total is rows·(rows + 1)/2. Parts are
    // clamped to at most (rows + 1)/2 so each part can take two rows.
    const int64_t rows = P - first + 1;
    const int64_t total = rows * (rows + 1) / 2;
    parts = static_cast<int>(std::clamp<int64_t>(parts, 1, (rows + 1) / 2));
    int32_t start = first;
    int64_t done = 0;
    for (int part = 1; part <= parts && start <= P; ++part) {
        int32_t end = P;
        if (part < parts) {
            // Example with first 2, P 7 and 3 parts (total 21): targets 7 and 14 give ranges 2..3
            // (11 products), 4..5 (bumped from 4..4) and 6..7.
            const int64_t target = total * part / parts;
            end = start;
            int64_t work = done + (P - start + 1);
            while (end < P && work < target) {
                ++end;
                work += P - end + 1;
            }
            // An odd row count is made even by taking one more row, unless the range already ends
            // at P.
            if ((end - start) % 2 == 0 && end < P) ++end;  // an even number of rows
        }
        // Counts the work actually taken, including a bumped row, so the next target is measured
        // from true progress.
        for (int32_t i = start; i <= end; ++i) done += P - i + 1;
        out.emplace_back(start, end);
        start = end + 1;
    }
}

// One workspace per pool thread for the shifted tiles; kept, as the pool's threads are.
LinalgWorkspace& TileWorkspace() {
    thread_local LinalgWorkspace ws;
    return ws;
}

// The bytes that hold an extended real's value (x87's 80 bits; all of them elsewhere).
constexpr size_t kRealBytes =
    std::numeric_limits<Real>::digits == 64 ? 10 : std::min(sizeof(Real), size_t{16});

// Depends on order: mixing a then b differs from mixing b then a, which keeps the fold sensitive
// to where each value sits.
inline uint64_t Mix(uint64_t h, uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

inline uint64_t MixReal(uint64_t h, Real x) {
    // Bytes past kRealBytes stay zero, so padding never affects the hash; the value is then mixed
    // as two 64-bit words.
    unsigned char bytes[16] = {};
    std::memcpy(bytes, &x, kRealBytes);
    uint64_t lo = 0, hi = 0;
    std::memcpy(&lo, bytes, 8);
    std::memcpy(&hi, bytes + 8, 8);
    return Mix(Mix(h, lo), hi);
}

}  // namespace

uint64_t DesignFingerprint(const Session& s, ThreadPool* pool) {
    const CurrentModel& m = s.Model;
    const int32_t P = m.CoefCount, fc = m.FirstCoef, n = s.Data.TrainCount;
    // P, FirstCoef and TrainCount are mixed in first, so a change of shape alters the hash even
    // when no rows are hashed.
    uint64_t h =
        Mix(Mix(Mix(0x243F6A8885A308D3ull, static_cast<uint64_t>(P)), static_cast<uint64_t>(fc)),
            static_cast<uint64_t>(n));
    // With no rows, no coefficients, or a DesignX narrower than P + 1 columns, only the shape is
    // hashed.
    if (n < 1 || P < fc || m.DesignX.cols() < static_cast<size_t>(P) + 1) return h;
    // Fixed blocks of rows, each with its own hash, folded in order: the same value for any
    // number of threads.
    constexpr int32_t kBlock = 4096;
    // Ceiling division: n = 10000 gives 3 blocks, rows 1..4096, 4097..8192 and 8193..10000.
    const int32_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<uint64_t> blockHash(static_cast<size_t>(blocks));
    auto hashBlocks = [&](int32_t b0, int32_t b1) {
        for (int32_t b = b0; b <= b1; ++b) {
            const int32_t i0 = 1 + b * kBlock, i1 = std::min(n, i0 + kBlock - 1);
            // Each block starts from its own index, so equal blocks in different places hash
            // differently.
            uint64_t g = static_cast<uint64_t>(b);
            for (int32_t i = i0; i <= i1; ++i) {
                g = MixReal(MixReal(g, s.Data.Weights[U(i)]), s.Data.YValues[U(i)]);
                const Real* x = m.DesignX.row(U(i));
                for (int32_t k = fc; k <= P; ++k) g = MixReal(g, x[k]);
            }
            blockHash[U(b)] = g;
        }
    };
    // The work figure is the count of values hashed: a weight, a y value and P − fc + 1 columns
    // per row.
    ForEachRange(pool, static_cast<int64_t>(n) * (P - fc + 3), 0, blocks - 1, hashBlocks);
    for (const uint64_t g : blockHash) h = Mix(h, g);
    return h;
}

DesignKey CurrentDesignKey(const Session& s, uint64_t fingerprint) {
    return {.fingerprint = fingerprint,
            .P = s.Model.CoefCount,
            .firstCoef = s.Model.FirstCoef,
            .rows = s.Data.TrainCount};
}

void KeepProducts(Session& s, uint64_t fingerprint, const Matrix& A, std::span<const Real> b,
                  std::span<const Real> mean, Real meanY) {
    KeptProducts& k = s.Products;
    const int32_t P = s.Model.CoefCount;
    const size_t side = U(std::max(P, 1) + 1);
    // Cleared first, so an early return leaves no stale copy marked valid.
    k.valid = false;
    // Only the leading (max(P, 1) + 1) square is kept; with P = 5 that is 6 × 6.
    if (A.rows() < side || A.cols() < side || b.size() < side || mean.size() < side) return;
    k.A.resize(side, side);
    for (size_t i = 0; i < side; ++i) std::copy(A.row(i), A.row(i) + side, k.A.row(i));
    k.b.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(side));
    k.mean.assign(mean.begin(), mean.begin() + static_cast<std::ptrdiff_t>(side));
    k.meanY = meanY;
    k.key = CurrentDesignKey(s, fingerprint);
    k.valid = true;
}

bool RestoreKeptProducts(const Session& s, uint64_t fingerprint, Matrix& A, std::span<Real> b,
                         std::span<Real> mean, Real& meanY) {
    const KeptProducts& k = s.Products;
    if (!k.valid || k.key != CurrentDesignKey(s, fingerprint)) return false;
    const size_t side = k.A.rows();
    if (A.rows() < side || A.cols() < side || b.size() < side || mean.size() < side) return false;
    for (size_t i = 0; i < side; ++i) std::copy(k.A.row(i), k.A.row(i) + side, A.row(i));
    std::copy(k.b.begin(), k.b.end(), b.begin());
    std::copy(k.mean.begin(), k.mean.end(), mean.begin());
    meanY = k.meanY;
    return true;
}

bool TakeKeptProducts(const Session& s, ThreadPool* pool, DesignProducts& p) {
    const KeptProducts& k = s.Products;
    // The shape first: the fingerprint is a pass over the rows.
    if (!k.valid || k.key != CurrentDesignKey(s, k.key.fingerprint) ||
        k.key.fingerprint != DesignFingerprint(s, pool))
        return false;
    p.P = k.key.P;
    p.firstCoef = k.key.firstCoef;
    p.A = k.A;
    p.b = k.b;
    p.mean = k.mean;
    p.meanY = k.meanY;
    // No ranges are left to form, and the kept A is already complete, so EndDesignProducts is not
    // needed after a take.
    p.ranges.clear();
    return true;
}

bool WorthFormingOnPool(int32_t rows, int32_t P) {
    const int64_t p = std::max(P, 0);
    // Estimates the products as rows·P²/2; for example 1000 rows with P = 20 gives 200000,
    // compared with kWorthAPoolBatch.
    return static_cast<int64_t>(std::max(rows, 0)) * p * p / 2 >= kWorthAPoolBatch;
}

void ShiftedProductsOnPool(const Matrix& X, std::span<const Real> y, std::span<const Real> mean,
                           Real meanY, Matrix& A, std::span<Real> b, int32_t P, int32_t R,
                           int32_t fc, const RealVec& w, ThreadPool& pool) {
    // Rows start at 2 at least; row and column 1 are not formed by ShiftedProductRows.
    fc = std::max(fc, 2);
    std::vector<std::pair<int32_t, int32_t>> ranges;
    SplitRows(fc, P, pool.WorkerSlots(), ranges);
    pool.RunBatch(static_cast<int>(ranges.size()), [&](int index, int) {
        const auto [i0, i1] = ranges[static_cast<size_t>(index)];
        ShiftedProductRows(X, y, mean, meanY, A, b, i0, i1, P, R, w, TileWorkspace());
    });
    // Runs only after RunBatch returns, once every range has been written.
    MirrorShiftedProducts(A, fc, P);
}

void BeginDesignProducts(const Session& s, DesignProducts& p, int parts, ThreadPool* pool) {
    const CurrentModel& m = s.Model;
    const int32_t P = m.CoefCount;
    const int32_t fc = m.FirstCoef;
    p.P = P;
    p.firstCoef = fc;
    const std::size_t side = U(std::max(P, 1) + 1);
    if (p.A.rows() != side || p.A.cols() != side) p.A.resize(side, side);
    p.b.assign(side, 0.0L);
    p.mean.assign(side, 0.0L);
    p.meanY = 0;
    // Only with the constant term are means taken; otherwise they stay 0 and the shifted products
    // are plain sums.
    if (fc == 1)
        WeightedColumnMeans(m.DesignX, s.Data.YValues, P, s.Data.TrainCount, s.Data.Weights, p.mean,
                            p.meanY, p.A, p.b, pool);
    SplitRows(std::max(fc, 2), P, parts, p.ranges);
}

bool FormDesignProductRange(const Session& s, DesignProducts& p, size_t index, LinalgWorkspace& ws,
                            const std::atomic<bool>* abort) {
    const auto [i0, i1] = p.ranges[index];
    return ShiftedProductRows(s.Model.DesignX, s.Data.YValues, p.mean, p.meanY, p.A, p.b, i0, i1,
                              p.P, s.Data.TrainCount, s.Data.Weights, ws, abort);
}

void EndDesignProducts(DesignProducts& p) {
    MirrorShiftedProducts(p.A, std::max(p.firstCoef, 2), p.P);
}

void FormDesignProducts(const Session& s, DesignProducts& p, LinalgWorkspace& ws) {
    BeginDesignProducts(s, p, 1);
    for (size_t i = 0; i < p.ranges.size(); ++i) FormDesignProductRange(s, p, i, ws);
    EndDesignProducts(p);
}

void FormDesignProducts(const Session& s, DesignProducts& p, ThreadPool& pool) {
    // Small problems are formed serially and never look at the kept products.
    if (!WorthFormingOnPool(s.Data.TrainCount, s.Model.CoefCount)) {
        FormDesignProducts(s, p, TileWorkspace());
        return;
    }
    if (TakeKeptProducts(s, &pool, p)) return;
    BeginDesignProducts(s, p, pool.WorkerSlots(), &pool);
    pool.RunBatch(static_cast<int>(p.ranges.size()), [&](int index, int) {
        FormDesignProductRange(s, p, static_cast<size_t>(index), TileWorkspace());
    });
    EndDesignProducts(p);
}

int32_t SolveWithoutTerm(const DesignProducts& p, int32_t dropped, int32_t target, bool gaussJordan,
                         int32_t coefDim, ReducedSystem& r, LinalgWorkspace& ws) {
    const int32_t P = p.P;
    const int32_t fc = p.firstCoef;
    // Only a dropped term of 2 or above shrinks the system; the rows and columns after it move up
    // by one.
    const int32_t n = dropped >= 2 ? P - 1 : P;
    const std::size_t side = U(std::max(P, 1) + 1);
    // Every cell the solve reads is written below; the Gauss-Jordan path may have reshaped A.
    if (r.A.rows() != side || r.A.cols() != side) r.A.resize(side, side);
    r.b.resize(side);
    r.c.resize(side);
    r.mean.resize(side);
    r.aliased.resize(side);
    // Set before the loop, which overwrites mean[1] when FirstCoef is 1.
    r.mean[0] = 0;
    r.mean[1] = 0;

    for (int32_t k = fc; k <= P; ++k) {
        if (k == dropped) continue;
        // Example with P = 5 and dropped = 3: term 4 goes to row 3 and term 5 to row 4.
        const int32_t rk = (dropped >= 2 && k > dropped) ? k - 1 : k;
        const Real* Ak = p.A.row(U(k));
        Real* Rk = r.A.row(U(rk));
        int32_t rl = fc;
        for (int32_t l = fc; l <= P; ++l)
            if (l != dropped) Rk[rl++] = Ak[l];
        // Target 0 solves for y; any other target uses that term's column of A as the right side,
        // so that term is regressed on the others, and meanY below becomes its mean.
        r.b[U(rk)] = target == 0 ? p.b[U(k)] : Ak[target];
        r.mean[U(rk)] = p.mean[U(k)];
    }
    const Real meanY = target == 0 ? p.meanY : p.mean[U(target)];
    return SolveNormalEquations(r.A, r.b, r.mean, meanY, r.c, n, fc, gaussJordan, coefDim, ws,
                                std::span<uint8_t>(r.aliased.data(), r.aliased.size()));
}

}  // namespace velmora
