/*
 * Holds the harness's shared helpers: the verb registry, the option parser, strict number parsers,
 * list splitting and the number, JSON and CSV texts of the output. Args stores each option in the
 * order given and answers every query with a linear scan. JsonString and JsonTextSink escape text
 * with the same helper. JsonString mends the whole text with ValidUtf8 first. The sink passes each
 * piece through a UTF-8 decoder, which can carry a character split across pieces.
 */
#include "harness_util.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "data/utf8.h"

namespace velmora::bench {

namespace {

std::vector<Verb>& Registry() {
    // A function-local static is built on first use. This lets a namespace-scope VerbRegistration
    // in any file register before main, whatever order the files are initialised in.
    static std::vector<Verb> verbs;
    return verbs;
}

bool Contains(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void RegisterVerb(const Verb& verb) { Registry().push_back(verb); }

const std::vector<Verb>& RegisteredVerbs() { return Registry(); }

Args::Args(std::span<const std::string> tokens, const ArgSpec& spec) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        // A token must be at least "--" plus one character, so "--" and "-x" are rejected.
        if (token.size() < 3 || token.compare(0, 2, "--") != 0)
            throw HarnessError("unexpected argument '" + token + "'");
        std::string name = token.substr(2);
        std::optional<std::string> inlineValue;
        // The split is at the first '=', so the value may itself contain '='.
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const bool repeatable = Contains(spec.repeatable, name);
        if (Contains(spec.flags, name)) {
            if (inlineValue) throw HarnessError("--" + name + " takes no value");
            if (Flag(name)) throw HarnessError("--" + name + " given twice");
            items_.push_back({name, {}});
        } else if (repeatable || Contains(spec.valued, name)) {
            if (!repeatable && !Values(name).empty())
                throw HarnessError("--" + name + " given twice");
            // The next token is taken even when it starts with "--".
            if (!inlineValue) {
                if (i + 1 >= tokens.size()) throw HarnessError("--" + name + " needs a value");
                inlineValue = tokens[++i];
            }
            items_.push_back({name, *inlineValue});
        } else {
            throw HarnessError("unknown option --" + name);
        }
    }
}

// This is true for any option given, valued or not, because it only checks the name.
bool Args::Flag(std::string_view name) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const Item& item) { return item.name == name; });
}

// This returns the first value of that name.
std::optional<std::string> Args::Value(std::string_view name) const {
    for (const Item& item : items_)
        if (item.name == name) return item.value;
    return std::nullopt;
}

std::vector<std::string> Args::Values(std::string_view name) const {
    std::vector<std::string> values;
    for (const Item& item : items_)
        if (item.name == name) values.push_back(item.value);
    return values;
}

std::string Args::String(std::string_view name, std::string_view fallback) const {
    return Value(name).value_or(std::string(fallback));
}

int64_t Args::Int(std::string_view name, int64_t fallback, int64_t lo, int64_t hi) const {
    const std::optional<std::string> text = Value(name);
    // An absent option returns the fallback without a range check. A given one must lie in lo..hi,
    // so "--threads 300" against 1..256 throws.
    if (!text) return fallback;
    const int64_t v = ParseInt(*text, name);
    if (v < lo || v > hi)
        throw HarnessError("--" + std::string(name) + " must lie in " + std::to_string(lo) + ".." +
                           std::to_string(hi));
    return v;
}

Real Args::Number(std::string_view name, Real fallback) const {
    const std::optional<std::string> text = Value(name);
    return text ? ParseReal(*text, name) : fallback;
}

std::vector<std::string> Args::List(std::string_view name, std::string_view fallback) const {
    return SplitList(Value(name).value_or(std::string(fallback)));
}

int64_t ParseInt(std::string_view text, std::string_view option) {
    int64_t v = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts no leading '+' or space, and ptr != end rejects trailing text such as
    // "12x".
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw HarnessError("--" + std::string(option) + ": '" + std::string(text) +
                           "' is not a whole number");
    return v;
}

Real ParseReal(std::string_view text, std::string_view option) {
    Real v = 0;
    const char* end = text.data() + text.size();
    // from_chars reads "." as the decimal point in every locale.
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw HarnessError("--" + std::string(option) + ": '" + std::string(text) +
                           "' is not a number");
    return v;
}

std::vector<std::string> SplitList(std::string_view text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        // The result always has at least one part. An empty text gives {""}, and "a,,b" gives "a",
        // "", "b". When at is npos, substr takes the rest of the text.
        const size_t at = text.find(sep, start);
        parts.emplace_back(text.substr(start, at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

std::string RealText(Real v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    // to_chars with a precision prints what "%.21Lg" prints in the C locale.
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 21);
    return ec == std::errc() ? std::string(buf, ptr) : "nan";
}

std::string RealJson(Real v) {
    const std::string text = RealText(v);
    // JSON has no literal for non-finite numbers, so these are quoted.
    return std::isfinite(v) ? text : "\"" + text + "\"";
}

namespace {

// The escape of a character that a JSON string cannot hold as it stands, or nothing.
std::string_view jsonEscape(char c, char (&buf)[8]) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            if (static_cast<unsigned char>(c) >= 0x20) return {};
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            return buf;
    }
}

// Hands `text` to `put` JSON-escaped: runs that need no escape whole, each escape on its own.
template <class Put>
void escapeJson(std::string_view text, Put put) {
    size_t from = 0;
    char buf[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const std::string_view escape = jsonEscape(text[i], buf);
        if (escape.empty()) continue;
        if (i > from) put(text.substr(from, i - from));
        put(escape);
        from = i + 1;
    }
    // The unescaped tail after the last escape is written at the end.
    if (from < text.size()) put(text.substr(from));
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    escapeJson(ValidUtf8(text), [&](std::string_view piece) { out += piece; });
    return out + "\"";
}

// mended_ is reused for each piece, and Decode can hold back the start of a character cut off at
// the end of a piece.
void JsonTextSink::put(std::string_view piece, bool last) {
    mended_.clear();
    utf8_.Decode(piece, last, mended_);
    escapeJson(mended_,
               [&](std::string_view run) { std::fwrite(run.data(), 1, run.size(), out_); });
}

void JsonTextSink::Write(std::string_view piece) { put(piece, false); }

// Finishing with last set flushes any held-back partial character. Resetting the decoder then
// makes the next Write begin a fresh text.
void JsonTextSink::Finish() {
    put({}, true);
    utf8_ = TextDecoder(TextEncoding::Utf8);
}

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        // Each quote is doubled, so a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace velmora::bench
