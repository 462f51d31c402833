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
    "void volatile wchar_t while xor xor_eq pow fabs log exp sin cos sinh cosh tanh "
    "_Bool _Complex ";

// Reserved words of Free Pascal and Delphi and the routines the Pascal notation calls; compared
// in lower case.
constexpr std::string_view kPascalReserved =
    " absolute and array as asm begin case class const constructor destructor "
    "dispinterface div do downto else end except exports file finalization finally for "
    "function generic goto if implementation in inherited initialization inline "
    "interface is label library mod nil not object of on operator or out packed "
    "procedure program property raise record reintroduce repeat resourcestring result "
    "self set shl shr specialize string then threadvar to try type unit until uses var "
    "while with xor true false exit power abs ln exp sin cos sinh cosh tanh dispose new "
    "break ";

// Python keywords, the module the export imports, the constant the conversion rewrites (in any
// letter case) and the built-ins a user formula may call.
constexpr std::string_view kPythonReserved =
    " False None True and as assert async await break class continue def del elif else "
    "except finally for from global if import in is lambda nonlocal not or pass raise "
    "return try while with yield math int round abs ";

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
            return In(kCReserved, id);
        case CodeLanguage::Pascal:
            return In(kPascalReserved, Lower(id));
        case CodeLanguage::Python:
            return In(kPythonReserved, id) || Lower(id) == "pi";
    }
    return false;
}

std::string CodeNames::Add(const std::string& name) {
    const std::string base = IdentifierText(name);
    std::string id = base;
    for (int n = 1; taken(id); ++n) id = base + "_" + std::to_string(n);
    given_.insert(key(id));
    return id;
}

}  // namespace velmora
