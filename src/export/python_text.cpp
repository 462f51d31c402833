#include "export/python_text.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

namespace {

bool IdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// One left-to-right pass over the identifiers of `s`: `rewrite` gets each whole identifier that
// does not follow a '.' (so math.sin is never seen as sin) and whether a "(" follows it; it
// appends a replacement to `out` and returns true, or returns false to keep the identifier. What
// it inserts is not searched again.
template <class Rewrite>
std::string ForEachIdentifier(const std::string& s, Rewrite rewrite) {
    std::string out;
    out.reserve(s.size() + 16);
    size_t i = 0;
    while (i < s.size()) {
        if (!IdentifierChar(s[i])) {
            out += s[i++];
            continue;
        }
        size_t j = i;
        while (j < s.size() && IdentifierChar(s[j])) ++j;
        const std::string_view id(s.data() + i, j - i);
        const bool afterDot = i > 0 && s[i - 1] == '.';
        const bool call = j < s.size() && s[j] == '(';
        bool replaced = false;
        if (!afterDot) replaced = rewrite(id, call, out);
        if (!replaced) out.append(id);
        i = j;
    }
    return out;
}

// Position of the ")" that closes the "(" at `open`, or npos.
size_t ClosingParen(std::string_view s, size_t open) {
    int depth = 0;
    for (size_t k = open; k < s.size(); ++k) {
        if (s[k] == '(') ++depth;
        if (s[k] == ')' && --depth == 0) return k;
    }
    return std::string::npos;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string ReplaceAll(const std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, from.size(), from) == 0) {
            out += to;
            i += from.size();
        } else {
            out += s[i++];
        }
    }
    return out;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Digits with an optional fraction and exponent, from `i` on: the position after it, or `i`.
size_t NumberEnd(std::string_view s, size_t i) {
    size_t j = i;
    while (j < s.size() && Digit(s[j])) ++j;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && Digit(s[j])) ++j;
    }
    if (j == i || (j == i + 1 && s[i] == '.')) return i;
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && Digit(s[k])) {
            while (k < s.size() && Digit(s[k])) ++k;
            j = k;
        }
    }
    return j;
}

// The operand without blanks around it and without one pair of parentheses that encloses all of
// it ("(1/3)" → "1/3"), which a function argument does not need.
std::string_view Unparenthesised(std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
    if (t.size() >= 2 && t.front() == '(' && ClosingParen(t, 0) == t.size() - 1)
        t = t.substr(1, t.size() - 2);
    return t;
}

// A whole number written as a literal, with or without a sign and a zero fraction ("2", "-1",
// "2.0"). A negative base keeps a real power for it.
bool WholeNumberLiteral(std::string_view e) {
    if (!e.empty() && (e.front() == '+' || e.front() == '-')) e.remove_prefix(1);
    size_t i = 0;
    while (i < e.size() && Digit(e[i])) ++i;
    if (i == 0) return false;
    if (i < e.size() && e[i] == '.')
        for (++i; i < e.size() && e[i] == '0';) ++i;
    return i == e.size();
}

// A base that cannot be negative: a number, a fraction of numbers, or |a| or exp(a).
bool NonNegativeBase(std::string_view b) {
    b = Unparenthesised(b);
    for (std::string_view f : {std::string_view("math.fabs("), std::string_view("math.exp(")})
        if (b.starts_with(f) && ClosingParen(b, f.size() - 1) == b.size() - 1) return true;
    size_t end = NumberEnd(b, 0);
    if (end == 0) return false;
    if (end < b.size() && b[end] == '/') {
        const size_t den = NumberEnd(b, end + 1);
        if (den == end + 1) return false;
        end = den;
    }
    return end == b.size();
}

// Rewrites each power a**e of Python text whose base may be negative and whose exponent is not
// a whole number as math.pow(a,e): a float ** a fraction of a negative float is a complex
// number, where math.pow raises ValueError as C's pow gives NaN (and the formula engine with it).
// The text is read as the expressions the conversion writes: numbers, names with attributes and
// calls, parentheses, unary and binary + - * / and the right-associative **, which binds tighter
// than a unary sign on its left and looser than one on its right (-a**-b is -(a**(-b))), as "^"
// does in the formula language. Whatever does not read as such an expression is left as it is.
class PowerWriter {
  public:
    explicit PowerWriter(std::string_view s) : s_(s) {}

    bool Run(std::string& out) {
        if (!Expr(out, 0)) return false;
        Blanks(out);
        return i_ == s_.size();
    }

  private:
    // Nesting beyond this is no formula of the program's; such a text is left alone.
    static constexpr int kMaxDepth = 256;

