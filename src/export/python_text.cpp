#include "export/python_text.h"

#include <cstddef>
#include <string_view>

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
size_t ClosingParen(const std::string& s, size_t open) {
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

    // cot(arg) becomes (1/math.tan(arg)): without the outer parentheses q/cot(q) would read as
    // q/1/math.tan(q). The pass notes where each cot's own "(" lands in the new text; the closing
    // parentheses go in afterwards, the last cot first, so the earlier positions stay valid.
    std::vector<size_t> cotOpens;
    s = ForEachIdentifier(s, [&](std::string_view id, bool call, std::string& out) {
        if (!call) return false;
        static constexpr std::string_view kTrig[] = {"sin", "cos", "tan", "sinh", "cosh", "tanh"};
        for (std::string_view f : kTrig)
            if (id == f) {
                out += "math.";
                out += id;
                return true;
            }
        if (id != "cot") return false;
        out += "(1/math.tan";
        cotOpens.push_back(out.size());
        return true;
    });
    for (size_t k = cotOpens.size(); k-- > 0;) {
        const size_t close = ClosingParen(s, cotOpens[k]);
        if (close == std::string::npos)
            s += ")";
        else
            s.insert(s.begin() + static_cast<std::ptrdiff_t>(close) + 1, ')');
    }

    std::string args;
    for (size_t k = 0; k < argNames.size(); ++k) {
        if (k) args += ", ";
        args += argNames[k];
    }
    args = ReplaceAll(args, " ", "");

    return "import math\ndef " + funcName + "(" + args + "):\n    return " + s;
}

}  // namespace velmora
