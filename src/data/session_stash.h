// What opening a file replaces in the session, kept aside until the open is complete: a failed
// open puts it back, so the user keeps the work that was open. Keeping allocates (the copies, and
// the empty parts that stand in for the ones taken out); putting back only swaps and copies what
// cannot fail, so it works in every state an open can fail in, out of memory included.
#pragma once

#include <memory>

#include "data/session.h"

namespace velmora {

class SessionStash {
  public:
    SessionStash();
    ~SessionStash();
    SessionStash(const SessionStash&) = delete;
    SessionStash& operator=(const SessionStash&) = delete;

    // Copies what an open rewrites in place: the settings, both formula collections, the
    // import's choices, the random generator, BestR, BestSSE, the random order and the file
    // names. `s` is unchanged. A later call replaces the copies.
    void KeepSettings(const Session& s);
    // Takes the data set, the current model, its statistics, the model list, the searches' work
    // areas and the kept products out of `s`, leaving them as a new session has them. Throws
    // (std::bad_alloc) before anything in `s` has changed. Once per open.
    void KeepContents(Session& s);
    void Keep(Session& s) {
        KeepSettings(s);
        KeepContents(s);
    }
    // Puts back whatever was kept; what the open had built meanwhile is released.
    void PutBack(Session& s) noexcept;
    // The open is complete: the kept parts are released.
    void Drop() noexcept;

  private:
    struct Copies;
    struct Contents;
    std::unique_ptr<Copies> copies_;
    std::unique_ptr<Contents> contents_;
};

}  // namespace velmora