    void Blanks(std::string& out) {
        while (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) <= ' ') out += s_[i_++];
    }
    size_t NextToken() const {
        size_t k = i_;
        while (k < s_.size() && static_cast<unsigned char>(s_[k]) <= ' ') ++k;
        return k;
    }
    bool At(size_t k, std::string_view t) const { return s_.substr(k, t.size()) == t; }

    bool Expr(std::string& out, int depth) {
        if (depth > kMaxDepth || !Term(out, depth)) return false;
        for (;;) {
            const size_t k = NextToken();
            if (k >= s_.size() || (s_[k] != '+' && s_[k] != '-')) return true;
            Blanks(out);
            out += s_[i_++];
            if (!Term(out, depth)) return false;
        }
    }

    bool Term(std::string& out, int depth) {
        if (!Factor(out, depth)) return false;
        for (;;) {
            const size_t k = NextToken();
            const bool times = At(k, "*") && !At(k, "**");
            if (!times && !At(k, "/")) return true;
            Blanks(out);
            out += s_[i_++];
            if (!Factor(out, depth)) return false;
        }
    }

    bool Factor(std::string& out, int depth) {
        if (depth > kMaxDepth) return false;
        Blanks(out);
        if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) {
            out += s_[i_++];
            return Factor(out, depth + 1);
        }
        return Power(out, depth);
    }

    bool Power(std::string& out, int depth) {
        std::string base;
        if (!Primary(base, depth)) return false;
        const size_t k = NextToken();
        if (!At(k, "**")) {
            out += base;
            return true;
        }
        std::string between;
        Blanks(between);
        i_ += 2;
        std::string exponent;
        if (!Factor(exponent, depth + 1)) return false;
        if (WholeNumberLiteral(Unparenthesised(exponent)) || NonNegativeBase(base)) {
            out += base + between + "**" + exponent;
        } else {
            out += "math.pow(";
            out += Unparenthesised(base);
            out += ",";
            out += Unparenthesised(exponent);
            out += ")";
        }
        return true;
    }

    bool Primary(std::string& out, int depth) {
        Blanks(out);
        if (i_ >= s_.size()) return false;
        const size_t end = NumberEnd(s_, i_);
        if (end > i_) {
            out.append(s_.substr(i_, end - i_));
            i_ = end;
            return true;
        }
        if (s_[i_] == '(') return Group(out, depth);
        if (!IdentifierChar(s_[i_])) return false;
        for (;;) {  // name, .name, ..., then an optional call
            while (i_ < s_.size() && IdentifierChar(s_[i_])) out += s_[i_++];
            if (i_ + 1 < s_.size() && s_[i_] == '.' && IdentifierChar(s_[i_ + 1]) &&
                !Digit(s_[i_ + 1])) {
                out += s_[i_++];
                continue;
            }
            break;
        }
        if (i_ < s_.size() && s_[i_] == '(') return Group(out, depth);
        return true;
    }

    // "(" expressions separated by "," ")"; an empty pair is a call without arguments.
    bool Group(std::string& out, int depth) {
        out += s_[i_++];
        if (NextToken() < s_.size() && s_[NextToken()] == ')') {
            Blanks(out);
            out += s_[i_++];
            return true;
        }
        for (;;) {
            if (!Expr(out, depth + 1)) return false;
            Blanks(out);
            if (i_ >= s_.size()) return false;
            const char c = s_[i_++];
            out += c;
            if (c == ')') return true;
            if (c != ',') return false;
        }
    }

    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

