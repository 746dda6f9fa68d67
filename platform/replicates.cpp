/*
 * Spreads numbered calls of one body over a pool of threads, or runs them on the calling thread
 * when one is enough. Workers draw numbers from a counter in a shared Run and record failures
 * there, while the caller wakes at intervals to report progress and ask about Cancel. The pool is
 * joined before a failure is rethrown, since the workers hold references to the caller's Run.
 */
#include "replicates.h"

#include "runtime_error.h"
#include "services.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace kervano {
namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(100);

// What the replicates of one run share: the next number to start, and the first failure.
struct Run {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stop{false};
    // The largest value stands for no failure yet, so no number compares above it.
    std::atomic<std::size_t> failedAt{std::numeric_limits<std::size_t>::max()};
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = 0;

    // Keeps the lowest-numbered failure whatever order they arrive in: if 7 throws first and then
    // 3, 3 takes its place, and a later 5 is ignored.
    void fail(std::size_t i, std::exception_ptr e) {
        std::lock_guard lock(mutex);
        if (i < failedAt.load()) {
            failedAt = i;
            failure = std::move(e);
        }
    }
};

void work(Run& run, std::size_t count, const std::function<void(std::size_t)>& body) {
    for (;;) {
        if (run.stop.load(std::memory_order_relaxed)) break;
        const std::size_t i = run.next.fetch_add(1);
        // Numbers are taken in increasing order, so every replicate below a failure has started.
        if (i >= count || i > run.failedAt.load()) break;
        try {
            body(i);
        } catch (...) {
            run.fail(i, std::current_exception());
        }
        run.done.fetch_add(1);
    }
    // The count drops under the mutex the caller holds while testing it, so the last notification
    // cannot fall between that test and the wait.
    std::lock_guard lock(run.mutex);
    --run.running;
    run.finished.notify_all();
}

}  // namespace

unsigned availableThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

std::uint64_t replicateSeed(std::uint64_t seed, std::uint64_t replicate) {
    // SplitMix64 of the seed, then of the replicate number added to it.
    auto mix = [](std::uint64_t z) {
        z += 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    };
    // The seed is mixed before the number is added; a plain sum would give seed 1, replicate 2 the
    // same stream as seed 2, replicate 1.
    return mix(mix(seed) + replicate);
}

bool forEachReplicate(std::size_t count, const std::function<void(std::size_t)>& body,
                      const ReplicateOptions& options) {
    // The caller's tick, and the user's Cancel: either stops the run.
    bool cancelled = false;
    const auto tick = [&options, &cancelled](std::size_t done) {
        if (options.tick && !options.tick(done)) return false;
        cancelled = ui().cancelRequested();
        return !cancelled;
    };
    const unsigned wanted = options.threads == 0 ? availableThreads() : options.threads;
    // No more threads than replicates: 8 wanted for 3 gives 3. A count of 0 gives 1, and the
    // serial loop then runs nothing.
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(wanted, std::max<std::size_t>(count, 1)));
    Run run;
    bool completed = true;
    if (threads <= 1) {
        auto last = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < count && completed; ++i) {
            body(i);  // the first failure is the lowest-numbered one
            run.done = i + 1;
            if (std::chrono::steady_clock::now() - last >= kTickInterval) {
                last = std::chrono::steady_clock::now();
                completed = tick(i + 1);
            }
        }
    } else {
        std::vector<std::thread> pool;
        run.running = threads;
        pool.reserve(threads);
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, std::ref(run), count, std::cref(body));
        {
            std::unique_lock lock(run.mutex);
            while (run.running > 0) {
                run.finished.wait_for(lock, kTickInterval);
                if (run.running == 0 || run.stop) continue;
                // Unlocked during the tick, which may take long, so that workers can still record
                // a failure or leave.
                lock.unlock();
                if (!tick(run.done.load())) {
                    run.stop = true;
                    completed = false;
                }
                lock.lock();
            }
        }
        for (auto& t : pool) t.join();
        // A failure comes before a Cancel: it is rethrown even when both happened.
        if (run.failure) std::rethrow_exception(run.failure);
    }
    // No caller goes on with the replicates a Cancel left undone.
    if (cancelled) raise(err::UserInterrupt);
    // The closing report goes straight to the caller's tick; its answer is ignored and Cancel is
    // not asked again.
    if (completed && options.tick) options.tick(run.done.load());
    return run.done.load() == count;
}

}  // namespace kervano
