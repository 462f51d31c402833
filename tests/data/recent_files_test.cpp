/*
 * Tests the recent-files list held in AppState. Opening a file is imitated by setting LastFile and
 * then calling AddToRecentFiles, which moves the path to the front, drops an earlier exact match
 * and keeps at most eleven entries. ExistingRecentFiles returns only paths whose files still
 * exist, and leaves the stored list and its count as they are.
 */
#include "data/recent_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Copies only the first RecentCount slots, since RecentFiles holds slots beyond those in use.
std::vector<std::string> entries(const AppState& app) {
    return {app.RecentFiles.begin(), app.RecentFiles.begin() + app.RecentCount};
}

// LastFile is set first because AddToRecentFiles takes the path to add from it.
void open(AppState& app, const std::string& path) {
    app.LastFile = path;
    AddToRecentFiles(app);
}

TEST(AddToRecentFiles, MoveToFrontWithoutDuplicates) {
    AppState app;
    open(app, "/a");
    open(app, "/b");
    open(app, "/a");
    EXPECT_EQ(entries(app), (std::vector<std::string>{"/a", "/b"}));
    open(app, "/a");
    EXPECT_EQ(entries(app), (std::vector<std::string>{"/a", "/b"}));
    open(app, "/A");  // letter case counts
    EXPECT_EQ(entries(app), (std::vector<std::string>{"/A", "/a", "/b"}));
}

TEST(AddToRecentFiles, ElevenAtMost) {
    AppState app;
    // Opening /f11 down to /f1 leaves /f1 first and /f11 last, filling all eleven slots.
    for (int i = 11; i >= 1; --i) open(app, "/f" + std::to_string(i));
    ASSERT_EQ(app.RecentCount, 11);
    EXPECT_EQ(app.RecentFiles[0], "/f1");
    EXPECT_EQ(app.RecentFiles[10], "/f11");

    // A new path pushes out the last entry, /f11. Reopening /f11 from the last slot only moves it
    // to the front.
    AppState newFile = app;
    open(newFile, "/new");
    EXPECT_EQ(newFile.RecentCount, 11);
    EXPECT_EQ(newFile.RecentFiles[0], "/new");
    EXPECT_EQ(newFile.RecentFiles[10], "/f10");

    AppState eleventh = app;
    open(eleventh, "/f11");
    EXPECT_EQ(eleventh.RecentCount, 11);
    EXPECT_EQ(eleventh.RecentFiles[0], "/f11");
    EXPECT_EQ(eleventh.RecentFiles[10], "/f10");

    AppState fifth = app;
    open(fifth, "/f5");
    EXPECT_EQ(fifth.RecentCount, 10);
    EXPECT_EQ(entries(fifth), (std::vector<std::string>{"/f5", "/f1", "/f2", "/f3", "/f4", "/f6",
                                                        "/f7", "/f8", "/f9", "/f10"}));
}

TEST(ExistingRecentFiles, SkipsDeletedFilesButKeepsThemListed) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("velmora_recent_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string a = (dir / "a.csv").string(), b = (dir / "b.csv").string();
    std::ofstream(a) << "x\n";
    std::ofstream(b) << "x\n";
    const std::string link = (dir / "link.csv").string();
    // Removes a link left behind by an earlier run with the same pid, since create_symlink fails
    // if the path exists.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(a, link);
    AppState app;
    open(app, a);
    open(app, b);
    open(app, link);
    std::filesystem::remove(b);
    // The link counts because it points at a live file, while the deleted b is skipped. Most
    // recent still comes first, and RecentCount stays 3.
    EXPECT_EQ(ExistingRecentFiles(app), (std::vector<std::string>{link, a}));
    EXPECT_EQ(app.RecentCount, 3);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora
