#include "search/code_columns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "catalogue/user_formulas.h"

namespace velmora {
namespace {

bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

TEST(CodeColumnEvaluator, EveryCodeOfEveryFamilyBitIdentical) {
    const Real inf = std::numeric_limits<Real>::infinity();
    const RealVec xs = {
        -1e10L, -150,  -7.25L,  -2,     -1,   -0.5L,
        -0.0L,  0,     1e-320L, 1e-30L, 0.3L, 0.5L,
        1,      2,     2.5L,    3,      7.1L, 99.9L,
        150,    1e10L, 1e300L,  inf,    -inf, std::numeric_limits<Real>::quiet_NaN()};
    for (int32_t option = 0; option <= 6; ++option) {
        Session s;
        s.Settings.SearchOption = option;
        InitUserFunctionSlots(s.UserFunctions);
        s.UserFunctions.UserFuncTop = 10;
        CodeColumnEvaluator eval(s);
        eval.SetColumn(xs);
        const FamilyTable* f = FamilyRows(option);
        const int32_t lo = f ? f->first : 0, hi = f ? f->last : 10;
        RealVec out(xs.size());
        for (int32_t code = lo - 1; code <= hi + 1; ++code) {
            eval.Values(code, out);
            for (size_t i = 0; i < xs.size(); ++i) {
                const Real want = BaseFuncValue(s, code, xs[i]);
                EXPECT_TRUE(SameBits(out[i], want))
                    << "option " << option << " code " << code << " x "
                    << static_cast<double>(xs[i]) << ": " << static_cast<double>(out[i]) << " vs "
                    << static_cast<double>(want);
            }
        }
    }
}

}  // namespace
}  // namespace velmora

#include "search/code_column_store.h"

