#include "engine/sensitivity.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "engine/design_products.h"
#include "engine/linalg.h"
#include "engine/thread_pool.h"

namespace velmora {

namespace {

// The weighted mean of v(1..n); exactly the common value when v is constant over the rows of
// non-zero weight, so that such a variable centres to exactly 0 instead of an ulp's residue.
template <typename Value>
Real CentreOf(const Value& v, const RealVec& w, int32_t n, Real sum, Real sumW) {
    bool seen = false;
    Real level = 0;
    for (int32_t i = 1; i <= n; ++i) {
        if (w[i] == 0) continue;
        if (!seen) {
            level = v(i);
            seen = true;
        } else if (v(i) != level) {
            return sum / sumW;
        }
    }
    return level;
}

}  // namespace

void ComputeSensitivity(Session& s, ThreadPool* pool) {
    const CurrentModel& m = s.Model;
    const int32_t P = m.CoefCount;
    const int32_t fc = m.FirstCoef;
    if (P - 1 < fc) return;  // no coefficient would be left to fit
    const int32_t n = s.Data.TrainCount;
    const RealVec& Y = s.Data.YValues;
    const RealVec& w = s.Data.Weights;
    const auto U = [](int32_t v) { return static_cast<size_t>(v); };

    LinalgWorkspace ws;
    DesignProducts p;
    if (pool)
        FormDesignProducts(s, p, *pool);
    else
        FormDesignProducts(s, p, ws);

    // The full model solved from the products, as FitModel solves it, and its SSE from the
    // residuals as FitModel sums them.
    ReducedSystem full;
    SolveWithoutTerm(p, 0, 0, false, P + 1, full, ws);
    Real sse = 0, sumW = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const Real* xi = m.DesignX.row(U(i));
        Real v = 0;
        for (int32_t k = fc; k <= P; ++k) v = full.c[U(k)] * xi[k] + v;
        const Real r = Y[U(i)] - v;
        sse = sse + w[U(i)] * (r * r);
        sumW = sumW + w[U(i)];
    }

    // SSE as a function of the slopes (a0 following them) is exactly quadratic:
    // SSE(c + d) = SSE(c) + dᵀ(2g + S·d), with S the (centred, with a0) products of the columns
    // and g = S·c − b the gradient at the full model's slopes c, which is 0 up to rounding
    // unless a term was aliased. A reduced model differs from the full one by d; its SSE is
    // built on the full model's residual sum instead of being a small difference of large sums.
    const std::size_t side = U(P + 1);
    Matrix S(side, side);
    RealVec bc(side), g(side), d(side);
    const Real W = fc == 1 ? p.A(1, 1) : 0;
    for (int32_t i = 2; i <= P; ++i) {
        for (int32_t l = 2; l <= P; ++l)
            S(U(i), U(l)) =
                fc == 1 ? p.A(U(i), U(l)) - (p.A(1, U(i)) * p.A(1, U(l))) / W : p.A(U(i), U(l));
        bc[U(i)] = fc == 1 ? p.b[U(i)] - (p.A(1, U(i)) * p.b[1]) / W : p.b[U(i)];
    }
    for (int32_t i = 2; i <= P; ++i) {
        Real v = -bc[U(i)];
        for (int32_t l = 2; l <= P; ++l) v = v + S(U(i), U(l)) * full.c[U(l)];
        g[U(i)] = v;
    }

    RealVec sa = s.Stats.SARmse;
    sa.resize(side);
    ReducedSystem reduced;
    for (int32_t k = P; k >= 2; --k) {
        // The reduced model has P − 1 coefficients: a single one (a1 alone) takes the
        // Gauss-Jordan path, as its own fit would.
        SolveWithoutTerm(p, k, 0, P - 1 == 2 && fc == 2, P, reduced, ws);
        for (int32_t i = 2; i <= P; ++i) {
            const Real ci = i == k ? 0 : reduced.c[U(i < k ? i : i - 1)];
            d[U(i)] = ci - full.c[U(i)];
        }
        Real q = 0;
        for (int32_t i = 2; i <= P; ++i) {
            Real sd = 0;
            for (int32_t l = 2; l <= P; ++l) sd = sd + S(U(i), U(l)) * d[U(l)];
            q = q + d[U(i)] * (2 * g[U(i)] + sd);
        }
        Real sseK = sse + q;
        if (sseK < 0) sseK = 0;  // rounding below an exact fit
        sa[U(k)] = (sumW > 0 && sseK >= 0) ? SqrtViaDouble(sseK / sumW)
                                           : std::numeric_limits<Real>::quiet_NaN();
    }
    s.Stats.SARmse.swap(sa);
}

