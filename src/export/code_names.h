// Identifiers for the names of an exported equation. Column names and Y names are whatever the
// data file held ("ln(y)", "1990", "unit price"); source code needs identifiers, so every name is
// given one of its own that the target language accepts and that no other name of the same
// equation shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace velmora {

enum class CodeLanguage : uint8_t { C, Pascal, Python };

// The longest identifier Free Pascal accepts, in any mode.
inline constexpr size_t kPascalMaxIdentifier = 127;

// The name with every character other than an ASCII letter, digit or '_' written as '_' (one per
// UTF-8 character), and a '_' before a leading digit; the empty name gives "_".
std::string IdentifierText(const std::string& name);

// Hands out the identifiers of one equation. Each call gives a new identifier: IdentifierText of
// the name, or, when that is a reserved word of any mode of the language's usual compilers, a
// macro of the headers a caller includes beside the C text (NAN, M_PI, EOF, errno, ...), a name
// the export itself calls or writes (pow, math, NaN, ...), a Pascal directive or unit name that
// breaks a declaration (constref, cvar, System, ...), or already given out, the same followed by
// "_1", "_2", ... For C, an identifier that begins with '_' and a capital or a second '_' gets a
// 'v' in front first. Pascal compares without letter case, and its identifiers are cut to
// kPascalMaxIdentifier characters (with the suffix inside that length).
class CodeNames {
  public:
    explicit CodeNames(CodeLanguage language) : language_(language) {}
    std::string Add(const std::string& name);

  private:
    bool taken(const std::string& id) const;
    std::string key(const std::string& id) const;

    CodeLanguage language_;
    std::set<std::string> given_;  // keys of the identifiers given out so far
};

}  // namespace velmora
