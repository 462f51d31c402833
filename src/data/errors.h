// Errors the user must see carry the user's message; numeric faults are values, not errors.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "data/message_text.h"

namespace velmora {

// The message is read back through what(), a C string: a NUL in it would end the message there,
// so it is kept as a visible mark.
class UserError : public std::runtime_error {
  public:
    explicit UserError(const std::string& message)
        : std::runtime_error(message.find('\0') == std::string::npos ? message
                                                                     : WithVisibleNuls(message)) {}
};

// A file could not be written; the previous file at that name, if any, is still intact. The
// message names the file; Cause() is its last part, the reason alone (e.g. "File too large"),
// for messages that name the file in words of their own.
class FileWriteError : public UserError {
  public:
    explicit FileWriteError(const std::string& message, std::string cause = {})
        : UserError(message), cause_(std::move(cause)) {}
    const std::string& Cause() const { return cause_; }

  private:
    std::string cause_;
};

inline constexpr const char* kUnexpectedErrorText = "An unexpected error occurred.";
inline constexpr const char* kNoMemoryText = "There is not enough memory to do this.";

// What the user is told of an error. A UserError, and whatever the program throws itself, carries
// its own words. What the standard library throws of its own accord (memory exhausted, a size
// past its limits, a failed system call) speaks of the library, not of the user's work: it is
// told as `memory` for the first two and as `otherwise` for the rest.
inline std::string ErrorText(const std::exception& e, const std::string& otherwise,
                             const std::string& memory = kNoMemoryText) {
    if (dynamic_cast<const UserError*>(&e)) return e.what();
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return memory;
    if (dynamic_cast<const std::system_error*>(&e)) return otherwise;
    return e.what();
}

}  // namespace velmora
