/*
 * Turns a file's size into limits on the text and data table it may make, and words the refusals
 * shown when a limit is passed. It also holds one process-wide copy limit, which ScopedCopyLimit
 * swaps and puts back. CheckCopySize reads whatever limit is in force when it is called.
 */
#include "search/text_budget.h"

#include <atomic>

#include "data/message_text.h"
#include "data/text_lines.h"

namespace velmora {

// A 1 MB file may make 64 MB + 16 × 1 MB = 80 MB of text.
size_t TextBudget(size_t fileBytes) {
    return AddBytes(kTextAllowanceBytes, MulBytes(fileBytes, kTextBytesPerFileByte));
}

std::string CombinationNamesRefusal(size_t textBytes, size_t budget) {
    return "The names in this file, repeated in its combination columns' names, would make "
           "about " +
           MegabytesText(textBytes) + " of text; a file of this size may make at most " +
           MegabytesText(budget) + ".";
}

// A 1 MB file's table may take 64 MB + 32 × 1 MB = 96 MB.
size_t TableBudget(size_t fileBytes) {
    return AddBytes(kTextAllowanceBytes, MulBytes(fileBytes, kTableBytesPerFileByte));
}

std::string TableBudgetRefusal(size_t tableBytes, size_t fileBytes) {
    return "The data of this file, with the combination columns it calls for, would take " +
           MegabytesText(tableBytes) + "; a file of this size may make at most " +
           MegabytesText(TableBudget(fileBytes)) + ".";
}

namespace {

// Atomic, so any thread reading the limit sees a whole value while a scoped limit is set or put
// back.
std::atomic<size_t> copyLimit{kMaxCopyTextBytes};

}  // namespace

size_t CopyLimitBytes() { return copyLimit.load(); }

// Keeps the limit it replaced, so nested scopes restore in reverse order as they end.
ScopedCopyLimit::ScopedCopyLimit(size_t bytes) : before_(copyLimit.exchange(bytes)) {}

ScopedCopyLimit::~ScopedCopyLimit() { copyLimit.store(before_); }

std::string CopyLimitRefusal(size_t textBytes, bool saving) {
    return std::string("The text to ") + (saving ? "save" : "copy") + " would take about " +
           MegabytesText(textBytes) + "; at most " + MegabytesText(CopyLimitBytes()) + " can be " +
           (saving ? "saved" : "copied") + " at a time.";
}

void CheckCopySize(size_t textBytes, bool saving) {
    // A text of exactly the limit passes; one byte more is refused.
    if (textBytes > CopyLimitBytes()) throw CopyTooLargeError(CopyLimitRefusal(textBytes, saving));
}

}  // namespace velmora
