// The user's formula collection on muparser. The engine is started bare and given exactly the
// formula language of this program: + - * / ^, unary signs, parentheses, the constant pi and
// the one-argument functions below; names are case-insensitive and the only variable is q.
//
// Threads: a muparser object keeps its bytecode, stack and token reader to itself, and Eval
// touches no mutable static state, so parsers on different threads are independent. The one
// process-wide mutable thing in muparser is its number locale (ParserBase::s_locale), written
// only by SetDecSep/SetThousandsSep/ResetLocale; we never call those and read numbers ourselves.
// Its error texts are a lazily built singleton, built here before main.
#include "catalogue/user_formulas.h"

#include <muParserBase.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string_view>

#include "data/message_text.h"

namespace velmora {
namespace {

// The sines, cosines and the rest are the C library's double versions on purpose; cot alone is
// taken in extended precision before rounding to double.
double ExprSin(double x) { return std::sin(x); }
double ExprCos(double x) { return std::cos(x); }
double ExprTan(double x) { return std::tan(x); }
double ExprCot(double x) {
    return static_cast<double>(1.0L / std::tan(static_cast<long double>(x)));
}
double ExprTanh(double x) { return std::tanh(x); }
double ExprCosh(double x) { return std::cosh(x); }
double ExprSinh(double x) { return std::sinh(x); }

double ArcTan(double x) { return std::atan(x); }
double Abs(double x) { return std::fabs(x); }
double Sqr(double x) { return x * x; }
double Sqrt(double x) { return std::sqrt(x); }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Frac(double x) { return x - std::trunc(x); }
double Trunc(double x) { return std::trunc(x); }

// Halves go to the even neighbour, whatever rounding mode the thread happens to be in.
double RoundHalfEven(double x) {
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return std::round(x);
}

double Negate(double x) { return -x; }
double Plus(double x) { return x; }

// Numbers are digits with an optional fraction and exponent, read the same in every locale.
// A leading letter is never a number here, so "inf" and "nan" stay unknown names.
int ReadNumber(const char* text, int* pos, double* value) {
    if (!(std::isdigit(static_cast<unsigned char>(text[0])) ||
          (text[0] == '.' && std::isdigit(static_cast<unsigned char>(text[1])))))
        return 0;
    const char* end = text + std::strlen(text);
    double v = 0;
    auto [ptr, ec] = std::from_chars(text, end, v, std::chars_format::general);
    if (ptr == text) return 0;
    if (ec == std::errc::result_out_of_range)  // 1e999 is a number, just not a finite one
        v = std::strtod(std::string(text, ptr).c_str(), nullptr);
    *pos += static_cast<int>(ptr - text);
    *value = v;
    return 1;
}

// mu::Parser would bring its own functions (sum, min, log2, rint, ...), constants (_pi, _e) and
// a natural-log "log"; the bare engine gets ours only.
class FormulaParser final : public mu::ParserBase {
  public:
    FormulaParser() {
        AddValIdent(&ReadNumber);
        InitCharSets();
        InitFun();
        InitConst();
        InitOprt();
        // Evaluate as written: the optimizer would turn q*3+q into 4*q and q^3 into q*q*q,
        // which round differently from the formula the user wrote.
        EnableOptimizer(false);
    }

