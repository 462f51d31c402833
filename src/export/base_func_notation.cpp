#include "export/base_func_notation.h"

#include <string_view>

namespace velmora {

namespace {

struct Names {
    std::string_view power, abs, ln;
};

Names NamesOf(SourceNotation n) {
    if (n == SourceNotation::C) return {"pow", "fabs", "log"};
    return {"power", "abs", "ln"};
}

// A parameter as the notation reads it. Pascal's "/" always divides in floating point, C's
// divides whole numbers as integers, so there a fraction gets a decimal point in its numerator
// ("-6.0/4") and keeps the value of the double quotient that the row holds.
std::string ParamText(SourceNotation n, const std::string& param) {
    const size_t slash = param.find('/');
    if (n == SourceNotation::Pascal || slash == std::string::npos) return param;
    return param.substr(0, slash) + ".0" + param.substr(slash);
}

std::string FamilyText(SourceNotation n, int32_t option, int32_t k, const std::string& varName,
                       Real varMin) {
    const FamilyTable* family = FamilyRows(option);
    const BaseFuncRow* row = family ? family->row(k) : nullptr;
    return row ? RowSourceText(n, *row, option, varName, varMin) : std::string();
}

}  // namespace

std::string RowSourceText(SourceNotation notation, const BaseFuncRow& row, int32_t option,
                          const std::string& varName, Real varMin) {
    const Names names = NamesOf(notation);
    const std::string_view sep = option <= 1 ? ", " : ",";
    const std::string param = ParamText(notation, row.param);
    // "pow(" + arg + sep + param + ")"
    auto power = [&](const std::string& arg) {
        std::string t(names.power);
        t += "(";
        t += arg;
        t += sep;
        t += param;
        t += ")";
        return t;
    };
    auto call = [](std::string_view f, const std::string& arg) {
        return std::string(f) + "(" + arg + ")";
    };

    switch (row.kind) {
        case BaseFuncKind::Identity:
            return varName;
        case BaseFuncKind::IntPower:
        case BaseFuncKind::NegPower:
            return power(varName);
        case BaseFuncKind::AbsPower:
            if (varMin < 0) return power(call(names.abs, varName));
            return power(varName);
        case BaseFuncKind::Reciprocal:
            return "1/" + varName;
        case BaseFuncKind::LnPower:
            return power(call(names.ln, varName));
        case BaseFuncKind::ExpPower:
            return power(call("exp", varName));
        case BaseFuncKind::ConstBase:
            // No blank after this comma in any family.
            return std::string(names.power) + "(" + param + "," + varName + ")";
        case BaseFuncKind::TrigRow:
            // sin(x), sin(x)*sin(x), tanh(x), ...: the display text reads the same in both.
            return RowText(row, varName, false, varMin);
    }
    return {};
}

std::string BaseFuncPascalText(int32_t option, int32_t k, const std::string& varName, Real varMin) {
    return FamilyText(SourceNotation::Pascal, option, k, varName, varMin);
}

std::string BaseFuncCText(int32_t option, int32_t k, const std::string& varName, Real varMin) {
    return FamilyText(SourceNotation::C, option, k, varName, varMin);
}

std::string BaseFuncPascalText(const Session& s, int32_t k, const std::string& varName,
                               Real varMin) {
    return BaseFuncPascalText(s.Settings.SearchOption, k, varName, varMin);
}

std::string BaseFuncCText(const Session& s, int32_t k, const std::string& varName, Real varMin) {
    return BaseFuncCText(s.Settings.SearchOption, k, varName, varMin);
}

}  // namespace velmora
