/*
 * Checks that a run of numbered replicates comes out the same however many threads share it, and
 * that it stops or fails in a predictable way. Each test passes a callback and a ReplicateOptions
 * to forEachReplicate, then looks at what the callback left in variables captured by reference.
 * The callbacks run on several threads at once, so they write either to a slot of their own or to
 * an atomic. A refusing tick ends the run with false, while a user's cancel comes out as a
 * RuntimeError.
 */
#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/recording_ui.h"
#include "platform/replicates.h"
#include "platform/runtime_error.h"

namespace kervano {
namespace {

// Each replicate draws from its own seed: the draws are the same for every thread count.
std::vector<std::uint64_t> drawsWith(unsigned threads) {
    // Sized before the run, so each replicate writes only its own element and the threads need no
    // lock.
    std::vector<std::uint64_t> out(500);
    ReplicateOptions options;
    options.threads = threads;
    EXPECT_TRUE(forEachReplicate(
        out.size(),
        [&](std::size_t i) {
            std::mt19937_64 engine(replicateSeed(7, i));
            std::uint64_t sum = 0;
            // The shift keeps the top 24 bits of each draw: a thousand of them stay below 1000 *
            // 2^24, about 1.7e10, far from overflowing the sum.
            for (int k = 0; k < 1000; ++k) sum += engine() >> 40;
            out[i] = sum;
        },
        options));
    return out;
}

TEST(Replicates, SameResultForAnyThreadCount) {
    const auto one = drawsWith(1);
    for (unsigned threads : {2u, 3u, 8u, 64u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(drawsWith(threads), one);
    }
    // Equal runs alone would also pass if every replicate had the same seed; 500 different sums
    // rule that out.
    EXPECT_EQ(std::set<std::uint64_t>(one.begin(), one.end()).size(), one.size());
}

TEST(Replicates, EveryReplicateRunsOnceAndNoneWhenThereAreNone) {
    for (unsigned threads : {1u, 4u}) {
        std::vector<std::atomic<int>> runs(1000);
        ReplicateOptions options;
        options.threads = threads;
        ASSERT_TRUE(forEachReplicate(runs.size(), [&](std::size_t i) { ++runs[i]; }, options));
        for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
        // A run of no replicates still counts as completed, and its callback is never entered.
        EXPECT_TRUE(forEachReplicate(0, [](std::size_t) { FAIL(); }, options));
    }
}

TEST(Replicates, SeedsOfNeighboursAreUnrelated) {
    EXPECT_NE(replicateSeed(1, 0), replicateSeed(1, 1));
    // 1 + 1 equals 2 + 0, so a seed that merely added its two arguments would collide here.
    EXPECT_NE(replicateSeed(1, 1), replicateSeed(2, 0));
    EXPECT_NE(replicateSeed(0, 1), replicateSeed(1, 0));
    EXPECT_EQ(replicateSeed(3, 9), replicateSeed(3, 9));
}

// The lowest-numbered failure is the one rethrown, whatever the threads did first.
TEST(Replicates, TheLowestFailureIsRethrown) {
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        ReplicateOptions options;
        options.threads = threads;
        try {
            forEachReplicate(
                400,
                [](std::size_t i) {
                    if (i == 397 || i == 123 || i == 250) throw std::runtime_error(std::to_string(i));
                },
                options);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "123");
        }
    }
}

TEST(Replicates, AStoppingTickEndsTheRun) {
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::atomic<std::size_t> ran{0};
        ReplicateOptions options;
        options.threads = threads;
        std::size_t ticks = 0;
        // True on the first call, false on the second. The counter is a plain integer, so the
        // ticks must not overlap.
        options.tick = [&](std::size_t) { return ++ticks < 2; };
        const bool completed = forEachReplicate(
            100000,
            [&](std::size_t) {
                ++ran;
                // The whole run would sleep at least 20 s on one thread and 5 s on four, which
                // leaves ample time for the second tick.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            },
            options);
        EXPECT_FALSE(completed);
        EXPECT_LT(ran.load(), 100000u);
        EXPECT_EQ(ticks, 2u);
    }
}

// The user's Cancel answers through the same tick, with or without a tick of the caller's, and
// raises the user interrupt: no caller goes on with a part of the run.
TEST(Replicates, CancelStopsTheRunAtATick) {
    for (unsigned threads : {1u, 4u})
        for (bool ownTick : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + (ownTick ? " with a tick" : " without"));
            RecordingUi ui;
            ScopedServices services(&ui, nullptr);
            ui.cancelAfterPolls = 1;  // the second poll says the user cancelled
            std::atomic<std::size_t> ran{0};
            ReplicateOptions options;
            options.threads = threads;
            std::size_t ticks = 0;
            // This tick never asks to stop, so only the cancel can end the run.
            if (ownTick) options.tick = [&](std::size_t) { return ++ticks > 0; };
            int raised = 0;
            try {
                forEachReplicate(
                    100000,
                    [&](std::size_t) {
                        ++ran;
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    },
                    options);
            } catch (const RuntimeError& e) {
                raised = e.number;
            }
            EXPECT_EQ(raised, err::UserInterrupt);
            EXPECT_LT(ran.load(), 100000u);
            // The first poll answers no and the second yes; after that nobody asks again.
            EXPECT_EQ(ui.cancelPolls, 2);
        }
}

}  // namespace
}  // namespace kervano
