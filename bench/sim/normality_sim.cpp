// Rejection rates of the two normality tests on samples drawn from a normal distribution (a sound
// test rejects about alpha of them) and, for their power, from a uniform one. Prints one line per
// distribution, sample size and level.
//
//   velmora_normality_sim [replications] [seed]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "engine/normality.h"

int main(int argc, char** argv) {
    using namespace velmora;
    // Defaults to 20000; atol gives 0 for text that is not a number, which the check below turns
    // into exit code 2.
    const long reps = argc > 1 ? std::atol(argv[1]) : 20000;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261214ULL;
    if (reps < 1) {
        std::fprintf(stderr, "error: replications must be at least 1\n");
        return 2;
    }
    const double levels[] = {0.05, 0.10};
    std::printf("%-8s %-6s %-6s %-10s %-10s %-10s\n", "sample", "n", "alpha", "SW", "AD", "reps");
    struct Run {
        const char* sample;
        int n;
    };
    for (const Run run : {Run{"normal", 20}, Run{"normal", 100}, Run{"normal", 1000},
                          Run{"uniform", 20}, Run{"uniform", 100}}) {
        const int n = run.n;
        const bool uniform = std::string(run.sample) == "uniform";
        // The seed is offset by n and by the distribution, so each run draws its own stream: with
        // the default seed, normal n = 20 uses 20261234 and uniform n = 20 uses 20261235.
        std::mt19937_64 rng(seed + static_cast<unsigned long long>(n) + (uniform ? 1 : 0));
        std::normal_distribution<double> normal(3.0, 2.0);
        std::uniform_real_distribution<double> flat(-1.0, 1.0);
        long swReject[2] = {0, 0}, adReject[2] = {0, 0};
        const auto start = std::chrono::steady_clock::now();
        RealVec x(static_cast<size_t>(n));
        for (long r = 0; r < reps; ++r) {
            for (Real& v : x) v = uniform ? flat(rng) : normal(rng);
            // Sorted in place once; both tests then read the same sorted sample.
            SortExt(x);
            const Real swP = ShapiroWilkW(x).p;
            const Real adP = AndersonDarlingP(AndersonDarlingA2(x), n);
            // One replication counts at both levels, so a p of 0.07 counts as a rejection at 0.10
            // only.
            for (int k = 0; k < 2; ++k) {
                swReject[k] += swP < levels[k] ? 1 : 0;
                adReject[k] += adP < levels[k] ? 1 : 0;
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Each rate is rejections over reps: on normal samples it estimates the size, on uniform
        // ones the power.
        for (int k = 0; k < 2; ++k)
            std::printf("%-8s %-6d %-6.2f %-10.4f %-10.4f %-10ld\n", run.sample, n, levels[k],
                        static_cast<double>(swReject[k]) / reps,
                        static_cast<double>(adReject[k]) / reps, reps);
        // Timing goes to stderr so stdout holds only the table.
        std::fprintf(stderr, "%s n = %d: %.1f s\n", run.sample, n, seconds);
    }
    return 0;
}
