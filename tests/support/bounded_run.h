#pragma once
// A program run under bounds, as `ulimit -t` and `ulimit -v` set them, with what /usr/bin/time -v
// reports of it afterwards: how it ended and its peak resident memory. A run that spins is
// stopped by its CPU limit (SIGXCPU), one that grows by its memory limit (an allocation fails),
// one that waits for ever by an alarm (SIGALRM); each of those fails the test that expected the
// program to end on its own. Standard output goes to a pipe that is read to its end and counted,
// as `| wc -c` counts it; standard error to a file.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace kervano::test_support {

struct Bounds {
    int cpuSeconds = 30;
    int wallSeconds = 120;  // only for a run that waits for ever; never a measure of speed
    long long memoryMb = 1024;
};

struct BoundedRun {
    bool exited = false;   // ended by itself, with exitCode
    int exitCode = -1;
    int signal = 0;        // the signal that ended it otherwise
    long peakKb = 0;       // its peak resident memory (ru_maxrss)
    long long outBytes = 0;  // all it wrote to standard output
    std::string out;       // the first 64 KiB of it
    std::string err;

    // "exit 1", "killed by signal 24 (CPU time limit exceeded)", for test messages.
    std::string how() const {
        if (exited) return "exit " + std::to_string(exitCode);
        return "killed by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
    }
};

// Whether this build runs under AddressSanitizer, which reserves more address space than any
// memory limit allows: there only the peak is reported and checked, through the sanitizer's own
// limit on resident memory.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Runs argv (argv[0] a path) in folder (empty: the current one) with standard input from
// /dev/null unless stdinPath names a file.
inline BoundedRun runBounded(const std::vector<std::string>& argv, const Bounds& bounds = {},
                             const std::string& folder = {}, const std::string& stdinPath = "/dev/null") {
    ScratchDir scratch;
    const std::string errPath = scratch.file("stderr");
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        ::close(fds[1]);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open(stdinPath.c_str(), O_RDONLY);
        if (err < 0 || in < 0) ::_exit(126);
        ::dup2(err, 2);
        ::dup2(in, 0);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
        const rlimit cpu{static_cast<rlim_t>(bounds.cpuSeconds), static_cast<rlim_t>(bounds.cpuSeconds + 5)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        if (!kAddressSanitizer) {
            const rlim_t bytes = static_cast<rlim_t>(bounds.memoryMb) << 20;
            const rlimit memory{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &memory);
        } else {
            const char* was = std::getenv("ASAN_OPTIONS");
            const std::string options = std::string(was ? was : "") + (was && *was ? ":" : "") +
                                        "hard_rss_limit_mb=" + std::to_string(bounds.memoryMb);
            ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::alarm(static_cast<unsigned>(bounds.wallSeconds));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    BoundedRun run;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.outBytes += n;
        if (run.out.size() < sizeof buf) run.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    run.exited = WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.peakKb = usage.ru_maxrss;
    run.err = readBytes(errPath);
    return run;
}

}  // namespace kervano::test_support
