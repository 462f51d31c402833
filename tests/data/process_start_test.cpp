// A program of ours meets its file-size limit as a full disk, and the programs it starts begin
// with the default handling of that signal, as they would from the desktop.
#include "data/process_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>

namespace velmora {
namespace {

// The child prepares itself as the programs do, lowers its limit to 1 KiB and writes past it:
// 1 KiB goes out, then the write fails with EFBIG. It then starts a shell, which reports the
// signals it ignores through a pipe.
TEST(ProcessStart, WritePastTheLimitFailsAndStartedProgramsGetTheDefault) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("process_start_" + std::to_string(::getpid())))
            .string();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        PrepareProcess();
        const rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) ::_exit(4);
        const std::string text(4096, 'x');
        if (::write(fd, text.data(), text.size()) != 1024) ::_exit(5);
        if (::write(fd, text.data(), text.size()) != -1 || errno != EFBIG) ::_exit(6);
        ::close(fd);
        if (::dup2(out[1], STDOUT_FILENO) < 0) ::_exit(7);
        ::execl("/bin/sh", "sh", "-c", "grep SigIgn /proc/$$/status", static_cast<char*>(nullptr));
        ::_exit(8);
    }
    ::close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::filesystem::remove(file);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(said.rfind("SigIgn:", 0), 0u) << said;
    const uint64_t ignored = std::stoull(said.substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (uint64_t{1} << (SIGXFSZ - 1)), 0u) << said;
}

}  // namespace
}  // namespace velmora
