// The kind rules (value and display text of one row), the power function, and the dispatch on the
// search option. The family tables themselves are in families.cpp.
#include "catalogue/base_funcs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>

#include "data/message_text.h"

namespace velmora {

namespace {

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

// Columns whose minimum is at or below this may hold zero: no logarithms or negative powers.
constexpr Real kTinyPositive = 1e-30L;
// Beyond this magnitude the exponential rows are not offered.
constexpr Real kExpLimit = 100;

struct Digits {
    uint64_t value = 0;
    int count = 0;
};

// Reads decimal digits from the front of text; count 0 when there are none or too many for 64
// bits.
Digits TakeDigits(std::string_view& text, int maxCount) {
    Digits d;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        if (++d.count > maxCount) return {};
        d.value = d.value * 10 + static_cast<uint64_t>(text.front() - '0');
        text.remove_prefix(1);
    }
    return d;
}

}  // namespace

Real ParamValue(const std::string& text) {
    std::string_view rest = text;
    const bool negative = !rest.empty() && rest.front() == '-';
    if (negative) rest.remove_prefix(1);

    // 19 digits always fit in 64 bits, and so in the extended significand.
    constexpr int kMaxDigits = 19;
    const Digits whole = TakeDigits(rest, kMaxDigits);
    if (whole.count == 0) return kNaN;

    if (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
        const Digits den = TakeDigits(rest, kMaxDigits);
        if (den.count == 0 || !rest.empty()) return kNaN;
        // A fraction is held as the double quotient, widened (its last 11 significand bits are
        // zero), not as the extended value nearest a/b: fitted models rely on these exact bits.
        const double num = static_cast<double>(whole.value);
        const double q = num / static_cast<double>(den.value);
        return static_cast<Real>(negative ? -q : q);
    }

    uint64_t digits = whole.value;
    int decimals = 0;
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        const int wholeCount = whole.count;
        while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
            if (wholeCount + ++decimals > kMaxDigits) return kNaN;
            digits = digits * 10 + static_cast<uint64_t>(rest.front() - '0');
            rest.remove_prefix(1);
        }
        if (decimals == 0) return kNaN;
    }
    if (!rest.empty()) return kNaN;

    // Both the digits and 10^decimals (decimals <= 19 < 27) are exact extended numbers, so the one
    // correctly rounded division gives the extended value nearest the decimal, independent of
    // the C library's locale.
    Real scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const Real v = static_cast<Real>(digits) / scale;
    return negative ? -v : v;
}

Real PowerRule::Squaring(Real b) const {
    const auto n = static_cast<int32_t>(e_);
    if (n < 0) b = 1 / b;
    uint32_t i = n < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(n)) : static_cast<uint32_t>(n);
    Real result = 1;
    while (i > 0) {
        while (i % 2 == 0) {
            i /= 2;
            b *= b;
        }
        i -= 1;
        result *= b;
    }
    return result;
}

namespace {

// The trigonometric rows work in double precision, the argument rounded to a double first.
Real TrigValue(TrigFunc f, Real x) {
    const double d = static_cast<double>(x);
    switch (f) {
        case TrigFunc::Sin:
            return std::sin(d);
        case TrigFunc::Cos:
            return std::cos(d);
        case TrigFunc::Sinh:
            return std::sinh(d);
        case TrigFunc::Cosh:
            return std::cosh(d);
        case TrigFunc::Tanh:
            return std::tanh(d);
        case TrigFunc::SinSin: {
            const double a = std::sin(d);
            const double b = std::sin(d);
            return a * b;  // product rounded to double before widening
        }
        case TrigFunc::CosCos: {
            const double a = std::cos(d);
            const double b = std::cos(d);
            return a * b;
        }
    }
    return kNaN;
}

std::string_view TrigName(TrigFunc f) {
    switch (f) {
        case TrigFunc::Sin:
        case TrigFunc::SinSin:
            return "sin";
        case TrigFunc::Cos:
        case TrigFunc::CosCos:
            return "cos";
        case TrigFunc::Sinh:
            return "sinh";
        case TrigFunc::Cosh:
            return "cosh";
        case TrigFunc::Tanh:
            return "tanh";
    }
    return {};
}

bool IsFraction(const std::string& param) { return param.find('/') != std::string::npos; }

// The exponent as it follows a "^".
std::string ExponentText(const std::string& param, bool bareFractions) {
    if (!bareFractions && IsFraction(param)) return "(" + param + ")";
    return param;
}

}  // namespace

