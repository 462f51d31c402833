// Per-coefficient tests of the current fit: standard errors, t and p values, confidence limits,
// the p value of the regression's F, the term to mark as most significant and the term that
// backward elimination would remove next.
#pragma once

#include "data/session.h"

namespace velmora {

// Hint of the Remove command (RemoveBtn), shown only while the command is enabled.
inline constexpr const char* kRemoveCommandHint =
    "Automatically remove all insignificant predictors by using backward elimination";

// Fills Stats.CoefSE, CoefT, CoefP, CoefLower, CoefUpper for k = FirstCoef..P, FPValue,
// MostSignificantTerm, MinPValue and RemovalCandidate from the last FitModel(true, true).
// Returns the new enabled state of the Remove command (RemoveBtn and RemoveI), the same value
// RemoveCommandEnabled gives afterwards; the window applies it together with kRemoveCommandHint.
//
// A statistic that cannot be formed is NaN, never the previous model's value:
// - CoefSE when the diagonal of NormalMatrix is negative or NaN, or StdErrorSE is NaN;
// - CoefP when the standard error and the coefficient are both 0 (CoefT is 0 and both limits
//   equal the coefficient), when t is NaN, or when DfError < 1. A standard error of exactly 0
//   with a nonzero coefficient (an exact fit) gives t = ±inf and p = 0;
// - CoefSE, CoefT, CoefP and both limits of an aliased term (Model.Aliased): its coefficient
//   is 0 and the other statistics are those of the model without it. It is never the most
//   significant term and, unless locked, it is the removal candidate (the first such term);
// - the limits when DfError < 1 or Alpha is outside (0, 2);
// - FPValue when DfRegression or DfError is below 1, or F is negative or NaN. An exact
//   perfect fit (MSE = 0 with SSR > 0) has an infinite F and gets FPValue = 0.
// Tail probabilities come from the complemented distributions (the upper tail of F, the lower
// tail of t), never from 1 − CDF.
// Without a0 no term is the starting candidate: MinPValue starts at +inf and
// MostSignificantTerm at 1, which marks no row; a term k ≥ 2 must beat Alpha to be marked.
bool ComputeCoefStats(Session& s);

// RemovalCandidate afresh from the p values of the last ComputeCoefStats, Alpha and the lock
// flags as they stand now: the unlocked term 2..P that is aliased (the first such) or else has
// the largest p value above Alpha, −1 when there is none. Nothing is refitted, so a change of
// the locks reaches the next removal at once. Returns RemoveCommandEnabled.
bool ChooseRemovalCandidate(Session& s);

// RemovalCandidate ≠ −1 and P > 2.
bool RemoveCommandEnabled(const Session& s);

}  // namespace velmora
