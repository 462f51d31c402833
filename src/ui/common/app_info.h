// Names and addresses that identify this program to the user and to the system.
#pragma once

namespace velmora {

// The application title: the program's name and its major version. Window captions start with
// it, message boxes carry it, and the per-user settings store is named after it.
inline constexpr const char* kAppTitle = "Velmora 8";
inline constexpr const char* kAppName = "Velmora";

// Where the help pages and the home page live unless the settings file names other addresses
// (group "Web", keys "HelpBase" and "HomePage").
inline constexpr const char* kDefaultHelpBase = "https://velmora.example.org";
inline constexpr const char* kDefaultHomePage = "https://velmora.example.org";

}  // namespace velmora
