// Texts built of long pieces (names, identifiers) made small: each piece stands in the text as a
// short mark, and goes in only where the text is written out or counted. One routine does both,
// so a text is measured by the code that writes it; a text that repeats a million-character name
// a few hundred times is made small in a millisecond or two, and its size known before it is made.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "data/session.h"

namespace velmora {

// How the marks of one text are written: the prefix, the piece's number, "_". The prefix is an
// identifier's beginning, so that a marked text reads as code where the pieces are identifiers.
class Marks {
  public:
    // A prefix that none of the session's own texts that go into a made text holds (the user's
    // formulas; the fixed texts of notations and numbers hold no '_').
    explicit Marks(const Session& s);

    std::string Mark(size_t piece) const;

    // Calls run(text) for each stretch of `marked` between marks and piece(number) for each mark,
    // in order. A mark whose number is `pieces` or more is no mark: it is a stretch.
    template <class Run, class Piece>
    void Split(std::string_view marked, size_t pieces, Run run, Piece piece) const;

  private:
    std::string prefix_;
};

// A marked text and its pieces.
struct MarkedText {
    std::string text;
    std::vector<std::string> pieces;

    // The bytes of the text with its pieces in place.
    size_t Bytes(const Marks& marks) const;
    // The text with its pieces in place.
    std::string Whole(const Marks& marks) const;
};

// While it lives, Y's name and every column's name are marks in the session, so that what is made
// of the names then (a list row, a term label) is their marked text; the names go back when it
// goes. Piece c is column c's name, piece Names().size() - 1 Y's. Nothing else of the session
// changes; nothing may read the names as names meanwhile (copies and saves run while the window is
// idle, with no worker running).
class NamesAsMarks {
  public:
    NamesAsMarks(Session& s, const Marks& marks);
    ~NamesAsMarks();
    NamesAsMarks(const NamesAsMarks&) = delete;
    NamesAsMarks& operator=(const NamesAsMarks&) = delete;

    const std::vector<std::string>& Names() const { return names_; }

  private:
    Session& s_;
    std::vector<std::string> names_;
};

template <class Run, class Piece>
void Marks::Split(std::string_view marked, size_t pieces, Run run, Piece piece) const {
    size_t from = 0;  // start of the stretch not yet handed on
    size_t at = marked.find(prefix_);
    while (at != std::string_view::npos) {
        size_t end = at + prefix_.size();
        size_t number = 0;
        bool digits = false, inRange = true;
        while (end < marked.size() && marked[end] >= '0' && marked[end] <= '9') {
            digits = true;
            number = number * 10 + static_cast<size_t>(marked[end] - '0');
            if (number >= pieces) inRange = false;
            ++end;
        }
        if (digits && inRange && end < marked.size() && marked[end] == '_') {
            if (at > from) run(marked.substr(from, at - from));
            piece(number);
            from = end + 1;
            at = marked.find(prefix_, from);
        } else {
            at = marked.find(prefix_, at + 1);
        }
    }
    if (from < marked.size()) run(marked.substr(from));
}

}  // namespace velmora
