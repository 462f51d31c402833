// Errors the user must see carry the user's message; numeric faults are values, not errors.
#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

class UserError : public std::runtime_error {
  public:
    explicit UserError(const std::string& message) : std::runtime_error(message) {}
};

// A file could not be written; the previous file at that name, if any, is still intact.
class FileWriteError : public UserError {
  public:
    using UserError::UserError;
};

}  // namespace velmora
