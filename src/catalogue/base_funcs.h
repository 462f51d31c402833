// The base-function catalogue: the six built-in families, their code ranges, and the dispatch
// to the family (or the user's formula collection) of the search option in force.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "catalogue/user_formulas.h"
#include "data/session.h"
#include "data/text_sink.h"

namespace velmora {

enum class BaseFuncKind : uint8_t {
    Identity,
    IntPower,
    AbsPower,
    NegPower,
    Reciprocal,
    LnPower,
    ExpPower,
    ConstBase,
    TrigRow,
};

enum class TrigFunc : uint8_t { Sin, Cos, Sinh, Cosh, SinSin, CosCos, Tanh };

// One code of a family. The constant is derived from the parameter text (see ParamValue), so the
// displayed number and the number used can never disagree.
struct BaseFuncRow {
    BaseFuncKind kind = BaseFuncKind::Identity;
    std::string param;  // "2", "-11", "0.05", "1/3", "-1/12"; empty when the kind has none
    Real value = 0;     // the constant held for param
    TrigFunc trig = TrigFunc::Sin;
};

struct FamilyTable {
    int32_t first = 0;           // D, lowest code
    int32_t absLast = 0;         // B, last code allowed on columns that may hold zero or negatives
    int32_t last = 0;            // C, last code
    bool bareFractions = false;  // fraction exponents written without parentheses
    std::vector<BaseFuncRow> rows;  // rows[k - first]
    const BaseFuncRow* row(int32_t k) const {
        return (k < first || k > last) ? nullptr : &rows[static_cast<size_t>(k - first)];
    }
};

struct CodeRange {
    int32_t First = 0;
    int32_t Last = 0;
};

// The storage rule: a whole number or a decimal is the extended value nearest to it; a fraction
// a/b is the double nearest a/b, widened. Texts are "[-]digits[.digits]" (at most 19 digits) or
// "[-]digits/digits"; anything else gives NaN.
Real ParamValue(const std::string& text);

// The power rule for one exponent e, its tests made once: e = 0 gives 1; a zero base with e > 0
// gives 0; a whole e within ±(2³¹ − 1) is repeated squaring (the reciprocal of the base first
// when e < 0); any other e is exp(e·ln b).
class PowerRule {
  public:
    explicit PowerRule(Real e)
        : e_(e),
          zero_(e == 0),
          integral_(std::fabs(e) <= 2147483647.0L &&
                    static_cast<Real>(static_cast<int32_t>(e)) == e) {}
    Real operator()(Real b) const {
        return Apply(b, [b] { return std::log(b); });
    }
    // The same with ln b supplied, which must be std::log(b) of this very b: a column whose
    // logarithms are taken once serves many exponents.
    Real WithLog(Real b, Real logB) const {
        return Apply(b, [logB] { return logB; });
    }

  private:
    template <class Log>
    Real Apply(Real b, Log logOfB) const {
        if (zero_) return 1;
        if (b == 0 && e_ > 0) return 0;
        if (integral_) return Squaring(b);
        return std::exp(e_ * logOfB());
    }
    Real Squaring(Real b) const;

    Real e_;
    bool zero_, integral_;
};

// The base of the exponential rows: exp(x) in double precision, widened; only its power is
// extended.
inline Real ExpRowBase(Real x) { return static_cast<Real>(std::exp(static_cast<double>(x))); }

// power(b, e) with the reciprocal taken first for negative whole exponents (PowerRule).
inline Real PowerExt(Real b, Real e) { return PowerRule(e)(b); }

inline constexpr int32_t kFamilyCount = 6;  // options 0..5; option 6 is the user's collection

// The family table of option 0..5, or nullptr for any other option. Built once, on first use,
// from any thread.
const FamilyTable* FamilyRows(int32_t option);
bool FamilyBuilt(int32_t option);

// Value and display text of one row (the kind rules).
Real RowValue(const BaseFuncRow& row, Real x);
std::string RowText(const BaseFuncRow& row, const std::string& varName, bool bareFractions,
                    Real textVarMin);

// Dispatch on s.Settings.SearchOption. A code outside the range gives NaN and an empty text.
Real BaseFuncValue(const Session& s, int32_t k, Real x);
std::string BaseFuncText(const Session& s, int32_t k, const std::string& varName);
// BaseFuncText handed to `out` in pieces. A row of a family holds the name at most twice and goes
// out whole; a user formula goes out a run and a name at a time (WriteUserFuncText).
void WriteBaseFuncText(const Session& s, int32_t k, const std::string& varName, TextSink& out);
// The bytes of BaseFuncText(s, k, name) for a name of `nameBytes`, counted without making it.
size_t BaseFuncTextBytes(const Session& s, int32_t k, size_t nameBytes);
void BaseFuncRange(const Session& s, int32_t col, CodeRange& range);
// The codes a model of `option` may hold, whatever its columns: 0..userFuncTop for the user's
// formulas, the family's rows for options 0..5, none (First > Last) for any other option. The
// searches try a part of it on each column (BaseFuncRange).
CodeRange OptionCodeRange(int32_t option, int32_t userFuncTop);

// Per-thread evaluator for building columns. Families 0..5 go straight to the table. For the
// user's collection each formula is compiled once, on first use of its code (or by Prepare), and
// kept; the option and UserFuncTop are read when the evaluator is made, so make a new one after
// the collection or the option changes. Not thread-safe: one instance per thread.
class BaseFuncEvaluator {
  public:
    explicit BaseFuncEvaluator(const Session& s);
    Real Value(int32_t k, Real x);
    // Compiles the user formula of code k now, so that the first Value call does not.
    void Prepare(int32_t k);
    // out[i] = value of code k at xs[i], for every i of both spans
    void Column(int32_t k, std::span<const Real> xs, std::span<Real> out);

  private:
    UserFormula* formula(int32_t k);

    int32_t option_;
    const FamilyTable* family_;
    std::vector<std::unique_ptr<UserFormula>> formulas_;
    const UserFunctionCollection* uf_;
};

}  // namespace velmora