  protected:
    void InitCharSets() override {
        DefineNameChars("0123456789_abcdefghijklmnopqrstuvwxyz");
        DefineOprtChars("+-*/^");
        DefineInfixOprtChars("+-");
    }
    void InitFun() override {
        DefineFun("sin", ExprSin);
        DefineFun("cos", ExprCos);
        DefineFun("tan", ExprTan);
        DefineFun("cot", ExprCot);
        DefineFun("tanh", ExprTanh);
        DefineFun("cosh", ExprCosh);
        DefineFun("sinh", ExprSinh);
        DefineFun("arctan", ArcTan);
        DefineFun("abs", Abs);
        DefineFun("sqr", Sqr);
        DefineFun("sqrt", Sqrt);
        DefineFun("exp", Exp);
        DefineFun("ln", Ln);
        DefineFun("log", Log10);
        DefineFun("frac", Frac);
        DefineFun("int", Trunc);
        DefineFun("round", RoundHalfEven);
        DefineFun("trunc", Trunc);
    }
    void InitConst() override { DefineConst("pi", std::numbers::pi); }
    void InitOprt() override {
        DefineInfixOprt("-", Negate);
        DefineInfixOprt("+", Plus);
    }
};

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsOneOf(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// muparser knows comparisons, logic, assignment, ?: and argument lists as built-ins that cannot
// be switched off one by one, so the text is screened before it reaches the engine.
std::optional<std::string> ScreenFormula(const std::string& expr) {
    bool blank = true;
    for (size_t i = 0; i < expr.size();) {
        const unsigned char c = static_cast<unsigned char>(expr[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        blank = false;
        if (c < 0x20 || c == 0x7f)
            return "Control character " + std::to_string(c) + " is not allowed in a formula";
        if (IsAsciiAlnum(c) || IsOneOf("_.+-*/^()", expr[i])) {
            ++i;
            continue;
        }
        if (IsOneOf("=<>!&|?:", expr[i])) {
            size_t j = i;
            while (j < expr.size() && IsOneOf("=<>!&|?:", expr[j])) ++j;
            return "Operator \"" + QuotedText(std::string_view(expr).substr(i, j - i)) +
                   "\" is not allowed in a formula; the operators are + - * / ^";
        }
        if (c == ',')
            return std::string(
                "\",\" is not allowed in a formula; every function takes one argument");
        size_t j = i + 1;  // keep a UTF-8 sequence whole in the message
        if (c >= 0x80)
            while (j < expr.size() && (static_cast<unsigned char>(expr[j]) & 0xC0) == 0x80) ++j;
        return "Character \"" + expr.substr(i, j - i) + "\" is not allowed in a formula";
    }
    if (blank) return std::string("The formula is empty");
    return std::nullopt;
}

std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

// muparser builds its table of error texts on the first error. That build is guarded, but doing
// it before main keeps it off the worker threads and out of race detectors' reports.
const bool kErrorTextsBuilt = (mu::ParserError(mu::ecGENERIC), true);

}  // namespace

struct UserFormula::Impl {
    FormulaParser parser;
    double q = 1;  // the parser reads the variable through this address
    bool ok = false;
    std::string error;
};

UserFormula::UserFormula(const std::string& expr) : impl_(std::make_unique<Impl>()) {
    if (auto bad = ScreenFormula(expr)) {
        impl_->error = std::move(*bad);
        return;
    }
    try {
        impl_->parser.DefineVar("q", &impl_->q);
        impl_->parser.SetExpr(AsciiLower(expr));
        impl_->parser.Eval();  // the first evaluation parses, so syntax errors surface here
        impl_->ok = true;
    } catch (const mu::ParserError& e) {
        // The message quotes the token the engine stopped at, which may be most of the formula.
        impl_->error = e.GetMsg();
        const std::string& token = e.GetToken();
        const size_t at = token.empty() ? std::string::npos : impl_->error.find(token);
        if (at != std::string::npos) impl_->error.replace(at, token.size(), QuotedText(token));
    }
}

UserFormula::~UserFormula() = default;
UserFormula::UserFormula(UserFormula&&) noexcept = default;
UserFormula& UserFormula::operator=(UserFormula&&) noexcept = default;

bool UserFormula::ok() const { return impl_ && impl_->ok; }

const std::string& UserFormula::error() const {
    static const std::string kNone;
    return impl_ ? impl_->error : kNone;
}

Real UserFormula::Value(Real x) {
    if (!ok()) return kNaN;
    impl_->q = static_cast<double>(x);
    try {
        return static_cast<Real>(impl_->parser.Eval());
    } catch (const mu::ParserError&) {
        return kNaN;
    }
}

std::optional<std::string> CheckUserFormula(const std::string& expr) {
    UserFormula f(expr);
    if (!f.ok()) return f.error();
    f.Value(1);
    return std::nullopt;
}

Real UserFuncValue(const std::string& expr, Real x) { return UserFormula(expr).Value(x); }

void WriteUserFuncText(const std::string& expr, const std::string& varName, TextSink& out) {
    auto partOfName = [](char c) {
        return IsAsciiAlnum(static_cast<unsigned char>(c)) || c == '_';
    };
    const std::string_view text(expr);
    size_t from = 0;  // the start of the formula's text not yet written
    for (size_t i = 0; i < text.size(); ++i) {
        // The engine reads names in either case, so Q is the variable as much as q is.
        const bool isQ = text[i] == 'q' || text[i] == 'Q';
        const bool alone = isQ && (i == 0 || !partOfName(text[i - 1])) &&
                           (i + 1 == text.size() || !partOfName(text[i + 1]));
        if (!alone) continue;
        if (i > from) out.Write(text.substr(from, i - from));
        out.Write(varName);
        from = i + 1;
    }
    if (from < text.size()) out.Write(text.substr(from));
}

std::string UserFuncText(const std::string& expr, const std::string& varName) {
    std::string out;
    out.reserve(expr.size() + varName.size());
    StringSink sink(out);
    WriteUserFuncText(expr, varName, sink);
    return out;
}

void InitUserFunctionSlots(UserFunctionCollection& uf) {
    static constexpr const char* kFixed[] = {"q", "q^2", "q^3", "q^4", "q^5", "q^6"};
    // Slot 6 + i, when empty, gets initial formula i: a formula the user kept in one of these
    // slots keeps its place and the others fill the gaps around it.
    static constexpr const char* kInitial[] = {"sin(q)*cos(q)^2+sinh(q)", "q^2*cos(q)+cosh(q)",
                                               "(q^3*sin(q)*cos(q)^3+ln(q))+2", "tanh(q)+cot(q)-2",
                                               "(1-exp(-q))/(1+exp(-q))"};
    for (size_t i = 0; i < std::size(kFixed); ++i) uf.UserFuncs[i] = kFixed[i];
    for (size_t i = 0; i < std::size(kInitial); ++i)
        if (uf.UserFuncs[6 + i].empty()) uf.UserFuncs[6 + i] = kInitial[i];
}

int32_t ClampedUserFuncTop(const UserFunctionCollection& uf) {
    return std::clamp(uf.UserFuncTop, kUserFuncTopMin, kUserFuncTopMax);
}

}  // namespace velmora
