#include "export/code_names.h"

#include <string_view>

namespace velmora {

namespace {

// Keywords of C and C++ and the functions the C notation calls.
constexpr std::string_view kCReserved =
    " alignas alignof and and_eq asm auto bitand bitor bool break case catch char "
    "char8_t char16_t char32_t class compl concept const consteval constexpr constinit "
    "const_cast continue co_await co_return co_yield decltype default delete do double "
    "dynamic_cast else enum explicit export extern false float for friend goto if inline "
    "int long mutable namespace new noexcept not not_eq nullptr operator or or_eq "
    "private protected public register reinterpret_cast requires restrict return short "
    "signed sizeof static static_assert static_cast struct switch template this "
    "thread_local throw true try typedef typeid typename union unsigned using virtual "
    "void volatile wchar_t while xor xor_eq typeof typeof_unqual pow fabs log exp sin cos sinh "
    "cosh tanh ";

// Macros that <math.h> or <cmath> define (glibc with libstdc++, which also pulls in <stdlib.h>)
// in the strict and the GNU modes of gcc and g++, and the macros those compilers predefine in
// their GNU modes. A variable of one of these names does not compile.
constexpr std::string_view kCMacros =
    " linux unix i386 NAN INFINITY HUGE_VAL HUGE_VALF HUGE_VALL HUGE_VAL_F32 HUGE_VAL_F64 "
    "HUGE_VAL_F128 HUGE_VAL_F32X HUGE_VAL_F64X SNAN SNANF SNANL SNANF32 SNANF64 SNANF128 "
    "SNANF32X SNANF64X MAXFLOAT MATH_ERRNO MATH_ERREXCEPT math_errhandling FP_NAN FP_INFINITE "
    "FP_ZERO FP_SUBNORMAL FP_NORMAL FP_ILOGB0 FP_ILOGBNAN FP_LLOGB0 FP_LLOGBNAN FP_FAST_FMA "
    "FP_FAST_FMAF FP_FAST_FMAL FP_INT_UPWARD FP_INT_DOWNWARD FP_INT_TOWARDZERO "
    "FP_INT_TONEARESTFROMZERO FP_INT_TONEAREST fpclassify signbit isfinite isnormal isnan isinf "
    "issignaling issubnormal iszero iscanonical iseqsig isgreater isgreaterequal isless "
    "islessequal islessgreater isunordered EXIT_FAILURE EXIT_SUCCESS NULL RAND_MAX MB_CUR_MAX "
    "alloca WEXITSTATUS WTERMSIG WSTOPSIG WIFEXITED WIFSIGNALED WIFSTOPPED WIFCONTINUED WNOHANG "
    "WUNTRACED WSTOPPED WEXITED WCONTINUED WNOWAIT FD_SETSIZE FD_SET FD_CLR FD_ISSET FD_ZERO "
    "NFDBITS LITTLE_ENDIAN BIG_ENDIAN PDP_ENDIAN BYTE_ORDER htobe16 htole16 be16toh le16toh "
    "htobe32 htole32 be32toh le32toh htobe64 htole64 be64toh le64toh ";

// The mathematical constants M_E ... M_SQRT1_2 of <math.h>, each also with the suffixes of its
// float, long double and _FloatN variants.
constexpr std::string_view kCMathConstants =
    " M_E M_LOG2E M_LOG10E M_LN2 M_LN10 M_PI M_PI_2 M_PI_4 M_1_PI M_2_PI M_2_SQRTPI M_SQRT2 "
    "M_SQRT1_2 ";
constexpr std::string_view kCMathConstantSuffixes[] = {"",    "f",    "l",    "f32",
                                                       "f64", "f128", "f32x", "f64x"};

// Reserved words of Delphi and of Free Pascal in any of its modes (fpc, objfpc, delphi, tp,
// macpas, iso, ...; bitpacked, cppclass, otherwise and univ are words of Free Pascal alone), and
// the routines the Pascal notation calls; compared in lower case.
constexpr std::string_view kPascalReserved =
    " absolute and array as asm begin case class const constructor destructor "
    "dispinterface div do downto else end except exports file finalization finally for "
    "function generic goto if implementation in inherited initialization inline "
    "interface is label library mod nil not object of on operator or out packed "
    "procedure program property raise record reintroduce repeat resourcestring result "
    "self set shl shr specialize string then threadvar to try type unit until uses var "
    "while with xor true false exit power abs ln exp sin cos sinh cosh tanh dispose new "
    "break bitpacked cppclass otherwise univ ";

// Python keywords, the module the export imports, the constant the conversion rewrites (in any
// letter case) and the built-ins the converted formulas call.
constexpr std::string_view kPythonReserved =
    " False None True and as assert async await break class continue def del elif else "
    "except finally for from global if import in is lambda nonlocal not or pass raise "
    "return try while with yield math int round abs float ";

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool IdentifierChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// `words` is a list with a blank before and after every word.
bool In(std::string_view words, const std::string& w) {
    return words.find(" " + w + " ") != std::string_view::npos;
}

bool MathConstant(const std::string& id) {
    for (std::string_view suffix : kCMathConstantSuffixes)
        if (id.size() > suffix.size() && id.ends_with(suffix) &&
            In(kCMathConstants, id.substr(0, id.size() - suffix.size())))
            return true;
    return false;
}

}  // namespace

std::string IdentifierText(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 1);
    for (unsigned char c : name) {
        if (IdentifierChar(c))
            out += static_cast<char>(c);
        else if ((c & 0xC0) != 0x80)  // a UTF-8 continuation byte belongs to the '_' before it
            out += '_';
    }
    if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out.insert(out.begin(), '_');
    return out;
}

std::string CodeNames::key(const std::string& id) const {
    return language_ == CodeLanguage::Pascal ? Lower(id) : id;
}

bool CodeNames::taken(const std::string& id) const {
    if (given_.count(key(id))) return true;
    switch (language_) {
        case CodeLanguage::C:
            return In(kCReserved, id) || In(kCMacros, id) || MathConstant(id);
        case CodeLanguage::Pascal:
            return In(kPascalReserved, Lower(id));
        case CodeLanguage::Python:
            return In(kPythonReserved, id) || Lower(id) == "pi";
    }
    return false;
}

std::string CodeNames::Add(const std::string& name) {
    std::string base = IdentifierText(name);
    // C and C++ keep the names that begin with '_' and a capital or a second '_' to themselves
    // (_Bool, __int128, whatever a library defines): such an identifier gets a 'v' in front.
    if (language_ == CodeLanguage::C && base.size() > 1 && base[0] == '_' &&
        ((base[1] >= 'A' && base[1] <= 'Z') || base[1] == '_'))
        base.insert(base.begin(), 'v');
    std::string id = base;
    for (int n = 1; taken(id); ++n) id = base + "_" + std::to_string(n);
    given_.insert(key(id));
    return id;
}

}  // namespace velmora
