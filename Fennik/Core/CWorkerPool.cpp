#include "Fennik/Core/CWorkerPool.h"

#include <algorithm>
#include <atomic>

#include "platform/ProcessFork.h"

namespace {

std::atomic<int32_t> gThreadLimit{0};
// Set in a child of fork: the workers stayed in the parent, and the pool's lock
// and wake-up may be left as a worker had them, so the child never touches them.
std::atomic<bool> gWorkersGone{false};

void ForgetWorkers()
{
    gWorkersGone.store(true, std::memory_order_relaxed);
}
// Set on the workers and on a caller while its job runs: a job started there runs inline.
thread_local bool tInsideJob = false;

int32_t CoreCount()
{
    static const int32_t kCores = [] {
        const unsigned cores = std::thread::hardware_concurrency();
        return cores == 0 ? 1 : int32_t(std::min(cores, 256u));
    }();
    return kCores;
}

} // namespace

struct CWorkerPool::sJob
{
    BandFunc band;
    void* context;
    int32_t count;
    int32_t bands;
    int32_t helpers; // workers that may join the caller
    std::atomic<int32_t> next{0};
};

CWorkerPool& CWorkerPool::Get()
{
    // Destroyed at exit only in the process that made it: in a child of fork its
    // lock and wake-ups may be left as the parent's workers had them.
    struct sOwner
    {
        CWorkerPool* pool = new CWorkerPool(CoreCount() - 1);
        ~sOwner()
        {
            if (!gWorkersGone.load(std::memory_order_relaxed))
                delete pool;
        }
    };
    static sOwner owner;
    return *owner.pool;
}

int32_t CWorkerPool::GetThreadCount()
{
    if (gWorkersGone.load(std::memory_order_relaxed))
        return 1;
    const int32_t limit = gThreadLimit.load(std::memory_order_relaxed);
    const int32_t cores = CoreCount();
    return limit > 0 ? std::min(limit, cores) : cores;
}

void CWorkerPool::SetThreadLimit(int32_t n)
{
    gThreadLimit.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

CWorkerPool::CWorkerPool(int32_t workers)
{
    platform::CallInForkChild(ForgetWorkers);
    mThreads.reserve(size_t(std::max(workers, 0)));
    for (int32_t i = 0; i < workers; ++i)
        mThreads.emplace_back([this] { WorkerLoop(); });
}

CWorkerPool::~CWorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads)
        thread.join();
}

void CWorkerPool::TakeBands(sJob& job)
{
    for (;;) {
        const int32_t i = job.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= job.bands)
            return;
        const int32_t begin = int32_t(int64_t(job.count) * i / job.bands);
        const int32_t end = int32_t(int64_t(job.count) * (i + 1) / job.bands);
        job.band(job.context, begin, end);
    }
}

void CWorkerPool::WorkerLoop()
{
    tInsideJob = true;
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [&] { return mStop || (mJob && mGeneration != seen); });
        if (mStop)
            return;
        seen = mGeneration;
        sJob* job = mJob;
        if (mBusy >= job->helpers)
            continue;
        ++mBusy;
        lock.unlock();
        TakeBands(*job);
        lock.lock();
        if (--mBusy == 0)
            mIdle.notify_all();
    }
}

void CWorkerPool::Run(int32_t count, int32_t minBand, BandFunc band, void* context)
{
    if (count <= 0)
        return;
    minBand = std::max(minBand, 1);
    // Some bands per thread, so that a thread slowed by other work holds up little.
    const int32_t threads = std::min(GetThreadCount(), int32_t(mThreads.size()) + 1);
    const int32_t bands = int32_t(std::min<int64_t>(count / minBand, int64_t(threads) * 4));
    std::unique_lock<std::mutex> gate(mGate, std::defer_lock);
    if (threads <= 1 || bands <= 1 || tInsideJob || !gate.try_lock()) {
        band(context, 0, count);
        return;
    }
    sJob job{band, context, count, bands, threads - 1};
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mJob = &job;
        ++mGeneration;
    }
    mWake.notify_all();
    tInsideJob = true;
    TakeBands(job);
    tInsideJob = false;
    // Workers that took the job may still be in a band; later ones must not see it.
    std::unique_lock<std::mutex> lock(mMutex);
    mIdle.wait(lock, [&] { return mBusy == 0; });
    mJob = nullptr;
}
