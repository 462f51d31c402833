// One data column evaluated under many base-function codes, as the searches try them.
//
// Most codes of the built-in families are non-integral powers, computed as exp(e·ln b) with the
// base b taken from the data value and the exponent e fixed by the code. ln b does not depend on
// the code, so it is taken once per row of the column and reused by every code; each value is
// still formed with exactly the operations of BaseFuncValue, so the columns are bit-identical.
// The user's formulas go through a BaseFuncEvaluator (each compiled once).
#pragma once

#include <cstdint>
#include <span>

#include "catalogue/base_funcs.h"
#include "data/session.h"

namespace velmora {

class CodeColumnEvaluator {
  public:
    explicit CodeColumnEvaluator(const Session& s);

    // The data values of the column (kept by reference until the next call).
    void SetColumn(std::span<const Real> xs);
    // out[i] := BaseFuncValue(code, xs[i]) for every i.
    void Values(int32_t code, std::span<Real> out);
    // Compiles the user formula of `code` now (see BaseFuncEvaluator::Prepare).
    void Prepare(int32_t code) {
        if (!family_) eval_.Prepare(code);
    }

  private:
    const RealVec& LogBase();
    void ExpBase();

    BaseFuncEvaluator eval_;
    const FamilyTable* family_;
    std::span<const Real> xs_;
    RealVec logBase_;  // ln of the power base of x: ln|x| written as the powers take it
    RealVec expX_;     // e^x rounded as the exponential rows round it
    RealVec logExpX_;  // ln of that
    bool haveLogBase_ = false;
    bool haveExp_ = false;
};

}  // namespace velmora