Real WeightedCorrelation(Session& s, int32_t a, int32_t b) {
    const int32_t n = s.Data.TrainCount;
    const RealVec& w = s.Data.Weights;
    const Matrix& x = s.Model.DesignX;
    const RealVec& yv = s.Data.YValues;
    auto A = [&](int32_t i) { return a == 0 ? yv[i] : x(i, a + 1); };
    auto B = [&](int32_t i) { return b == 0 ? yv[i] : x(i, b + 1); };

    Real sa = 0, sb = 0;
    Real& sumW = s.Stats.SumW;
    sumW = 0;
    for (int32_t i = 1; i <= n; ++i) {
        sa += w[i] * A(i);
        sb += w[i] * B(i);
        sumW += w[i];
    }
    const Real ma = CentreOf(A, w, n, sa, sumW);
    const Real mb = CentreOf(B, w, n, sb, sumW);

    Real caa = 0, cbb = 0, cab = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const Real da = A(i) - ma;
        const Real db = B(i) - mb;
        caa += w[i] * (da * da);
        cbb += w[i] * (db * db);
        cab += w[i] * (da * db);
    }
    const Real d = caa * cbb;
    if (!(d > 0)) return 0;
    return cab / SqrtViaDouble(d);
}

namespace {

Matrix FormCorrelationMatrix(Session& s, ThreadPool* pool) {
    const int32_t V = std::max(s.Model.CoefCount - 1, 0);  // variables 0 (y) .. V
    const int32_t n = s.Data.TrainCount;
    const RealVec& w = s.Data.Weights;
    const Matrix& x = s.Model.DesignX;
    const RealVec& yv = s.Data.YValues;
    const auto U = [](int32_t v) { return static_cast<size_t>(v); };
    const auto value = [&](int32_t v, int32_t i) { return v == 0 ? yv[U(i)] : x(U(i), U(v + 1)); };

    // The weighted sums and centres of each variable, as WeightedCorrelation forms them (and
    // CentreOf: the common value of a variable constant over the rows of non-zero weight), a
    // range of variables in one pass along the rows.
    RealVec centre(U(V) + 1);
    Real& sumW = s.Stats.SumW;
    sumW = 0;
    for (int32_t i = 1; i <= n; ++i) sumW += w[U(i)];
    auto centres = [&](int32_t v0, int32_t v1) {
        // The task's own accumulators: tasks writing next to each other would share cache lines.
        const size_t count = U(v1 - v0 + 1);
        RealVec sum(count, 0), level(count, 0);
        std::vector<uint8_t> varies(count, 0);
        bool seen = false;
        for (int32_t i = 1; i <= n; ++i) {
            const Real wi = w[U(i)];
            for (size_t v = 0; v < count; ++v) {
                const Real x = value(v0 + static_cast<int32_t>(v), i);
                sum[v] += wi * x;
                if (wi == 0) continue;
                if (!seen)
                    level[v] = x;
                else if (x != level[v])
                    varies[v] = 1;
            }
            if (wi != 0) seen = true;
        }
        for (size_t v = 0; v < count; ++v) centre[U(v0) + v] = varies[v] ? sum[v] / sumW : level[v];
    };
    const int64_t work = static_cast<int64_t>(n) * (V + 1) * (V + 2) / 2;
    ForEachRange(pool, work, 0, V, centres);
    const int parts = pool && work >= kWorthAPoolBatch ? std::min(pool->WorkerSlots(), V + 1) : 1;

    // c(a, b) := Σ w·(da·db) over the rows in ascending order, a ≤ b, for the pairs whose a lies
    // in a range; the centred values of a tile of rows are formed once for all pairs.
    Matrix c(U(V) + 1, U(V) + 1);
    constexpr int32_t kTile = 64;
    const size_t width = U(V) + 1;
    auto formPairs = [&](int32_t a0, int32_t a1) {
        std::vector<Real> d(width * kTile), wt(kTile);
        for (int32_t i0 = 1; i0 <= n; i0 += kTile) {
            const int32_t T = std::min(kTile, n - i0 + 1);
            for (int32_t t = 0; t < T; ++t) {
                wt[U(t)] = w[U(i0 + t)];
                for (int32_t v = a0; v <= V; ++v)
                    d[U(t) * width + U(v)] = value(v, i0 + t) - centre[U(v)];
            }
            for (int32_t a = a0; a <= a1; ++a) {
                // Two partners at a time share the loads of da and w.
                int32_t b = a;
                for (; b + 1 <= V; b += 2) {
                    Real s0 = c(U(a), U(b)), s1 = c(U(a), U(b + 1));
                    const Real* da = d.data() + a;
                    const Real* db = d.data() + b;
                    for (int32_t t = 0; t < T; ++t, da += width, db += width) {
                        const Real wa = wt[U(t)], x = *da;
                        s0 += wa * (x * db[0]);
                        s1 += wa * (x * db[1]);
                    }
                    c(U(a), U(b)) = s0;
                    c(U(a), U(b + 1)) = s1;
                }
                if (b <= V) {
                    Real s0 = c(U(a), U(b));
                    const Real* da = d.data() + a;
                    const Real* db = d.data() + b;
                    for (int32_t t = 0; t < T; ++t, da += width, db += width)
                        s0 += wt[U(t)] * (*da * *db);
                    c(U(a), U(b)) = s0;
                }
            }
        }
    };
    if (parts <= 1) {
        formPairs(0, V);
    } else {
        // Ranges of a with about equal numbers of pairs (variable a has V − a + 1 of them).
        std::vector<std::pair<int32_t, int32_t>> ranges;
        const int64_t total = static_cast<int64_t>(V + 1) * (V + 2) / 2;
        int64_t done = 0;
        int32_t start = 0;
        for (int part = 1; part <= parts && start <= V; ++part) {
            int32_t end = start;
            done += V - start + 1;
            while (end < V && done < total * part / parts) done += V - ++end + 1;
            if (part == parts) end = V;
            ranges.emplace_back(start, end);
            start = end + 1;
        }
        pool->RunBatch(static_cast<int>(ranges.size()), [&](int index, int) {
            formPairs(ranges[U(index)].first, ranges[U(index)].second);
        });
    }

    Matrix r(U(V) + 1, U(V) + 1);
    for (int32_t a = 0; a <= V; ++a)
        for (int32_t b = a; b <= V; ++b) {
            const Real dd = c(U(a), U(a)) * c(U(b), U(b));
            r(U(a), U(b)) = r(U(b), U(a)) = !(dd > 0) ? 0 : c(U(a), U(b)) / SqrtViaDouble(dd);
        }
    return r;
}

}  // namespace

Matrix WeightedCorrelationMatrix(Session& s, ThreadPool* pool) {
    if (!pool || !WorthFormingOnPool(s.Data.TrainCount, s.Model.CoefCount))
        return FormCorrelationMatrix(s, pool);
    KeptCorrelations& k = s.Correlations;
    const DesignKey key = CurrentDesignKey(s, DesignFingerprint(s, pool));
    if (k.valid && k.key == key) {
        s.Stats.SumW = k.sumW;
        return k.r;
    }
    k.valid = false;
    Matrix r = FormCorrelationMatrix(s, pool);
    k.r = r;
    k.sumW = s.Stats.SumW;
    k.key = key;
    k.valid = true;
    return r;
}

}  // namespace velmora
