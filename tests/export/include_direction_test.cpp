// The source folders form layers: a folder may include the folders below it, never one that
// (directly or through others) includes it back. The export folder sits on top of the core and
// is where a stray include back into it would first show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Graph = std::map<std::string, std::set<std::string>>;

// Folder (relative to src, "ui/search" for nested ones) -> folders its files include by path.
Graph FolderIncludes(const fs::path& root) {
    Graph g;
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)/[^/"]+")");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& p = entry.path();
        if (!entry.is_regular_file() || (p.extension() != ".h" && p.extension() != ".cpp"))
            continue;
        const std::string folder = fs::relative(p.parent_path(), root).generic_string();
        std::ifstream in(p);
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, include) && m[1] != folder) g[folder].insert(m[1]);
    }
    return g;
}

// A path of folders that leads back to its start, empty when there is none.
std::vector<std::string> FindCycle(const Graph& g) {
    std::map<std::string, int> state;  // 1 on the current path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    std::function<bool(const std::string&)> visit = [&](const std::string& f) {
        state[f] = 1;
        path.push_back(f);
        if (const auto it = g.find(f); it != g.end()) {
            for (const std::string& to : it->second) {
                if (state[to] == 1) {
                    cycle.assign(std::find(path.begin(), path.end(), to), path.end());
                    cycle.push_back(to);
                    return true;
                }
                if (state[to] == 0 && visit(to)) return true;
            }
        }
        path.pop_back();
        state[f] = 2;
        return false;
    };
    for (const auto& [f, _] : g)
        if (state[f] == 0 && visit(f)) break;
    return cycle;
}

TEST(IncludeDirection, NoTwoFoldersIncludeEachOther) {
    const Graph g = FolderIncludes(VELMORA_SOURCE_DIR);
    ASSERT_TRUE(g.count("export") && g.count("search")) << "no sources under " VELMORA_SOURCE_DIR;
    const std::vector<std::string> cycle = FindCycle(g);
    std::string text;
    for (const std::string& f : cycle) text += (text.empty() ? "" : " -> ") + f;
    EXPECT_TRUE(cycle.empty()) << text;
}

TEST(IncludeDirection, FindsACycle) {
    const Graph g = {{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}, {"d", {"a"}}};
    const std::vector<std::string> cycle = FindCycle(g);
    EXPECT_EQ(cycle, (std::vector<std::string>{"a", "b", "c", "a"}));
    EXPECT_TRUE(FindCycle({{"a", {"b"}}, {"c", {"a", "b"}}}).empty());
}

}  // namespace
}  // namespace velmora
