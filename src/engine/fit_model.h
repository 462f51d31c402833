// The weighted least-squares fit of the current model and its statistics, the
// equation's display text and the size rule for models.
//
// Index conventions: rows 1..N (N = Data.ObsCount), training rows 1..n (n = Data.TrainCount), test
// rows n+1..N; terms/coefficients 1..P (P = Model.CoefCount), Coef[k] = a(k−1); every coefficient
// loop runs from Model.FirstCoef (1 with a0, 2 without) to P. Slot 0 of every array is unused.
// All sums are 80-bit extended, row by row in ascending order from 0; every square root goes
// through double (SqrtViaDouble in engine/linalg.h).
#pragma once

#include <cstdint>
#include <string>

#include "data/message_text.h"
#include "data/model_rules.h"
#include "data/session.h"
#include "data/text_sink.h"

namespace velmora {

class ThreadPool;

// `FitModel`(WithAnova, Solve).
//
// Requires: 1 ≤ P ≤ 999, FirstCoef ≤ P; Model.DesignX filled for rows 1..N and columns
// FirstCoef..P; Data.YValues, Data.Weights and Stats.YPredicted with at least N + 1 slots;
// 1 ≤ n ≤ N. With Solve = false, Model.Coef[FirstCoef..P] already hold the coefficients.
//
// Solve = true: CoefDim := P + 1; NormalMatrix re-dimensioned to CoefDim² and DesignX to
// (N+1) × CoefDim keeping contents; NormalMatrix block := (XᵀWX)⁻¹ (path chosen by
// CoefCount/FirstCoef), XtWY := XᵀWy, Coef[FirstCoef..P] := NormalMatrix·XtWY.
// Always: MinAbsCoef, YMin, YMax (all rows), YPredicted[1..N], SSE, SumWY2, SumWY, MeanResidual,
// SumW, RMSE, RRMSE, PearsonR, TestRMSE, SumWTest, ModelFormula, TextVarMin; with
// Settings.TestSetMode also SSETest and TestDataRatio. WithAnova = true: MeanCorrection, SST, SSR,
// RSquare, StdErrorSE, DfTotal, DfRegression, DfError, AdjRSquare, MSR, MSE, FComputed;
// WithAnova = false leaves all of these as they were.
//
// Departures from the plain textbook computation (see fit_model.cpp for details):
// - Model.DesignXt is not filled (the products read DesignX directly; nothing else reads it).
//   It is left as it was (empty after ClearSessionData).
// - A guarded statistic whose guard fails is NaN, not the previous model's value: RMSE, RRMSE
//   (SumW not > 0 or SSE not ≥ 0), MeanCorrection (with a0 and SumW = 0), RSquare (SST = 0),
//   StdErrorSE (x not > 0 or SSE not ≥ 0), AdjRSquare (E = 0), MSR (DfRegression = 0), MSE
//   (DfError = 0), FComputed (MSE = 0 with MSR not above 0; an exact fit with MSR > 0 has
//   F = +inf). The explicit fall-backs stay: PearsonR 0,
//   TestRMSE 0, TestDataRatio 0, AdjRSquare 0 when RSquare = 0, MeanResidual undivided.
// - DfTotal is rounded half-to-even in 64 bits from the extended value and clamped into int32
//   (NaN gives 0); DfError = DfTotal − DfRegression is formed in 64 bits and clamped as well.
// - A single-coefficient model without a0 whose Gauss-Jordan inversion fails gets a zero block
//   (coefficient 0), as the LU path gives a singular block (InvertMatrix in linalg.h).
// - SST with a0 is the centred two-pass sum Σ w·(y − ȳw)² (ȳw = SumWY / SumW); PearsonR uses the
//   weighted centred sums of y and ŷ. MeanCorrection is still reported as (Σwy)²/Σw, and SSR is
//   SST − SSE. Without a0, SST = SumWY2 (uncentred).
//
// Numeric faults never raise (NaN/inf values); std::bad_alloc from growing arrays propagates.
// UI thread only; must not run while VIF or Random-search workers read the model.
// With `pool`, the cross products of a large design are formed on its threads (the same values
// bit for bit); it must not be busy with a batch.
void FitModel(Session& s, bool WithAnova, bool Solve, ThreadPool* pool = nullptr);

// `ModelFormulaText`: YName + " = a0 " (with a0) or " = " (without), then per term
// k = 2..P " + a" (" a" for the first term without a0) + (k − 1), then per factor j of term k
// " · " (U+00B7 in UTF-8) + BaseFuncText(TermFuncs[k][j], ColumnNames[c]) with
// c = TermVars[k][j + 1] and Model.TextVarMin := ColMin[c] set just before each call
// (left at the last factor's column minimum). For a text the window draws, each name is cut to
// `nameChars` characters and isolated as DrawnNameText gives it, and the text stops growing once
// what is drawn of it is certain (DrawnTextIsFull). The fit's ModelFormula is that drawn text;
// the whole one is made only where it is copied or exported.
std::string ModelFormulaText(Session& s, size_t nameChars = kWholeNames);
// ModelFormulaText(s) whole, handed to `out` in pieces: a name, or a run of a factor's text, at a
// time (sets TextVarMin alike).
void WriteModelFormulaText(Session& s, TextSink& out);
// The bytes of ModelFormulaText(s) whole, counted without making it (sets TextVarMin alike).
size_t ModelFormulaTextBytes(Session& s);

// A solving fit's shapes: CoefDim := P + 1, NormalMatrix CoefDim² and DesignX (N + 1) × CoefDim,
// contents kept; storage stays when the sizes already fit.
void SizeFitMatrices(Session& s);

}  // namespace velmora
