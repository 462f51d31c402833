/*
 * Compares a path's extension with a given one, ignoring ASCII letter case.
 */
#include "data/file_names.h"

namespace velmora {

bool HasExtension(std::string_view path, std::string_view ext) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot before the last slash lies in a folder name, as in "a.b/c", so there is no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    const std::string_view own = path.substr(dot);
    if (own.size() != ext.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < own.size(); ++i)
        if (lower(own[i]) != lower(ext[i])) return false;
    return true;
}

}  // namespace velmora