Real RowValue(const BaseFuncRow& row, Real x) {
    switch (row.kind) {
        case BaseFuncKind::Identity:
            return x;
        case BaseFuncKind::IntPower:
        case BaseFuncKind::NegPower:
            return PowerExt(x, row.value);
        case BaseFuncKind::AbsPower:
            return x < 0 ? PowerExt(-x, row.value) : PowerExt(x, row.value);
        case BaseFuncKind::Reciprocal:
            return 1 / x;
        case BaseFuncKind::LnPower:
            return PowerExt(std::log(x), row.value);
        case BaseFuncKind::ExpPower:
            return PowerExt(ExpRowBase(x), row.value);  // even for p = 1
        case BaseFuncKind::ConstBase:
            return PowerExt(row.value, x);
        case BaseFuncKind::TrigRow:
            return TrigValue(row.trig, x);
    }
    return kNaN;
}

std::string RowText(const BaseFuncRow& row, const std::string& varName, bool bareFractions,
                    Real textVarMin) {
    switch (row.kind) {
        case BaseFuncKind::Identity:
            return varName;
        case BaseFuncKind::IntPower:
        case BaseFuncKind::NegPower:
            return varName + "^" + ExponentText(row.param, bareFractions);
        case BaseFuncKind::AbsPower:
            // Only an ordered "below zero" selects the bars: NaN and -0.0 keep the plain form.
            if (textVarMin < 0)
                return "|" + varName + "|^" + ExponentText(row.param, bareFractions);
            return varName + "^" + ExponentText(row.param, bareFractions);
        case BaseFuncKind::Reciprocal:
            return varName + "^-1";
        case BaseFuncKind::LnPower:
            if (row.param == "1") return "ln(" + varName + ")";
            return "(ln(" + varName + "))^" + row.param;
        case BaseFuncKind::ExpPower:
            if (row.param == "1") return "exp(" + varName + ")";
            return "exp(" + varName + ")^" + ExponentText(row.param, bareFractions);
        case BaseFuncKind::ConstBase:
            if (IsFraction(row.param)) return "(" + row.param + ")^(" + varName + ")";
            return row.param + "^" + varName;
        case BaseFuncKind::TrigRow: {
            const std::string one = std::string(TrigName(row.trig)) + "(" + varName + ")";
            if (row.trig == TrigFunc::SinSin || row.trig == TrigFunc::CosCos)
                return one + "*" + one;
            return one;
        }
    }
    return {};
}

Real BaseFuncValue(const Session& s, int32_t k, Real x) {
    const int32_t option = s.Settings.SearchOption;
    if (option == 6) {
        const UserFunctionCollection& uf = s.UserFunctions;
        if (k < 0 || k > ClampedUserFuncTop(uf)) return kNaN;
        return UserFuncValue(uf.UserFuncs[static_cast<size_t>(k)], x);
    }
    const FamilyTable* family = FamilyRows(option);
    const BaseFuncRow* row = family ? family->row(k) : nullptr;
    return row ? RowValue(*row, x) : kNaN;
}

std::string BaseFuncText(const Session& s, int32_t k, const std::string& varName) {
    const int32_t option = s.Settings.SearchOption;
    if (option == 6) {
        const UserFunctionCollection& uf = s.UserFunctions;
        if (k < 0 || k > ClampedUserFuncTop(uf)) return {};
        return UserFuncText(uf.UserFuncs[static_cast<size_t>(k)], varName);
    }
    const FamilyTable* family = FamilyRows(option);
    const BaseFuncRow* row = family ? family->row(k) : nullptr;
    return row ? RowText(*row, varName, family->bareFractions, s.Model.TextVarMin) : std::string();
}

