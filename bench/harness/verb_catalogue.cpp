// catalogue --option K [--x v1,v2,...] [--name q] [--notation pascal|c] [--formula TEXT]...
// CSV of every code of the option's range: its display text for a column named q whose minimum
// is positive (text) and negative (text_abs), and its value at each x. With --notation, two more
// columns after text_abs hold the Pascal or C/C++ text for the same two minima. --formula
// replaces the user's formula collection (option 6) as for the data options.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/base_funcs.h"
#include "catalogue/user_formulas.h"
#include "data_options.h"
#include "export/base_func_notation.h"
#include "harness_util.h"

namespace velmora::bench {

namespace {

int RunCatalogue(std::span<const std::string> tokens) {
    const Args args(tokens,
                    {.valued = {"option", "x", "name", "notation"}, .repeatable = {"formula"}});
    const auto option = static_cast<int32_t>(args.Int("option", 0, 0, 6));
    const std::string name = args.String("name", "x");
    if (name.empty()) throw HarnessError("--name must not be empty");
    const std::vector<std::string> xTexts = args.List("x", "0.5,2");
    const std::string notation = args.String("notation", "");
    if (!notation.empty() && notation != "pascal" && notation != "c")
        throw HarnessError("--notation must be pascal or c");
    std::vector<Real> xs;
    for (const std::string& text : xTexts) xs.push_back(ParseReal(text, "x"));

    auto session = std::make_unique<Session>();
    Session& s = *session;
    s.Settings.SearchOption = option;
    int32_t first = 0, last = 0;
    SetFormulaCollection(s, args);
    if (option == 6) {
        last = ClampedUserFuncTop(s.UserFunctions);
    } else {
        const FamilyTable* family = FamilyRows(option);
        if (!family)
            throw HarnessError("search option " + std::to_string(option) +
                               ": this family is not in the catalogue yet");
        first = family->first;
        last = family->last;
    }

    auto sourceText = [&](int32_t k, Real varMin) {
        return notation == "c" ? BaseFuncCText(option, k, name, varMin)
                               : BaseFuncPascalText(option, k, name, varMin);
    };
    std::string header = "code,text,text_abs";
    if (!notation.empty()) header += "," + notation + "," + notation + "_abs";
    for (const std::string& text : xTexts) header += "," + CsvField("value@" + text);
    std::printf("%s\n", header.c_str());
    for (int32_t k = first; k <= last; ++k) {
        s.Model.TextVarMin = 1;
        const std::string text = BaseFuncText(s, k, name);
        s.Model.TextVarMin = -1;
        const std::string textAbs = BaseFuncText(s, k, name);
        std::string line = std::to_string(k) + "," + CsvField(text) + "," + CsvField(textAbs);
        if (!notation.empty())
            line += "," + CsvField(sourceText(k, 1)) + "," + CsvField(sourceText(k, -1));
        for (const Real x : xs) line += "," + RealText(BaseFuncValue(s, k, x));
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

const VerbRegistration kRegistration({"catalogue",
                                      "--option K [--x v1,v2,...] [--name q] [--notation pascal|c] "
                                      "[--formula TEXT]...",
                                      RunCatalogue});

}  // namespace

}  // namespace velmora::bench
