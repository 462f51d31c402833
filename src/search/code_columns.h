// One data column evaluated under many base-function codes, as the searches try them.
//
// Most codes of the built-in families are non-integral powers, computed as exp(e·ln b) with the
// base b taken from the data value and the exponent e fixed by the code. ln b does not depend on
// the code, so it is taken once per row of the column and reused by every code; each value is
// still formed with exactly the operations of BaseFuncValue, so the columns are bit-identical.
// The user's formulas go through a BaseFuncEvaluator (each compiled once).
#pragma once

#include <cstdint>
#include <mutex>
#include <span>

#include "catalogue/base_funcs.h"
#include "data/session.h"

namespace velmora {

// The values of one data column and the tables its codes share (ln of the power base, e^x and
// its ln). Evaluators on several threads may share one: each table is made once, by whichever
// of them first needs it, and only read afterwards.
struct ColumnTables {
    RealVec xs;  // the data values, from the column's first row
    RealVec logBase, expX, logExpX;
    std::once_flag logOnce, expOnce;

    std::size_t Bytes() const {
        return (xs.capacity() + logBase.capacity() + expX.capacity() + logExpX.capacity()) *
               sizeof(Real);
    }
};

class CodeColumnEvaluator {
  public:
    explicit CodeColumnEvaluator(const Session& s);

    // The data values of the column (kept by reference until the next call).
    void SetColumn(std::span<const Real> xs);
    // The column of `tables`, whose tables this evaluator shares instead of making its own
    // (kept by reference until the next call).
    void SetColumn(ColumnTables& tables);
    // out[i] := BaseFuncValue(code, xs[i]) for every i.
    void Values(int32_t code, std::span<Real> out);
    // Compiles the user formula of `code` now (see BaseFuncEvaluator::Prepare).
    void Prepare(int32_t code) {
        if (!family_) eval_.Prepare(code);
    }

    // The bytes of the tables this evaluator made for itself.
    std::size_t OwnBytes() const {
        return (logBase_.capacity() + expX_.capacity() + logExpX_.capacity()) * sizeof(Real);
    }

  private:
    const RealVec& LogBase();
    void ExpBase();
    void FillLogBase(RealVec& out) const;
    void FillExp(RealVec& expX, RealVec& logExpX) const;

    BaseFuncEvaluator eval_;
    const FamilyTable* family_;
    std::span<const Real> xs_;
    ColumnTables* shared_ = nullptr;
    RealVec logBase_;  // ln of the power base of x: ln|x| written as the powers take it
    RealVec expX_;     // e^x rounded as the exponential rows round it
    RealVec logExpX_;  // ln of that
    bool haveLogBase_ = false;
    bool haveExp_ = false;
};

}  // namespace velmora
