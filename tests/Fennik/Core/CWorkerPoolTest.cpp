#include "Fennik/Core/CWorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Restores the default thread limit after a test that changes it.
struct ThreadLimit
{
    explicit ThreadLimit(int32_t n) { CWorkerPool::SetThreadLimit(n); }
    ~ThreadLimit() { CWorkerPool::SetThreadLimit(0); }
};

// Runs ParallelRows over count rows and checks that every row is visited once
// and that every band but a whole-count one is at least minRows long.
void CheckCover(int32_t count, int32_t minRows)
{
    std::unique_ptr<std::atomic<int32_t>[]> visits(new std::atomic<int32_t>[size_t(count > 0 ? count : 1)]);
    for (int32_t i = 0; i < count; ++i)
        visits[size_t(i)] = 0;
    std::atomic<int32_t> shortBands{0};
    ParallelRows(
        count,
        [&](int32_t begin, int32_t end) {
            if (end - begin < minRows && !(begin == 0 && end == count))
                ++shortBands;
            for (int32_t i = begin; i < end; ++i)
                ++visits[size_t(i)];
        },
        minRows);
    for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(visits[size_t(i)].load(), 1) << "row " << i << " of " << count << ", bands of " << minRows;
    EXPECT_EQ(shortBands.load(), 0) << count << ", bands of " << minRows;
}

TEST(WorkerPool, BandsCoverEveryRowOnceAndKeepTheirMinimum)
{
    struct Case
    {
        int32_t count;
        int32_t minRows;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {7, 3}, {100, 1}, {1000, 7}, {4097, 64}, {5, 100}};
    for (int32_t limit : {0, 1, 2, 3})
        for (const Case& c : cases) {
            ThreadLimit threads(limit);
            CheckCover(c.count, c.minRows);
        }
}

TEST(WorkerPool, ALimitOfOneRunsOnTheCallingThread)
{
    ThreadLimit threads(1);
    EXPECT_EQ(CWorkerPool::GetThreadCount(), 1);
    const std::thread::id caller = std::this_thread::get_id();
    int32_t calls = 0;
    ParallelRows(1000, [&](int32_t begin, int32_t end) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(begin, 0);
        EXPECT_EQ(end, 1000);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
}

TEST(WorkerPool, ThreadCountFollowsTheLimitUpToTheCores)
{
    const int32_t cores = CWorkerPool::GetThreadCount();
    EXPECT_GE(cores, 1);
    ThreadLimit threads(2);
    EXPECT_EQ(CWorkerPool::GetThreadCount(), std::min(cores, 2));
    CWorkerPool::SetThreadLimit(100000);
    EXPECT_EQ(CWorkerPool::GetThreadCount(), cores);
}

TEST(WorkerPool, NestedJobsRunInsideTheirBand)
{
    std::vector<std::atomic<int32_t>> cells(64 * 64);
    ParallelRows(64, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y)
            ParallelRows(64, [&](int32_t left, int32_t right) {
                for (int32_t x = left; x < right; ++x)
                    ++cells[size_t(y) * 64 + size_t(x)];
            });
    });
    for (const auto& cell : cells)
        ASSERT_EQ(cell.load(), 1);
}

TEST(WorkerPool, CallersOnSeveralThreadsEachGetTheirWholeJob)
{
    constexpr int32_t kCallers = 4, kJobs = 200, kRows = 300;
    std::atomic<int64_t> totals[kCallers] = {};
    std::vector<std::thread> callers;
    for (int32_t c = 0; c < kCallers; ++c)
        callers.emplace_back([&totals, c] {
            for (int32_t job = 0; job < kJobs; ++job)
                ParallelRows(kRows, [&](int32_t begin, int32_t end) {
                    for (int32_t i = begin; i < end; ++i)
                        totals[c] += i;
                });
        });
    for (std::thread& caller : callers)
        caller.join();
    for (const auto& total : totals)
        EXPECT_EQ(total.load(), int64_t(kJobs) * kRows * (kRows - 1) / 2);
}

} // namespace

// A child of fork has none of the pool's workers: its jobs run on its one thread,
// and it ends normally (the pool is destroyed at exit) without waiting on them.
TEST(WorkerPool, AChildOfForkRunsJobsAloneAndExits)
{
    CheckCover(4096, 1); // the pool and its workers exist before the fork
    const pid_t child = fork();
    if (child == 0) {
        std::vector<int32_t> rows(4096, 0);
        std::atomic<int32_t> threads{0};
        const std::thread::id caller = std::this_thread::get_id();
        ParallelRows(int32_t(rows.size()), [&](int32_t begin, int32_t end) {
            if (std::this_thread::get_id() != caller)
                ++threads;
            for (int32_t i = begin; i < end; ++i)
                ++rows[size_t(i)];
        });
        const bool whole = std::all_of(rows.begin(), rows.end(), [](int32_t n) { return n == 1; });
        std::exit(CWorkerPool::GetThreadCount() == 1 && threads == 0 && whole ? 0 : 3);
    }
    ASSERT_GT(child, 0);
    // At most a minute: a child stuck on the parent's workers is killed and fails.
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 600 && (done = waitpid(child, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the child did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    CheckCover(4096, 1); // the parent's pool is untouched
}
