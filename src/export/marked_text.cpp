#include "export/marked_text.h"

#include "data/message_text.h"

namespace velmora {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

Marks::Marks(const Session& s) : prefix_("_V") {
    // A formula goes into a text as it stands, or in lower case (Python); either way it must not
    // hold the prefix. Formulas hold no '_' in practice, so this is "_V".
    for (bool clear = false; !clear;) {
        clear = true;
        const std::string prefix = Lower(prefix_);
        for (const std::string& formula : s.UserFunctions.UserFuncs)
            if (Lower(formula).find(prefix) != std::string::npos) {
                prefix_ += 'V';
                clear = false;
                break;
            }
    }
}

std::string Marks::Mark(size_t piece) const { return prefix_ + std::to_string(piece) + "_"; }

size_t MarkedText::Bytes(const Marks& marks) const {
    size_t bytes = 0;
    marks.Split(
        text, pieces.size(), [&](std::string_view run) { bytes = AddBytes(bytes, run.size()); },
        [&](size_t i) { bytes = AddBytes(bytes, pieces[i].size()); });
    return bytes;
}

std::string MarkedText::Whole(const Marks& marks) const {
    std::string out;
    out.reserve(Bytes(marks));
    marks.Split(
        text, pieces.size(), [&](std::string_view run) { out.append(run); },
        [&](size_t i) { out.append(pieces[i]); });
    return out;
}

NamesAsMarks::NamesAsMarks(Session& s, const Marks& marks) : s_(s) {
    std::vector<std::string>& columns = s.Data.ColumnNames;
    // Everything that may fail is done before the first name moves.
    std::vector<std::string> marked;
    marked.reserve(columns.size() + 1);
    for (size_t c = 0; c <= columns.size(); ++c) marked.push_back(marks.Mark(c));
    names_.reserve(columns.size() + 1);
    for (size_t c = 0; c < columns.size(); ++c) {
        names_.push_back(std::move(columns[c]));
        columns[c] = std::move(marked[c]);
    }
    names_.push_back(std::move(s.Data.YName));
    s.Data.YName = std::move(marked.back());
}

NamesAsMarks::~NamesAsMarks() {
    std::vector<std::string>& columns = s_.Data.ColumnNames;
    for (size_t c = 0; c < columns.size(); ++c) columns[c] = std::move(names_[c]);
    s_.Data.YName = std::move(names_.back());
}

}  // namespace velmora
