#include "catalogue/user_formulas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

namespace velmora {
namespace {

constexpr Real kInf = std::numeric_limits<Real>::infinity();

// Value of a formula, exact to the bit (NaN matches NaN).
struct ValueCase {
    const char* expr;
    Real x;
    Real expected;
};

void ExpectSameValue(const ValueCase& c) {
    SCOPED_TRACE(std::string(c.expr) + " at " + std::to_string(static_cast<double>(c.x)));
    EXPECT_FALSE(CheckUserFormula(c.expr).has_value()) << *CheckUserFormula(c.expr);
    const Real v = UserFuncValue(c.expr, c.x);
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(v)) << static_cast<double>(v);
    else
        EXPECT_EQ(v, c.expected);
}

TEST(UserFormulas, LanguageValues) {
    const ValueCase cases[] = {
        {"q^2", 3, 9},
        {"log(1000)", 0, 3},
        {"log(q)", 0.01L, -2},
        {"ln(exp(1))", 0, 1},
        {"ln(q)", 1, 0},
        {"pi", 0, std::numbers::pi},
        {"2*pi", 0, 2 * std::numbers::pi},
        {"round(2.5)", 0, 2},
        {"round(3.5)", 0, 4},
        {"round(-2.5)", 0, -2},
        {"round(-3.5)", 0, -4},
        {"round(0.5)", 0, 0},
        {"round(2.4999)", 0, 2},
        {"round(-2.6)", 0, -3},
        {"frac(-2.75)", 0, -0.75},
        {"frac(2.75)", 0, 0.75},
        {"int(-2.75)", 0, -2},
        {"int(2.75)", 0, 2},
        {"trunc(-2.75)", 0, -2},
        {"abs(-3)", 0, 3},
        {"sqr(-3)", 0, 9},
        {"sqrt(16)", 0, 4},
        {"exp(0)", 0, 1},
        {"arctan(q)", 1, std::atan(1.0)},
        {"-q^2", 2, -4},    // the sign binds weaker than the power
        {"2^3^2", 0, 512},  // the power groups to the right
        {"q^-1", 4, 0.25},
        {"-(-q)", 4, 4},
        {"+q", 4, 4},
        {"8/2/2", 0, 2},
        {"1-2-3", 0, -4},
        {"2+3*4", 0, 14},
        {"(2+3)*4", 0, 20},
        {" 2 *\tq ", 5, 10},
        {".5+5.+1e2+2.5E-1", 0, 105.75},
        {"(1-exp(-q))/(1+exp(-q))", 2, (1 - std::exp(-2.0)) / (1 + std::exp(-2.0))},
        // Names do not care about case.
        {"SIN(Q)", 0.5L, std::sin(0.5)},
        {"Ln(q)", 1, 0},
        {"PI", 0, std::numbers::pi},
        {"Sqr(Q)+LOG(100)", 3, 11},
        // Faults are values.
        {"cot(q)", 0, kInf},
        {"ln(q)", 0, -kInf},
        {"sqrt(q)", -1, std::numeric_limits<Real>::quiet_NaN()},
        {"1/q", 0, kInf},
        {"-1/q", 0, -kInf},
        {"q/q", 0, std::numeric_limits<Real>::quiet_NaN()},
        {"1e999", 0, kInf},
        {"(-8)^(1/3)", 0, std::numeric_limits<Real>::quiet_NaN()},
        // The x is rounded to a double on the way in.
        {"q", 1.0L / 3, static_cast<double>(1.0L / 3)},
    };
    for (const auto& c : cases) ExpectSameValue(c);
    EXPECT_NE(UserFuncValue("q", 1.0L / 3), 1.0L / 3);
}

// The trigonometric and hyperbolic functions are the C library's double versions; cot is taken
// in extended precision and rounded once.
TEST(UserFormulas, RegisteredFunctionsAreDoubleLibraryValues) {
    UserFormula sin("sin(q)"), cos("cos(q)"), tan("tan(q)"), tanh("tanh(q)"), cosh("cosh(q)"),
        sinh("sinh(q)"), cot("cot(q)");
    for (double x : {-7.5, -1.0, -0.1, 0.0, 1e-8, 0.3, 1.0, 2.0, 3.14159, 10.0, 1e6}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(sin.Value(x), std::sin(x));
        EXPECT_EQ(cos.Value(x), std::cos(x));
        EXPECT_EQ(tan.Value(x), std::tan(x));
        EXPECT_EQ(tanh.Value(x), std::tanh(x));
        EXPECT_EQ(cosh.Value(x), std::cosh(x));
        EXPECT_EQ(sinh.Value(x), std::sinh(x));
        EXPECT_EQ(cot.Value(x), static_cast<double>(1.0L / std::tan(static_cast<long double>(x))));
    }
}

TEST(UserFormulas, FixedSlotsAreThePowers) {
    UserFunctionCollection uf;
    InitUserFunctionSlots(uf);
    const char* texts[] = {"Temp", "Temp^2", "Temp^3", "Temp^4", "Temp^5", "Temp^6"};
    Real power = 1;
    for (int k = 0; k <= 5; ++k) {
        power *= 3;
        EXPECT_EQ(UserFuncValue(uf.UserFuncs[k], 3), power) << k;
        EXPECT_EQ(UserFuncText(uf.UserFuncs[k], "Temp"), texts[k]);
    }
    // Through the parser in double: 1.1^2 is the double square, not the extended one.
    EXPECT_EQ(UserFuncValue(uf.UserFuncs[1], 1.1L), static_cast<Real>(1.1 * 1.1));
}

// Every way a formula can be refused, with the reason given and no exception.
TEST(UserFormulas, RejectedFormulas) {
    const char* bad[] =
        {
            "",      "   ",     "\t",  // empty
            "x^2",   "atan(q)", "sum(q)",   "min(q)",  "avg(q)", "log2(q)",   "rint(q)",
            "_pi",   "_e",      "e",        "inf",     "nan",    "Temp",  // unknown names
            "sin(q", "q)",      "q q",      "2q",      "sin()",  "q+",        "*q",
            "()",  // syntax
            "q=1",   "q,1",     "sin(q,q)", "q>0?1:2", "q&&1",   "q||1",      "q<1",
            "q>1",   "q<=1",    "q>=1",     "q==1",    "q!=1",   "!q",        "q+=1",
            "q-=1",  "q*=1",    "q/=1",  // not in the language
            "q#2",   "q%2",     "\"a\"",    "q;1",     "q\x01",  "\xc3\xa9q",  // stray characters
        };
    for (const char* expr : bad) {
        SCOPED_TRACE(expr);
        UserFormula f(expr);
        EXPECT_FALSE(f.ok());
        EXPECT_FALSE(f.error().empty());
        EXPECT_TRUE(std::isnan(f.Value(1)));
        const auto message = CheckUserFormula(expr);
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(*message, f.error());
        EXPECT_TRUE(std::isnan(UserFuncValue(expr, 1)));
    }
}

TEST(UserFormulas, RejectionMessagesNameTheCulprit) {
    const std::pair<const char*, const char*> cases[] = {
        {"q<=1", "\"<=\""},   {"q!=1", "\"!=\""},
        {"q>0?1:2", "\">\""}, {"q=1", "\"=\""},
        {"q&&1", "\"&&\""},   {"q,1", "\",\""},
        {"q#2", "\"#\""},     {"  ", "empty"},
        {"x^2", "\"x\""},     {"\xc3\xa9q", "\"\xc3\xa9\""},
    };
    for (const auto& [expr, part] : cases)
        EXPECT_NE(CheckUserFormula(expr).value_or("").find(part), std::string::npos)
            << expr << ": " << CheckUserFormula(expr).value_or("");
}

// The word on a rejected formula quotes a short piece of it, however long the formula is.
TEST(UserFormulas, RejectionMessagesQuoteAShortPiece) {
    // The engine takes a few thousand characters at most; below that it quotes the token it
    // stopped at, and the operators are screened before it at any length.
    const std::string name(4000, 'w');
    const std::string quoted[] = {name, "q+" + name, "sin(" + name + ")",
                                  "q" + std::string(1 << 20, '=')};
    for (const std::string& expr : quoted) {
        const std::string message = CheckUserFormula(expr).value_or("");
        EXPECT_LT(message.size(), 300u) << message.substr(0, 300);
        EXPECT_NE(message.find("\xE2\x80\xA6\""), std::string::npos) << message.substr(0, 300);
    }
    const std::string message = CheckUserFormula(std::string(1 << 20, 'w')).value_or("");
    EXPECT_FALSE(message.empty());
    EXPECT_LT(message.size(), 300u) << message.substr(0, 300);
}

TEST(UserFormulas, AcceptedFormulas) {
    UserFunctionCollection uf;
    InitUserFunctionSlots(uf);
    for (int k = 0; k <= 10; ++k) EXPECT_FALSE(CheckUserFormula(uf.UserFuncs[k])) << k;
    // A formula that is infinite or undefined at q = 1 still compiles.
    EXPECT_FALSE(CheckUserFormula("ln(q-1)"));
    EXPECT_FALSE(CheckUserFormula("sqrt(-q)"));
    EXPECT_FALSE(CheckUserFormula("cot(q-1)"));
}

TEST(UserFormulas, CompiledOnceEvaluatedMany) {
    UserFormula f("q^2*cos(q)+cosh(q)");
    ASSERT_TRUE(f.ok());
    EXPECT_TRUE(f.error().empty());
    for (double x : {0.5, -2.0, 7.25}) {
        EXPECT_EQ(f.Value(x), std::pow(x, 2.0) * std::cos(x) + std::cosh(x));
        EXPECT_EQ(f.Value(x), UserFuncValue("q^2*cos(q)+cosh(q)", x));
    }
    UserFormula moved(std::move(f));
    EXPECT_TRUE(moved.ok());
    EXPECT_EQ(moved.Value(1), std::cos(1.0) + std::cosh(1.0));
}

TEST(UserFormulas, DisplayText) {
    const std::pair<const char*, const char*> cases[] = {
        {"q^2", "Temp^2"},
        {"sqrt(q)+q", "sqrt(Temp)+Temp"},
        {"sqr(q)*q", "sqr(Temp)*Temp"},
        {"(1-exp(-q))/(1+exp(-q))", "(1-exp(-Temp))/(1+exp(-Temp))"},
        {"q_1+q2+aq+2q+q", "q_1+q2+aq+2q+Temp"},
        // Names are read in either case: Q is the variable too.
        {"Q+q", "Temp+Temp"},
        {"SIN(Q)+Q", "SIN(Temp)+Temp"},
        {"Sqrt(q)*Q_2", "Sqrt(Temp)*Q_2"},
        {" q ", " Temp "},
        // Without the variable the formula is shown as written.
        {"2.5", "2.5"},
        {"pi", "pi"},
        {"sqrt(2)", "sqrt(2)"},
        {"", ""},
    };
    for (const auto& [expr, text] : cases) {
        EXPECT_EQ(UserFuncText(expr, "Temp"), text) << expr;
        std::string pieces;
        StringSink sink(pieces);
        WriteUserFuncText(expr, "Temp", sink);
        EXPECT_EQ(pieces, text) << expr;
    }
    EXPECT_EQ(UserFuncValue("sqrt(2)", 5), static_cast<Real>(std::sqrt(2.0)));
    EXPECT_EQ(UserFuncValue("2.5", 5), 2.5);
}

TEST(UserFormulas, InitialSlots) {
    const char* initial[] = {"sin(q)*cos(q)^2+sinh(q)", "q^2*cos(q)+cosh(q)",
                             "(q^3*sin(q)*cos(q)^3+ln(q))+2", "tanh(q)+cot(q)-2",
                             "(1-exp(-q))/(1+exp(-q))"};
    UserFunctionCollection first;
    InitUserFunctionSlots(first);
    EXPECT_EQ(first.UserFuncs[0], "q");
    EXPECT_EQ(first.UserFuncs[5], "q^6");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(first.UserFuncs[6 + i], initial[i]);
    EXPECT_TRUE(first.UserFuncs[11].empty());
    EXPECT_EQ(first.UserFuncTop, 10);

    // The fixed slots are always rewritten; a kept user formula holds its slot and only the
    // empty ones among 6..10 are filled, each with the formula of its own position.
    UserFunctionCollection loaded;
    loaded.UserFuncs[2] = "abs(q)";
    loaded.UserFuncs[7] = "abs(q)";
    loaded.UserFuncs[12] = "exp(q)";
    loaded.UserFuncTop = 12;
    InitUserFunctionSlots(loaded);
    EXPECT_EQ(loaded.UserFuncs[2], "q^3");
    EXPECT_EQ(loaded.UserFuncs[6], initial[0]);
    EXPECT_EQ(loaded.UserFuncs[7], "abs(q)");
    EXPECT_EQ(loaded.UserFuncs[8], initial[2]);
    EXPECT_EQ(loaded.UserFuncs[10], initial[4]);
    EXPECT_EQ(loaded.UserFuncs[12], "exp(q)");
    EXPECT_EQ(loaded.UserFuncTop, 12);
}

TEST(UserFormulas, TopIsClamped) {
    const std::pair<int32_t, int32_t> cases[] = {{-3, 5},    {0, 5},     {5, 5},       {10, 10},
                                                 {405, 405}, {406, 405}, {100000, 405}};
    UserFunctionCollection uf;
    for (const auto& [top, clamped] : cases) {
        uf.UserFuncTop = top;
        EXPECT_EQ(ClampedUserFuncTop(uf), clamped) << top;
    }
    // 400 user formulas fill slots 6..405.
    for (int i = 0; i < 400; ++i) uf.UserFuncs[6 + i] = "q+" + std::to_string(i);
    uf.UserFuncTop = 5 + 400;
    EXPECT_EQ(ClampedUserFuncTop(uf), 405);
    EXPECT_EQ(UserFuncValue(uf.UserFuncs[405], 1), 400);
}

// Each thread compiles its own formulas on the calling thread and gets the single-thread
// results bit for bit.
TEST(UserFormulas, OneFormulaPerThread) {
    auto Same = [](Real a, Real b) { return std::isnan(a) ? std::isnan(b) : a == b; };
    UserFunctionCollection uf;
    InitUserFunctionSlots(uf);
    std::vector<Real> xs;
    for (int i = 1; i <= 2000; ++i) xs.push_back(0.01L * i - 3);

    std::vector<Real> expected;
    for (int k = 0; k <= 10; ++k) {
        UserFormula f(uf.UserFuncs[k]);
        for (Real x : xs) expected.push_back(f.Value(x));
    }

    constexpr int kThreads = 4;
    std::vector<std::vector<UserFormula>> perThread(kThreads);
    for (auto& formulas : perThread)
        for (int k = 0; k <= 10; ++k) formulas.emplace_back(uf.UserFuncs[k]);
    std::vector<std::vector<Real>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                got[t].clear();
                for (auto& f : perThread[t])
                    for (Real x : xs) got[t].push_back(f.Value(x));
            }
            // Compiling on a worker, good formulas and bad, is safe as well.
            for (int k = 0; k <= 10; ++k)
                if (!Same(UserFuncValue(uf.UserFuncs[k], xs[k]), expected[k * xs.size() + k]) ||
                    CheckUserFormula("sin(q") == std::nullopt)
                    got[t].clear();
        });
    for (auto& th : threads) th.join();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(got[t].size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const bool same =
                std::isnan(expected[i]) ? std::isnan(got[t][i]) : got[t][i] == expected[i];
            ASSERT_TRUE(same) << "thread " << t << " value " << i;
        }
    }
}

}  // namespace
}  // namespace velmora
