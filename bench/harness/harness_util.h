// Shared pieces of the harness verbs: the verb registry, argument parsing, and the number texts
// of the output (round-trip digits, "." as decimal point, whatever the C locale).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/matrix.h"
#include "data/text_encoding.h"
#include "data/text_sink.h"

namespace velmora::bench {

// Bad arguments or an unreadable file: main prints "error: <text>" and exits with 2.
class HarnessError : public std::runtime_error {
  public:
    explicit HarnessError(const std::string& message) : std::runtime_error(message) {}
};

// A verb receives the arguments after its name and returns the exit code.
using VerbFn = int (*)(std::span<const std::string> args);

struct Verb {
    std::string_view name;
    std::string_view usage;  // the arguments, for the help text
    VerbFn run;
};

// Each verb file registers itself with a namespace-scope VerbRegistration, so a new verb is one
// new file.
void RegisterVerb(const Verb& verb);
const std::vector<Verb>& RegisteredVerbs();
struct VerbRegistration {
    explicit VerbRegistration(const Verb& verb) { RegisterVerb(verb); }
};

// Which options a verb accepts. Valued options take the next argument (or "=value") as their
// value, even when it starts with "-"; only the repeatable ones may be given more than once.
struct ArgSpec {
    std::vector<std::string_view> valued = {};
    std::vector<std::string_view> repeatable = {};
    std::vector<std::string_view> flags = {};
};

class Args {
  public:
    // Throws HarnessError for an unknown option, a missing value or a repeated single option.
    Args(std::span<const std::string> tokens, const ArgSpec& spec);

    bool Flag(std::string_view name) const;
    std::optional<std::string> Value(std::string_view name) const;  // the single value
    std::vector<std::string> Values(std::string_view name) const;   // every value, in order

    std::string String(std::string_view name, std::string_view fallback) const;
    int64_t Int(std::string_view name, int64_t fallback, int64_t lo, int64_t hi) const;
    Real Number(std::string_view name, Real fallback) const;
    // A comma-separated list; fallback when the option is absent.
    std::vector<std::string> List(std::string_view name, std::string_view fallback) const;

  private:
    struct Item {
        std::string name;
        std::string value;
    };
    std::vector<Item> items_;
};

// Strict parsers for argument texts; the option name goes into the error message.
int64_t ParseInt(std::string_view text, std::string_view option);
Real ParseReal(std::string_view text, std::string_view option);
std::vector<std::string> SplitList(std::string_view text, char sep = ',');

// Enough digits to read the same extended value back ("%.21Lg"); "nan", "inf", "-inf".
std::string RealText(Real v);
// The same as a JSON value: non-finite values become the strings "nan", "inf", "-inf".
std::string RealJson(Real v);
// A JSON string always holds UTF-8: each byte of `text` outside a well-formed sequence becomes
// U+FFFD, as the importer mends such names.
std::string JsonString(std::string_view text);
// The inside of a JSON string (what JsonString puts between its quotes), written to `out` a
// piece at a time: a long text goes out as it is made, in the memory of one piece. A character
// split between two pieces is joined again; Finish() ends each text.
class JsonTextSink final : public TextSink {
  public:
    explicit JsonTextSink(std::FILE* out) : out_(out) {}
    void Write(std::string_view piece) override;
    // A character cut short by the end of the text becomes U+FFFD; the next Write begins a new
    // text.
    void Finish();

  private:
    void put(std::string_view piece, bool last);

    std::FILE* out_;
    TextDecoder utf8_{TextEncoding::Utf8};
    std::string mended_;  // the last piece as well-formed UTF-8
};
// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);

}  // namespace velmora::bench
