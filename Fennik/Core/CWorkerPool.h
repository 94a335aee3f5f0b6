#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

// The worker threads of the pixel loops: one pool per process, made on first use
// with a thread per core (the calling thread counts as one). A job is a count of
// rows cut into bands; the workers and the caller take bands until none is left,
// and the call returns when every band is done. A loop whose rows are
// independent gives the same bytes however its bands are shared out.
//
// A job runs on the calling thread alone when the thread limit is 1, when it is
// too small to cut, when another job holds the pool, and inside a band (nested
// jobs never wait on the pool). In a child of fork every job runs on the caller:
// the workers stayed in the parent.
class CWorkerPool
{
public:
    using BandFunc = void (*)(void* context, int32_t begin, int32_t end);

    static CWorkerPool& Get();

    // Threads that work on one job, the caller included.
    static int32_t GetThreadCount();
    // At most n threads per job from now on: 1 runs every job on the calling
    // thread (tests compare against it); 0 or less lifts the limit.
    static void SetThreadLimit(int32_t n);

    // Calls band(context, begin, end) over bands that cover [0, count) once, each
    // at least minBand rows long (the last may be shorter only when count is).
    void Run(int32_t count, int32_t minBand, BandFunc band, void* context);

    ~CWorkerPool();
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

private:
    struct sJob;

    explicit CWorkerPool(int32_t workers);
    void WorkerLoop();
    static void TakeBands(sJob& job);

    std::mutex mGate; // held by the caller of the running job
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    sJob* mJob = nullptr;
    uint64_t mGeneration = 0;
    int32_t mBusy = 0;
    bool mStop = false;
    std::vector<std::thread> mThreads;
};

// fn(begin, end) over row bands of [0, count) on the worker pool, each band at
// least minRows long; the renderer and the image loops cut their work with it.
template <class Fn>
void ParallelRows(int32_t count, Fn&& fn, int32_t minRows = 1)
{
    if (count <= 0)
        return;
    if (count < 2 * minRows || CWorkerPool::GetThreadCount() <= 1) {
        fn(int32_t(0), count);
        return;
    }
    using F = std::remove_reference_t<Fn>;
    CWorkerPool::Get().Run(
        count, minRows,
        [](void* context, int32_t begin, int32_t end) { (*static_cast<F*>(context))(begin, end); },
        const_cast<void*>(static_cast<const void*>(&fn)));
}

// Rows of pixels per band so that a band holds some 16384 pixels at least:
// smaller bands cost more in hand-over than they gain.
inline int32_t MinRowsForWidth(int32_t width)
{
    constexpr int32_t kBandPixels = 16384;
    return width >= kBandPixels ? 1 : kBandPixels / (width > 0 ? width : 1);
}