void WriteBaseFuncText(const Session& s, int32_t k, const std::string& varName, TextSink& out) {
    if (s.Settings.SearchOption == 6) {
        const UserFunctionCollection& uf = s.UserFunctions;
        if (k < 0 || k > ClampedUserFuncTop(uf)) return;
        WriteUserFuncText(uf.UserFuncs[static_cast<size_t>(k)], varName, out);
        return;
    }
    out.Write(BaseFuncText(s, k, varName));
}

size_t BaseFuncTextBytes(const Session& s, int32_t k, size_t nameBytes) {
    // The name is set into the text as it stands: a mark that no text holds otherwise counts
    // its places.
    const std::string text = BaseFuncText(s, k, std::string(1, '\x01'));
    const size_t places = static_cast<size_t>(std::count(text.begin(), text.end(), '\x01'));
    return AddBytes(text.size() - places, MulBytes(places, nameBytes));
}

CodeRange OptionCodeRange(int32_t option, int32_t userFuncTop) {
    if (option == 6) return {0, userFuncTop};
    const FamilyTable* family = FamilyRows(option);
    if (!family) return {1, 0};
    return {family->first, family->last};
}

void BaseFuncRange(const Session& s, int32_t col, CodeRange& range) {
    const int32_t option = s.Settings.SearchOption;
    if (option == 6) {
        range = {0, ClampedUserFuncTop(s.UserFunctions)};
        return;
    }
    const FamilyTable* family = FamilyRows(option);
    if (!family || col < 0 || col > kMaxColumns) return;
    const int32_t d = family->first, b = family->absLast, c = family->last;
    const Real lo = s.Data.ColMin[static_cast<size_t>(col)];
    const Real hi = s.Data.ColMax[static_cast<size_t>(col)];

    // Tested in this order, later rules overwriting earlier ones; NaN fails every comparison and
    // so leaves the range as it came.
    const bool tinyMin = lo >= 0 && lo <= kTinyPositive;
    if (lo > kTinyPositive && hi <= kExpLimit) range = {d, c};
    if (tinyMin && hi <= kExpLimit) range = {d, b};
    if (tinyMin && hi > kExpLimit) range = {0, b};
    if (lo < 0 && hi > kExpLimit) {
        range = {0, b};
        return;
    }
    if (lo >= -kExpLimit && lo < 0 && hi <= kExpLimit) range = {d, b};
    if (lo < -kExpLimit) range = {0, b};
    if (lo > kTinyPositive && hi > kExpLimit) range = {0, c};
}

BaseFuncEvaluator::BaseFuncEvaluator(const Session& s)
    : option_(s.Settings.SearchOption),
      family_(FamilyRows(s.Settings.SearchOption)),
      uf_(&s.UserFunctions) {
    if (option_ == 6) formulas_.resize(static_cast<size_t>(ClampedUserFuncTop(*uf_)) + 1);
}

UserFormula* BaseFuncEvaluator::formula(int32_t k) {
    if (option_ != 6 || k < 0 || static_cast<size_t>(k) >= formulas_.size()) return nullptr;
    auto& slot = formulas_[static_cast<size_t>(k)];
    if (!slot) slot = std::make_unique<UserFormula>(uf_->UserFuncs[static_cast<size_t>(k)]);
    return slot.get();
}

void BaseFuncEvaluator::Prepare(int32_t k) { formula(k); }

Real BaseFuncEvaluator::Value(int32_t k, Real x) {
    if (family_) {
        const BaseFuncRow* row = family_->row(k);
        return row ? RowValue(*row, x) : kNaN;
    }
    UserFormula* f = formula(k);
    return f ? f->Value(x) : kNaN;
}

void BaseFuncEvaluator::Column(int32_t k, std::span<const Real> xs, std::span<Real> out) {
    const size_t n = std::min(xs.size(), out.size());
    if (family_) {
        const BaseFuncRow* row = family_->row(k);
        if (!row) {
            std::fill_n(out.begin(), n, kNaN);
            return;
        }
        for (size_t i = 0; i < n; ++i) out[i] = RowValue(*row, xs[i]);
        return;
    }
    UserFormula* f = formula(k);
    if (!f) {
        std::fill_n(out.begin(), n, kNaN);
        return;
    }
    for (size_t i = 0; i < n; ++i) out[i] = f->Value(xs[i]);
}

}  // namespace velmora
