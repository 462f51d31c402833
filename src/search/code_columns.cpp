#include "search/code_columns.h"

#include <cmath>

namespace velmora {

namespace {

// PowerExt(b, e) with ln b supplied: the same tests in the same order, the same integral path,
// and exp(e·ln b) from the given logarithm, which must be std::log(b) of this very b.
inline bool IntegralExponent(Real e) {
    if (!(std::fabs(e) <= 2147483647.0L)) return false;
    const auto n = static_cast<int32_t>(e);
    return static_cast<Real>(n) == e;
}

inline Real PowerWithLog(Real b, Real e, Real logB) {
    if (e == 0) return 1;
    if (b == 0 && e > 0) return 0;
    if (IntegralExponent(e)) return PowerExt(b, e);
    return std::exp(e * logB);
}

// The same for an exponent fixed for the whole column: its tests are made once.
class FixedPower {
  public:
    explicit FixedPower(Real e) : e_(e), zero_(e == 0), integral_(IntegralExponent(e)) {}
    Real operator()(Real b, Real logB) const {
        if (zero_) return 1;
        if (b == 0 && e_ > 0) return 0;
        if (integral_) return PowerExt(b, e_);
        return std::exp(e_ * logB);
    }

  private:
    Real e_;
    bool zero_, integral_;
};

}  // namespace

CodeColumnEvaluator::CodeColumnEvaluator(const Session& s)
    : eval_(s), family_(FamilyRows(s.Settings.SearchOption)) {}

void CodeColumnEvaluator::SetColumn(std::span<const Real> xs) {
    xs_ = xs;
    haveLogBase_ = false;
    haveExp_ = false;
}

const RealVec& CodeColumnEvaluator::LogBase() {
    if (!haveLogBase_) {
        logBase_.resize(xs_.size());
        // The base of the absolute powers: -x below zero, else x itself (NaN and -0.0 included).
        for (std::size_t i = 0; i < xs_.size(); ++i) {
            const Real x = xs_[i];
            logBase_[i] = std::log(x < 0 ? -x : x);
        }
        haveLogBase_ = true;
    }
    return logBase_;
}

void CodeColumnEvaluator::ExpBase() {
    if (haveExp_) return;
    expX_.resize(xs_.size());
    logExpX_.resize(xs_.size());
    for (std::size_t i = 0; i < xs_.size(); ++i) {
        expX_[i] = static_cast<Real>(std::exp(static_cast<double>(xs_[i])));
        logExpX_[i] = std::log(expX_[i]);
    }
    haveExp_ = true;
}

void CodeColumnEvaluator::Values(int32_t code, std::span<Real> out) {
    const std::size_t n = std::min(xs_.size(), out.size());
    const BaseFuncRow* row = family_ ? family_->row(code) : nullptr;
    if (!row) {
        eval_.Column(code, xs_.first(n), out.first(n));
        return;
    }
    const Real e = row->value;
    const FixedPower power(e);
    switch (row->kind) {
        case BaseFuncKind::AbsPower: {
            const RealVec& lb = LogBase();
            for (std::size_t i = 0; i < n; ++i) {
                const Real x = xs_[i];
                out[i] = power(x < 0 ? -x : x, lb[i]);
            }
            return;
        }
        case BaseFuncKind::IntPower:
        case BaseFuncKind::NegPower: {
            const RealVec& lb = LogBase();
            for (std::size_t i = 0; i < n; ++i) {
                const Real x = xs_[i];
                // Below zero the base is x itself, whose logarithm the table does not hold.
                out[i] = power(x, x < 0 ? std::log(x) : lb[i]);
            }
            return;
        }
        case BaseFuncKind::LnPower: {
            const RealVec& lb = LogBase();
            for (std::size_t i = 0; i < n; ++i) {
                const Real x = xs_[i];
                out[i] = PowerExt(x < 0 ? std::log(x) : lb[i], e);
            }
            return;
        }
        case BaseFuncKind::ExpPower: {
            ExpBase();
            for (std::size_t i = 0; i < n; ++i) out[i] = power(expX_[i], logExpX_[i]);
            return;
        }
        case BaseFuncKind::ConstBase: {
            const Real logE = std::log(e);
            for (std::size_t i = 0; i < n; ++i) out[i] = PowerWithLog(e, xs_[i], logE);
            return;
        }
        default:
            for (std::size_t i = 0; i < n; ++i) out[i] = RowValue(*row, xs_[i]);
            return;
    }
}

}  // namespace velmora
