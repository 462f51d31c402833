// export <data options> [--term SPEC]... [--no-a0] --lang c|pascal|python|display
// The text the equation copy command puts on the clipboard for the fitted model.
#include <cstdio>
#include <memory>
#include <string>

#include "data_options.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "export/equation_export.h"
#include "harness_util.h"
#include "search/model_list.h"

namespace velmora::bench {

namespace {

// Maps --lang to a notation, loads the data, fits the model, adds it to the list and writes the
// exported text of that list row to stdout. Any bad or missing option ends in a HarnessError,
// before any output is written.
int RunExport(std::span<const std::string> tokens) {
    ArgSpec spec{.valued = {"lang"}, .repeatable = {"term"}, .flags = {"no-a0"}};
    AddDataOptions(spec);
    const Args args(tokens, spec);

    const auto lang = args.Value("lang");
    if (!lang) throw HarnessError("--lang c|pascal|python|display is required");
    EquationNotation notation;
    // Matching is exact and case-sensitive: "C" or "Python" falls to the final else and throws.
    if (*lang == "c")
        notation = EquationNotation::C;
    else if (*lang == "pascal")
        notation = EquationNotation::Pascal;
    else if (*lang == "python")
        notation = EquationNotation::Python;
    else if (*lang == "display")
        notation = EquationNotation::Display;
    else
        throw HarnessError("--lang must be c, pascal, python or display");

    auto session = std::make_unique<Session>();
    Session& s = *session;
    LoadData(s, args);
    // This reads s.Settings.SearchOption, so it has to come after LoadData, which reads the data
    // options.
    if (s.Settings.SearchOption == 6 &&
        (notation == EquationNotation::C || notation == EquationNotation::Pascal))
        throw HarnessError("the user's formulas (--option 6) have no C/C++ or Pascal notation");
    const auto terms = args.Values("term");
    // Without --term or --no-a0, the model that LoadData left in place is exported unchanged.
    if (!terms.empty() || args.Flag("no-a0")) SetTerms(s, terms, args.Flag("no-a0"));

    // As in the window: the fitted model is listed, selected, and its row exported.
    FitModel(s, true, true);
    ThreadPool pool(s.Settings.ThreadCount);
    AddModelToList(s, pool);
    // The row is s.List.ModelCount: the model just added is the last row of the list.
    const std::string text = ExportEquation(s, s.List.ModelCount, notation).text;
    // Written as raw bytes, with no newline added after the text.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

const VerbRegistration kRegistration(
    {"export",
     "--data FILE --y NAME [--x NAMES] [--weights NAME] [--test-fraction F --test-last|"
     "--test-random --seed S] [--option K] [--term SPEC]... [--no-a0] "
     "--lang c|pascal|python|display",
     RunExport});

}  // namespace

}  // namespace velmora::bench
