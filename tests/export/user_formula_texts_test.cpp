// User formulas written in capitals: the engine reads Q as q, so every text made from the
// formula names the column there, as it does for a lower-case q.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalogue/term_label.h"
#include "engine/fit_model.h"
#include "export/equation_export.h"
#include "export/report_text.h"
#include "export_session.h"
#include "search/model_list.h"

namespace velmora {
namespace {

using export_test::FitAndList;
using export_test::LoadCsv;
using export_test::SetModel;

const char* kData =
    "y,x1,x2\n"
    "3.1,0.5,1.5\n"
    "4.2,1.0,0.5\n"
    "5.0,1.5,2.5\n"
    "7.3,2.0,1.0\n"
    "9.9,2.5,3.5\n"
    "12.5,3.0,2.0\n"
    "15.2,3.5,4.5\n"
    "19.0,4.0,3.0\n";

std::string Written(const std::function<void(TextSink&)>& write) {
    std::string text;
    StringSink sink(text);
    write(sink);
    return text;
}

TEST(UserFormulaTexts, CapitalQNamesTheColumnInEveryText) {
    struct Case {
        const char* formula;
        const char* column;
        const char* factor;  // the factor's display text
    };
    const Case cases[] = {
        {"Q^2", "x1", "x1^2"},
        {"Q^2", "x2", "x2^2"},
        {"SIN(Q)+Q", "x1", "SIN(x1)+x1"},
        {"Sqrt(q)*Q", "x2", "Sqrt(x2)*x2"},
        {"q+Q_1+Qq+2Q", "x1", "x1+Q_1+Qq+2Q"},  // Q within a name or a number is no variable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula + std::string(" on ") + c.column);
        Session s;
        ThreadPool pool{1};
        LoadCsv(s, kData, "y", {"x1", "x2"}, {.option = 6});
        s.UserFunctions.UserFuncs[11] = c.formula;
        s.UserFunctions.UserFuncTop = 11;
        SetModel(s, {{{c.column, 11}}, {{"x1", 0}}});
        const int32_t m = FitAndList(s, pool);
        const std::string factor = c.factor;
        const std::string listed = "y = a0  + a1 \u00B7 " + factor + " + a2 \u00B7 x1";
        const std::string logged = "y = a0  + a1 * " + factor + " + a2 * x1";

        // The model list, Copy all functions and Save model list; the log; the formula over the
        // current model (the equation strip) whole, drawn, and written in pieces.
        EXPECT_EQ(ListModelText(s, m, " \u00B7 "), listed);
        EXPECT_EQ(ListModelText(s, m, " \u00B7 ", 40), listed);
        EXPECT_EQ(Written([&](TextSink& out) { WriteListModelText(s, m, " * ", out); }), logged);
        EXPECT_EQ(ListModelTextBytes(s, m, " * "), logged.size());
        EXPECT_NE(ModelLogLine(s, m).find("," + logged + ","), std::string::npos);
        EXPECT_EQ(AllFunctionsRows(s, {m}).at(1).at(3), listed);
        EXPECT_EQ(ModelFormulaText(s), listed);
        EXPECT_EQ(ModelFormulaText(s, 40), listed);
        EXPECT_EQ(Written([&](TextSink& out) { WriteModelFormulaText(s, out); }), listed);
        EXPECT_EQ(ModelFormulaTextBytes(s), listed.size());

        // The report's and the correlation matrix's term labels, and the display export.
        const std::string label = "a1 \u00B7 " + factor;
        EXPECT_EQ(TermLabel(s, 2), label);
        EXPECT_EQ(TermLabelBytes(s, 2), label.size());
        bool labelled = false;
        for (const auto& row : ReportCells(s))
            for (const std::string& cell : row) labelled = labelled || cell == label;
        EXPECT_TRUE(labelled);
        EXPECT_EQ(CorrelationHeader(s, 1), factor);
        const std::string display = ExportEquation(s, m, EquationNotation::Display).text;
        EXPECT_NE(display.find("\u00B7 " + factor + " +"), std::string::npos) << display;
        EXPECT_EQ(ExportedEquationBytes(s, m, EquationNotation::Display), display.size());
    }
}

}  // namespace
}  // namespace velmora
