// File names as the commands compare them.
#pragma once

#include <string_view>

namespace velmora {

// True when the extension of `path` (from its last "." after the last "/") is `ext`, letters in
// either case: "P.VMR" is as much a project as "p.vmr", "DATA.CSV" as much a CSV file as
// "data.csv". `ext` includes its dot.
bool HasExtension(std::string_view path, std::string_view ext);

}  // namespace velmora
