// The user's formula collection (search option 6): formulas in the one variable q.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "data/session.h"
#include "data/text_sink.h"

namespace velmora {

// One formula compiled once and evaluated many times. The argument is rounded to a double and
// the result is a double widened to extended. A formula that does not compile evaluates to NaN.
// Not thread-safe: give each thread its own instance (built on the calling thread).
class UserFormula {
public:
    explicit UserFormula(const std::string& expr);
    ~UserFormula();
    UserFormula(UserFormula&&) noexcept;
    UserFormula& operator=(UserFormula&&) noexcept;

    bool ok() const;                       // compiled without error
    const std::string& error() const;      // the parser's message when !ok()
    Real Value(Real x);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The message for a formula that the language rejects, or nothing when it compiles and
// evaluates at q = 1 without error.
std::optional<std::string> CheckUserFormula(const std::string& expr);

// Value of one formula at x (compiles it for this call; NaN when it does not compile).
Real UserFuncValue(const std::string& expr, Real x);

// The formula with q (or Q: names are read in either case) written as varName; a formula
// without q is shown as written.
std::string UserFuncText(const std::string& expr, const std::string& varName);
// The same text handed to `out` in pieces: the formula's runs between its q's, and the name at
// each q, so a formula of many q's over a long name is never held whole.
void WriteUserFuncText(const std::string& expr, const std::string& varName, TextSink& out);

// Slots 0..5 := q, q^2, ..., q^6; each empty slot of 6..10 receives the initial formulas.
void InitUserFunctionSlots(UserFunctionCollection& uf);

// UserFuncTop kept within 5..405 wherever it is read.
int32_t ClampedUserFuncTop(const UserFunctionCollection& uf);

}  // namespace velmora
