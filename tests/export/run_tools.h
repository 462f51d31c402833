// Running exported code in tests: a temporary folder, whether a tool is installed, and a command
// whose failure becomes a test failure with its output.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace export_test {

namespace fs = std::filesystem;

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "velmora_export_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

inline bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline void Write(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// Runs a command in `dir`; its standard output, or the log of its failure as a test failure.
inline std::string RunIn(const fs::path& dir, const std::string& command) {
    const std::string line = "cd '" + dir.string() + "' && " + command + " > out.txt 2> err.txt";
    const int rc = std::system(line.c_str());
    std::ifstream out(dir / "out.txt"), err(dir / "err.txt");
    std::stringstream o, e;
    o << out.rdbuf();
    e << err.rdbuf();
    EXPECT_EQ(rc, 0) << command << "\n" << o.str() << e.str();
    return o.str();
}

// A double as a literal that reads back the same in C, Pascal and Python.
inline std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace export_test
