// Opening a file when memory runs out at any point: every allocation the open makes is failed in
// turn, and each time the open either completes or leaves the session exactly as it was. This
// executable replaces the global operator new, so it is built on its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/user_formulas.h"
#include "data/import.h"
#include "engine/thread_pool.h"
#include "search/file_models.h"
#include "search/function_file.h"
#include "search/project_file.h"

namespace {

// 0: every allocation succeeds. n > 0: the n-th allocation from now fails, on whichever thread.
std::atomic<int64_t> gLeft{0};
std::atomic<bool> gFired{false};
std::atomic<int64_t> gCount{0};

bool failThisOne() {
    gCount.fetch_add(1, std::memory_order_relaxed);
    if (gLeft.load(std::memory_order_relaxed) <= 0 || gLeft.fetch_sub(1) != 1) return false;
    gFired = true;
    return true;
}

void* allocate(std::size_t n) {
    if (failThisOne()) return nullptr;
    return std::malloc(n ? n : 1);
}

void* allocateAligned(std::size_t n, std::align_val_t al) {
    if (failThisOne()) return nullptr;
    const auto a = std::max(static_cast<std::size_t>(al), sizeof(void*));
    void* p = nullptr;
    return posix_memalign(&p, a, n ? n : 1) == 0 ? p : nullptr;
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t al) {
    if (void* p = allocateAligned(n, al)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t al) {
    if (void* p = allocateAligned(n, al)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
    return allocateAligned(n, al);
}
void* operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
    return allocateAligned(n, al);
}
// The replacements below allocate with malloc, so free is their match; the compiler, which sees
// only the standard operators' names, would call them mismatched.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Fails the n-th allocation while it lives.
class FailingAllocation {
  public:
    explicit FailingAllocation(int64_t n) {
        gFired = false;
        gLeft = n;
    }
    ~FailingAllocation() { gLeft = 0; }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};

// The Input Data dialog answered: every column but the last as a predictor, the last as Y, a
// quarter of the rows drawn as test rows.
class StubHost : public ImportHost {
  public:
    void SetIdleState(bool) override {}
    void ShowProgress(double, double) override {}
    void ProcessEvents() override {}
    void ShowBusyCursor() override {}
    void RestoreCursor() override {}
    int OpenFilterIndex() override { return 6; }
    void SetOpenFilterIndex(int) override {}
    std::optional<int32_t> ChooseWorksheet(const std::vector<std::string>&, int32_t) override {
        return 0;
    }
    bool AskAddColumnNames() override { return false; }
    void Warning(const std::string&) override {}
    void Information(const std::string&) override {}
    std::optional<InputDataResult> RunInputDataDialog(const std::string&, const Worksheet&,
                                                      const ListChoices*) override {
        InputDataResult r;
        r.xChecked.assign(static_cast<size_t>(session->Import.ImportMapTop), 1);
        r.yIndex = session->Import.ImportMapTop;
        r.testChecked = testRows;
        r.testPercent = testRows ? 25 : 0;
        r.computeVIF = true;
        return r;
    }
    void SetMetricTitle(const std::string&) override {}
    void SetGraphTypes(const std::vector<std::string>&) override {}
    WindowControls& Window() override { return window; }

    Session* session = nullptr;
    bool testRows = false;
    NoWindowControls window;
};

// Everything of a session that an open may touch, as text, with the generator's state beside it.
struct Picture {
    std::string text;
    std::mt19937_64 rng;
    bool operator==(const Picture&) const = default;
};

Picture Take(const Session& s) {
    std::ostringstream o;
    o.precision(21);
    o << (HasCompleteDataSet(s) ? ProjectFileText(s) : std::string("(incomplete)")) << '\n';
    const DataSet& d = s.Data;
    o << d.ObsCount << ' ' << d.ColCount << ' ' << d.DataColCount << ' ' << d.TestCount << ' '
      << d.TrainCount << ' ' << d.CombiEnabled << d.CombiChecked << '\n';
    for (int32_t c = 1; c <= d.ColCount; ++c) o << d.ColMin[c] << ' ' << d.ColMax[c] << ' ';
    o << d.DataTable.rows() << 'x' << d.DataTable.cols() << '\n';
    const CurrentModel& m = s.Model;
    o << m.CoefCount << ' ' << m.FirstCoef << ' ' << m.CoefDim << ' ' << m.ModelFormula << '\n';
    for (size_t k = 0; k < m.TermVars.rows(); ++k)
        for (size_t j = 0; j < m.TermVars.cols(); ++j)
            o << m.TermVars(k, j) << ',' << m.TermFuncs(k, j) << ' ';
    for (uint8_t f : m.TermLocked) o << int(f);
    o << '\n' << m.DesignX.rows() << 'x' << m.DesignX.cols() << ' ';
    for (size_t i = 0; i < m.DesignX.rows(); ++i)
        for (size_t j = 0; j < m.DesignX.cols(); ++j) o << m.DesignX(i, j) << ' ';
    for (int32_t k = 1; k <= m.CoefCount; ++k) o << m.Coef[k] << ' ';
    const FitStatistics& st = s.Stats;
    o << '\n'
      << st.SSE << ' ' << st.RMSE << ' ' << st.PearsonR << ' ' << st.RSquare << ' ' << st.FComputed
      << ' ' << st.VIFMax << ' ' << st.TestDataRatio << '\n';
    for (int32_t k = 1; k <= m.CoefCount; ++k)
        o << st.CoefSE[k] << ' ' << st.CoefP[k] << ' ' << st.VIF[k] << ' ';
    for (Real y : st.YPredicted) o << y << ' ';
    o << '\n' << s.List.ModelCount << ' ' << s.List.ModelId << ' ' << s.List.ListMaxCoefCount;
    o << '\n' << s.Run.BestR << ' ' << s.Run.BestSSE << '\n';
    const SearchSettings& set = s.Settings;
    o << set.Alpha << ' ' << set.TestFraction << ' ' << set.SearchOption << ' ' << set.LogLinear
      << set.TestSetMode << set.TestRandom << set.OptComputeVIF << set.AddCombinations << ' '
      << set.MinCoefIndex << ' ' << set.PowerOnlyCodeLimit << ' ' << set.ThreadCount << '\n';
    for (const auto* uf : {&s.UserFunctions, &s.OwnUserFunctions}) {
        o << uf->UserFuncTop << ':';
        for (const std::string& f : uf->UserFuncs) o << f << '|';
        o << '\n';
    }
    o << s.UserFunctionsFromProject << '\n';
    for (const std::string& n : s.Import.ImportXCheckedNames) o << n << '|';
    o << s.Import.ImportYName << '\n';
    o << s.App.CurrentFileName << '|' << s.App.LogFileName << '|' << s.App.LastFile << '\n';
    return {o.str(), s.Rng};
}

class AllocFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velmora_alloc_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // A data file opened as the window opens it, with a fixed generator.
    void OpenCsv(Session& s, ThreadPool& pool, const std::string& path, bool testRows) {
        StubHost host;
        host.session = &s;
        host.testRows = testRows;
        s.App.LastFile = path;
        const DataOpenResult r = OpenDataFile(s, path, host, pool);
        ASSERT_EQ(r.outcome, DataOpenOutcome::Opened);
        s.App.CurrentFileName = path;
    }

    // The work open before each attempt: three predictors, model 1 and a second listed model, a
    // formula collection of the user's own.
    void Before(Session& s, ThreadPool& pool) {
        s.Rng.seed(11);
        s.Settings.ThreadCount = pool.Size();
        InitUserFunctionSlots(s.UserFunctions);
        s.UserFunctions.UserFuncs[6] = "q+1";
        s.UserFunctions.UserFuncTop = 6;
        OpenCsv(s, pool, before_, true);
        ASSERT_NO_FATAL_FAILURE();
        const LoadedEquation eq = LoadFunctionFile(s, equation_);
        AddLoadedEquation(s, eq, pool);
    }

    void MakeFixtures(ThreadPool& pool) {
        before_ = Write("before.csv",
                        "a,b,c,y\n1,2,7,3.1\n2,1,3,5.2\n3,5,9,4.3\n4,3,1,8.1\n5,8,2,9.9\n"
                        "6,2,5,11.8\n7,9,4,13.1\n8,4,8,16.4\n9,7,6,17.2\n10,6,1,20.5\n");
        after_ = Write("after.csv",
                       "u,w,v\n0.5,3,1\n1.5,1,2.9\n2.5,4,5.2\n3.5,1,7.1\n4.5,5,8.8\n5.5,9,11.3\n"
                       "6.5,2,12.9\n7.5,6,15.2\n");
        // The equation file: the initial model of the data with its first term squared.
        {
            Session s;
            InitUserFunctionSlots(s.UserFunctions);
            OpenCsv(s, pool, before_, false);
            s.Model.TermFuncs(2, 1) = 1;
            equation_ = Write("squared.mf0", FunctionFileText(s));
        }
        // The project: two predictors, its own formula collection, option 6.
        {
            Session s;
            InitUserFunctionSlots(s.UserFunctions);
            s.UserFunctions.UserFuncs[6] = "q*2";
            s.UserFunctions.UserFuncs[7] = "ln(abs(q)+1)";
            s.UserFunctions.UserFuncTop = 7;
            OpenCsv(s, pool, after_, false);
            s.Settings.SearchOption = 6;
            s.Settings.Alpha = 0.1;
            project_ = (dir_ / "after.vmr").string();
            SaveProjectFile(s, project_);
        }
    }

    // Fails allocation 1, 2, 3, ... of `open` until one runs with none failed. Each time the
    // session is the same one before, and the open either completes or leaves it as it was.
    // Returns the allocations of the open that ran whole.
    template <class Open>
    int64_t StepOver(ThreadPool& pool, const Open& open) {
        MakeFixtures(pool);
        int64_t failed = 0, completed = 0;
        for (int64_t n = 1;; ++n) {
            auto s = std::make_unique<Session>();
            Before(*s, pool);
            const Picture before = Take(*s);
            bool done = false;
            bool fired = false;
            const int64_t start = gCount;
            {
                FailingAllocation fail(n);
                try {
                    done = open(*s);
                } catch (const std::bad_alloc&) {
                }
                fired = gFired;
            }
            const int64_t made = gCount - start;
            if (!fired) {
                EXPECT_TRUE(done) << "the open does not complete with memory to spare";
                std::printf(
                    "%lld allocations stepped over: %lld failed the open, %lld were "
                    "survived\n",
                    static_cast<long long>(n - 1), static_cast<long long>(failed),
                    static_cast<long long>(completed));
                return made;
            }
            if (done) {
                ++completed;
            } else {
                ++failed;
                const Picture after = Take(*s);
                EXPECT_TRUE(after == before) << "allocation " << n << " of the open failed";
                if (after.text != before.text) {
                    // The first line that differs says which part was left changed.
                    std::istringstream a(before.text), b(after.text);
                    std::string la, lb;
                    while (std::getline(a, la) && std::getline(b, lb) && la == lb) {
                    }
                    ADD_FAILURE() << "before: " << la.substr(0, 200)
                                  << "\nafter:  " << lb.substr(0, 200);
                    return made;
                }
                if (!(after == before)) return made;
            }
        }
    }

    fs::path dir_;
    std::string before_, after_, equation_, project_;
};

// Worker threads take part in the fits and VIFs with two threads; their failures must come back
// to the open, never end the program.
class AllocFailureOpen : public AllocFailureTest, public ::testing::WithParamInterface<int> {};

TEST_P(AllocFailureOpen, AProjectOpensWholeOrNotAtAll) {
    ThreadPool pool(GetParam());
    const int64_t made =
        StepOver(pool, [this, &pool](Session& s) { return OpenProject(s, project_, pool).opened; });
    EXPECT_GT(made, 100);
}

TEST_P(AllocFailureOpen, ADataFileOpensWholeOrNotAtAll) {
    ThreadPool pool(GetParam());
    const int64_t made = StepOver(pool, [this, &pool](Session& s) {
        StubHost host;
        host.session = &s;
        host.testRows = true;
        return OpenDataFile(s, after_, host, pool).outcome == DataOpenOutcome::Opened;
    });
    EXPECT_GT(made, 100);
}

TEST_P(AllocFailureOpen, ALoadedEquationIsAddedWholeOrNotAtAll) {
    ThreadPool pool(GetParam());
    std::optional<LoadedEquation> eq;
    const int64_t made = StepOver(pool, [this, &pool, &eq](Session& s) {
        if (!eq) {
            // Read once, unarmed below: the add is what is stepped over.
            const int64_t left = gLeft.exchange(0);
            eq = LoadFunctionFile(s, equation_);
            gLeft = left;
        }
        AddLoadedEquation(s, *eq, pool);
        return true;
    });
    EXPECT_GT(made, 10);
}

INSTANTIATE_TEST_SUITE_P(Threads, AllocFailureOpen, ::testing::Values(1, 2));

}  // namespace
}  // namespace velmora