std::string FormulaToPython(const std::string& funcName, const std::string& formula,
                            const std::vector<std::string>& argNames) {
    std::string s = Trim(formula);
    s = ReplaceAll(s, "^", "**");

    s = ForEachIdentifier(s, [](std::string_view id, bool, std::string& out) {
        if (Lower(id) != "pi") return false;
        out += "math.pi";
        return true;
    });

    std::string bars;
    bool open = false;
    for (char c : s) {
        if (c != '|') {
            bars += c;
            continue;
        }
        bars += open ? ")" : "abs(";
        open = !open;
    }
    s = bars;

    s = ForEachIdentifier(s, [](std::string_view id, bool call, std::string& out) {
        if (!call) return false;
        const std::string low = Lower(id);
        if (low == "ln")
            out += "math.log";
        else if (low == "exp")
            out += "math.exp";
        else if (low == "abs")
            out += "math.fabs";
        else
            return false;
        return true;
    });

    // The functions that need more than a new name get their argument's closing parenthesis
    // found afterwards: cot(a) → (1/math.tan(a)), since q/1/math.tan(q) would divide by 1 and
    // then by the tangent; int(a), trunc(a) → float(math.trunc(a)) and round(a) →
    // float(round(a)), since Python's integers would make trunc(q)^2 exact instead of a rounded
    // real; frac(a) → math.fmod(a,1), which is a - trunc(a) exactly; sqr(a) → ((a)*(a)), since
    // (a)**2 may differ from the product in the last bit. The pass notes where each one's own
    // "(" lands in the new text; the rest goes in afterwards, the last one first, so the earlier
    // positions stay valid.
    struct Wrap {
        size_t open;
        std::string_view beforeClose, afterClose;
        bool repeatArgument;
    };
    std::vector<Wrap> wraps;
    s = ForEachIdentifier(s, [&](std::string_view id, bool call, std::string& out) {
        if (!call) return false;
        static constexpr std::pair<std::string_view, std::string_view> kRenamed[] = {
            {"sin", "math.sin"},   {"cos", "math.cos"},   {"tan", "math.tan"},
            {"sinh", "math.sinh"}, {"cosh", "math.cosh"}, {"tanh", "math.tanh"},
            {"sqrt", "math.sqrt"}, {"log", "math.log10"}, {"arctan", "math.atan"}};
        for (const auto& [from, to] : kRenamed)
            if (id == from) {
                out += to;
                return true;
            }
        static constexpr struct {
            std::string_view name, before, beforeClose, afterClose;
            bool repeatArgument;
        } kWrapped[] = {{"cot", "(1/math.tan", "", ")", false},
                        {"int", "float(math.trunc", "", ")", false},
                        {"trunc", "float(math.trunc", "", ")", false},
                        {"round", "float(round", "", ")", false},
                        {"frac", "math.fmod", ",1", "", false},
                        {"sqr", "(", "", ")", true}};
        for (const auto& w : kWrapped)
            if (id == w.name) {
                out += w.before;
                wraps.push_back({out.size(), w.beforeClose, w.afterClose, w.repeatArgument});
                return true;
            }
        return false;
    });
    for (size_t k = wraps.size(); k-- > 0;) {
        const Wrap& w = wraps[k];
        const size_t close = ClosingParen(s, w.open);
        if (close == std::string::npos) {  // unbalanced: closed at the end
            s += w.beforeClose;
            s += ")";
            s += w.afterClose;
            continue;
        }
        std::string tail(w.beforeClose);
        tail += ")";
        if (w.repeatArgument) {
            tail += "*";
            tail += s.substr(w.open, close - w.open + 1);
        }
        tail += w.afterClose;
        s.replace(close, 1, tail);
    }

    std::string powers;
    if (PowerWriter(s).Run(powers)) s = powers;

    std::string args;
    for (size_t k = 0; k < argNames.size(); ++k) {
        if (k) args += ", ";
        args += argNames[k];
    }
    args = ReplaceAll(args, " ", "");

    return "import math\ndef " + funcName + "(" + args + "):\n    return " + s;
}

std::string PythonFloatLiterals(const std::string& formula) {
    auto digit = [&](size_t k) {
        return k < formula.size() && formula[k] >= '0' && formula[k] <= '9';
    };
    std::string out;
    out.reserve(formula.size() + 8);
    size_t i = 0;
    while (i < formula.size()) {
        if (IdentifierChar(formula[i]) && !digit(i)) {  // a name, with any digits in it
            while (i < formula.size() && IdentifierChar(formula[i])) out += formula[i++];
            continue;
        }
        if (!digit(i) && !(formula[i] == '.' && digit(i + 1))) {
            out += formula[i++];
            continue;
        }
        size_t j = i;
        while (digit(j)) ++j;
        // Python refuses leading zeros in integers; in a float they are only noise.
        size_t first = i;
        while (first + 1 < j && formula[first] == '0') ++first;
        if (first < j) out.append(formula, first, j - first);
        bool isFloat = false;
        if (j < formula.size() && formula[j] == '.') {
            isFloat = true;
            out += formula[j++];
            while (digit(j)) out += formula[j++];
        }
        if (j < formula.size() && (formula[j] == 'e' || formula[j] == 'E')) {
            size_t k = j + 1;
            if (k < formula.size() && (formula[k] == '+' || formula[k] == '-')) ++k;
            if (digit(k)) {
                isFloat = true;
                while (digit(k)) ++k;
                out.append(formula, j, k - j);
                j = k;
            }
        }
        if (!isFloat) out += ".0";
        i = j;
    }
    return out;
}

}  // namespace velmora