namespace velmora {
namespace {

TEST(CodeColumnStore, SameValuesOnAnyNumberOfThreadsAndWhenKept) {
    for (int threads : {1, 3}) {
        for (int32_t option : {0, 6}) {
            Session s;
            s.Settings.SearchOption = option;
            InitUserFunctionSlots(s.UserFunctions);
            s.UserFunctions.UserFuncTop = 10;
            const int32_t N = 37;
            s.Data.ObsCount = N;
            s.Data.DataTable.resize(N + 1, 4, 0.0L);
            for (int32_t r = 1; r <= N; ++r) {
                s.Data.DataTable(r, 2) = 0.25L * r - 3;
                s.Data.DataTable(r, 3) = 1.5L + r;
            }
            ThreadPool pool(threads);
            // A budget for a few columns only: later codes are made again each time.
            CodeColumnStore store(s, 5 * (N + 1) * sizeof(Real));
            const FamilyTable* f = FamilyRows(option);
            const int32_t lo = f ? f->first : 0, hi = f ? f->last : 10;
            auto expect = [&](const Real* v, int32_t col, int32_t code, const char* how) {
                for (int32_t r = 1; r <= N; ++r) {
                    const Real want = BaseFuncValue(s, code, s.Data.DataTable(r, col));
                    ASSERT_TRUE(SameBits(v[r], want))
                        << how << ", " << threads << " threads, option " << option << " col " << col
                        << " code " << code << " row " << r;
                }
            };
            for (int pass = 0; pass < 2; ++pass)
                for (int32_t col : {2, 3}) {
                    // One code at a time, as a search loads its stored codes.
                    for (int32_t code = lo; code <= hi; ++code) {
                        bool failed = true;
                        expect(store.Get(col, code, failed), col, code, "one");
                        EXPECT_FALSE(failed);
                    }
                    // All of them in one batch, as the Random search asks, each one twice.
                    store.BeginBatch(pool.WorkerSlots());
                    for (int32_t code = hi; code >= lo; --code) {
                        store.Request(col, code);
                        store.Request(col, code);
                    }
                    ASSERT_EQ(store.Requests(), hi - lo + 1);
                    store.EvaluateAll(pool);
                    store.EndBatch();
                    for (int32_t code = lo; code <= hi; ++code) {
                        expect(store.Values(hi - code), col, code, "batch");
                        EXPECT_FALSE(store.Failed(hi - code));
                        expect(store.Find(col, code), col, code, "find");
                    }
                }
            EXPECT_LE(store.KeptBytes(), 5 * (N + 1) * sizeof(Real));
            EXPECT_EQ(store.KeptColumns(), 5u);
        }
    }
}

// A column the data table does not have reads NaN under every code, the identity included.
TEST(CodeColumnStore, AMissingDataColumnReadsNaN) {
    Session s;
    s.Data.ObsCount = 3;
    s.Data.DataTable.resize(4, 3, 1.0L);
    ThreadPool pool(1);
    CodeColumnStore store(s);
    bool failed = true;
    const Real* v = store.Get(7, 0, failed);
    for (int32_t r = 1; r <= 3; ++r) EXPECT_TRUE(std::isnan(v[r])) << r;
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

Session& PositiveColumns(Session& s, int32_t N) {
    s.Settings.SearchOption = 0;
    s.Data.ObsCount = N;
    s.Data.DataTable.resize(N + 1, 4, 0.0L);
    for (int32_t r = 1; r <= N; ++r) {
        s.Data.DataTable(r, 2) = 0.5L + 0.001L * r;
        s.Data.DataTable(r, 3) = 2.0L + 0.0005L * r;
    }
    return s;
}

// Columns of a few megabytes and a budget that is no whole number of them: the blocks the kept
// columns live in stay within the budget, and still hold about as many columns as it allows.
TEST(CodeColumnStore, KeptBlocksStayWithinTheBudget) {
    Session s;
    const int32_t N = 200'000;
    PositiveColumns(s, N);
    const std::size_t column = (N + 1) * sizeof(Real);
    for (const std::size_t budget : {std::size_t{32} << 20, 7 * column + 12345}) {
        CodeColumnStore store(s, budget);
        const FamilyTable* f = FamilyRows(0);
        for (int32_t code = f->first; code < f->first + 12; ++code) {
            bool failed = true;
            store.Get(2, code, failed);
            EXPECT_FALSE(failed);
        }
        EXPECT_LE(store.ReservedBytes(), budget);
        EXPECT_GE(store.KeptColumns(), budget / column - 1) << budget;
    }
}

// Workers evaluating codes of one column share its tables, and the data columns of batches gone
// by are not held: what the store holds beside its kept columns does not grow with the workers
// or with the columns a run has visited.
TEST(CodeColumnStore, WorkersShareTheTablesOfTheColumnTheyEvaluate) {
    Session s;
    const int32_t N = 1000;
    PositiveColumns(s, N);
    const FamilyTable* f = FamilyRows(0);
    std::vector<int32_t> codes;  // powers through the logarithm table, and one of e^x
    for (int32_t code = f->first; code <= f->last && codes.size() < 7; ++code) {
        const BaseFuncKind kind = f->row(code)->kind;
        if (kind == BaseFuncKind::AbsPower || kind == BaseFuncKind::IntPower ||
            kind == BaseFuncKind::NegPower)
            codes.push_back(code);
    }
    for (int32_t code = f->first; code <= f->last; ++code)
        if (f->row(code)->kind == BaseFuncKind::ExpPower) {
            codes.push_back(code);
            break;
        }
    ASSERT_EQ(codes.size(), 8u);
    const int workers = static_cast<int>(codes.size());
    CodeColumnStore store(s, 0);
    for (const int32_t col : {2, 3, 2, 3}) {
        store.BeginBatch(workers);
        for (const int32_t code : codes) store.Request(col, code);
        for (int i = 0; i < workers; ++i) store.Evaluate(i, i);
        store.EndBatch();
        for (int i = 0; i < workers; ++i)
            for (int32_t r = 1; r <= N; ++r)
                ASSERT_TRUE(SameBits(
                    store.Values(i)[r],
                    BaseFuncValue(s, codes[static_cast<std::size_t>(i)], s.Data.DataTable(r, col))))
                    << col << " " << codes[static_cast<std::size_t>(i)] << " " << r;
        // The batch's own columns, its data column and that column's three tables.
        EXPECT_LE(store.Bytes(), (codes.size() + 4) * (N + 1) * sizeof(Real)) << col;
    }
}

}  // namespace
}  // namespace velmora
