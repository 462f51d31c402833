/*
 * Evaluates one base-function code over a data column. Codes found in the family table chosen by
 * SearchOption are computed directly by kind; any other code goes to the general evaluator.
 * Logarithm tables of |x|, and of ExpRowBase(x) with its logarithm, are built lazily, once per
 * column. For ColumnTables shared by the store's workers, std::call_once fills the shared tables
 * once across threads; otherwise the evaluator keeps its own copies, invalidated by SetColumn.
 * SetColumn has to come before Values.
 */
#include "search/code_columns.h"

#include <cmath>

namespace velmora {

CodeColumnEvaluator::CodeColumnEvaluator(const Session& s)
    : eval_(s), family_(FamilyRows(s.Settings.SearchOption)) {}

void CodeColumnEvaluator::SetColumn(std::span<const Real> xs) {
    xs_ = xs;
    shared_ = nullptr;
    // The evaluator's own tables are only marked stale here; their memory is kept.
    haveLogBase_ = false;
    haveExp_ = false;
}

void CodeColumnEvaluator::SetColumn(ColumnTables& tables) {
    SetColumn(std::span<const Real>(tables.xs));
    shared_ = &tables;
    // A shared column's tables are the ones read; the evaluator's own would only take room.
    RealVec().swap(logBase_);
    RealVec().swap(expX_);
    RealVec().swap(logExpX_);
}

void CodeColumnEvaluator::FillLogBase(RealVec& out) const {
    out.resize(xs_.size());
    // The base of the absolute powers: -x below zero, else x itself (NaN and -0.0 included).
    for (std::size_t i = 0; i < xs_.size(); ++i) {
        const Real x = xs_[i];
        // A zero row gives minus infinity, and a NaN row stays NaN.
        out[i] = std::log(x < 0 ? -x : x);
    }
}

void CodeColumnEvaluator::FillExp(RealVec& expX, RealVec& logExpX) const {
    expX.resize(xs_.size());
    logExpX.resize(xs_.size());
    for (std::size_t i = 0; i < xs_.size(); ++i) {
        expX[i] = ExpRowBase(xs_[i]);
        logExpX[i] = std::log(expX[i]);
    }
}

const RealVec& CodeColumnEvaluator::LogBase() {
    if (shared_) {
        // The first worker to need the table fills it, and any other worker asking meanwhile waits
        // for it.
        std::call_once(shared_->logOnce, [&] { FillLogBase(shared_->logBase); });
        return shared_->logBase;
    }
    if (!haveLogBase_) {
        FillLogBase(logBase_);
        haveLogBase_ = true;
    }
    return logBase_;
}

void CodeColumnEvaluator::ExpBase() {
    if (shared_) {
        std::call_once(shared_->expOnce, [&] { FillExp(shared_->expX, shared_->logExpX); });
        return;
    }
    if (haveExp_) return;
    FillExp(expX_, logExpX_);
    haveExp_ = true;
}

void CodeColumnEvaluator::Values(int32_t code, std::span<Real> out) {
    const std::size_t n = std::min(xs_.size(), out.size());
    // With no family table, or a code not in it, the general evaluator computes the column.
    const BaseFuncRow* row = family_ ? family_->row(code) : nullptr;
    if (!row) {
        eval_.Column(code, xs_.first(n), out.first(n));
        return;
    }
    const Real e = row->value;
    // Built once per code from the row's exponent and applied to every row.
    const PowerRule power(e);
    switch (row->kind) {
        case BaseFuncKind::AbsPower: {
            const RealVec& lb = LogBase();
            for (std::size_t i = 0; i < n; ++i) {
                const Real x = xs_[i];
                out[i] = power.WithLog(x < 0 ? -x : x, lb[i]);
            }
            return;
        }
        case BaseFuncKind::IntPower:
        case BaseFuncKind::NegPower: {
            const RealVec& lb = LogBase();
            for (std::size_t i = 0; i < n; ++i) {
                const Real x = xs_[i];
                // Below zero the base is x itself, whose logarithm the table does not hold.
                out[i] = power.WithLog(x, x < 0 ? std::log(x) : lb[i]);
            }
            return;
        }
        case BaseFuncKind::LnPower: {
            const RealVec& lb = LogBase();
            for (std::size_t i = 0; i < n; ++i) {
                const Real x = xs_[i];
                out[i] = power(x < 0 ? std::log(x) : lb[i]);
            }
            return;
        }
        case BaseFuncKind::ExpPower: {
            ExpBase();
            const RealVec& ex = shared_ ? shared_->expX : expX_;
            const RealVec& lex = shared_ ? shared_->logExpX : logExpX_;
            // Both the base and its logarithm come from the tables, so there are no per-row
            // logarithms.
            for (std::size_t i = 0; i < n; ++i) out[i] = power.WithLog(ex[i], lex[i]);
            return;
        }
        case BaseFuncKind::ConstBase: {
            const Real logE = std::log(e);
            // Here the constant is the base and x the exponent, so the base's logarithm is taken
            // once for all rows.
            for (std::size_t i = 0; i < n; ++i) out[i] = PowerRule(xs_[i]).WithLog(e, logE);
            return;
        }
        default:
            // Other kinds are computed row by row, with no shared table.
            for (std::size_t i = 0; i < n; ++i) out[i] = RowValue(*row, xs_[i]);
            return;
    }
}

}  // namespace velmora
