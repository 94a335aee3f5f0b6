#include "painting/cells/CPaintCellTilePool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "Fennik/Core/fMemory.h"
#include "platform/LargeMemory.h"

namespace {

// Frees a slab of this many bytes as it was made.
void FreeSlab(void* memory, bool mapped, size_t bytes)
{
    if (mapped)
        platform::UnmapLargeMemory(memory, bytes);
    else
        fFree(memory);
}

// The slabs released pools left, a shelf for each slab size (1, 2, 4, 8, 16 blocks)
// and block size. Kept until the store holds its limit; a slab over it is freed.
class CSpareSlabs
{
public:
    // A slab of this size, or null; whether it is a mapping of its own in mapped.
    void* Take(size_t blockBytes, int32_t blocks, bool& mapped)
    {
        std::lock_guard<std::mutex> hold(mLock);
        sSlab** link = &mFirst;
        for (sSlab* slab = mFirst; slab; link = &slab->next, slab = slab->next) {
            if (slab->blockBytes != blockBytes || slab->blocks != blocks)
                continue;
            *link = slab->next;
            mBytes -= int64_t(blockBytes) * blocks;
            void* memory = slab->memory;
            mapped = slab->mapped;
            delete slab;
            return memory;
        }
        return nullptr;
    }

    // Keeps the slab, or frees it when the store holds its limit.
    void Give(void* memory, bool mapped, size_t blockBytes, int32_t blocks)
    {
        const int64_t bytes = int64_t(blockBytes) * blocks;
        {
            std::lock_guard<std::mutex> hold(mLock);
            if (mBytes + bytes <= CPaintCellTilePool::kSpareLimit) {
                auto* slab = new (std::nothrow) sSlab{memory, mapped, blockBytes, blocks, mFirst};
                if (slab) {
                    mFirst = slab;
                    mBytes += bytes;
                    return;
                }
            }
        }
        FreeSlab(memory, mapped, size_t(bytes));
    }

    int64_t FreeAll()
    {
        std::lock_guard<std::mutex> hold(mLock);
        const int64_t freed = mBytes;
        while (sSlab* slab = mFirst) {
            mFirst = slab->next;
            FreeSlab(slab->memory, slab->mapped, slab->blockBytes * size_t(slab->blocks));
            delete slab;
        }
        mBytes = 0;
        return freed;
    }

    int64_t GetBytes()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mBytes;
    }

private:
    struct sSlab
    {
        void* memory;
        bool mapped;
        size_t blockBytes;
        int32_t blocks;
        sSlab* next;
    };

    std::mutex mLock;
    sSlab* mFirst = nullptr;
    int64_t mBytes = 0;
};

// Never destroyed: pools of static objects may release their slabs at exit.
CSpareSlabs& Spares()
{
    static CSpareSlabs* spares = new CSpareSlabs;
    return *spares;
}

} // namespace

CPaintCellTilePool::~CPaintCellTilePool()
{
    Release();
}

int32_t CPaintCellTilePool::SlabBlocks(uint32_t index) const
{
    if (index < kSmallSlabs)
        return std::min(1 << index, kMaxSlabBlocks);
    return int32_t(std::max<size_t>(kMaxSlabBlocks, kLargeSlabBytes / mBlockBytes));
}

bool CPaintCellTilePool::AddSlab()
{
    if (mSlabCount == mSlabs.count && !mSlabs.Resize(std::max(mSlabs.count * 2, 8u), 0))
        return false;
    // Every block of a pool may be free at once: the free list has room for them all.
    const uint32_t blocks = uint32_t(SlabBlocks(mSlabCount));
    const int64_t total = mSlabBytes / int64_t(mBlockBytes) + blocks;
    if (uint64_t(total) > mFree.count &&
        !mFree.Resize(uint32_t(std::max<int64_t>(total, 2 * mFree.count)), 0))
        return false;
    // A spare slab's pages are mapped already; fresh pages, mapped or from the
    // allocator, are zero without being touched.
    bool zero = false, mapped = false;
    const size_t bytes = mBlockBytes * blocks;
    void* slab = Spares().Take(mBlockBytes, int32_t(blocks), mapped);
    if (!slab) {
        zero = true;
        // Mapped on its own only under the default hooks, so hooks that fail
        // allocations reach every slab.
        if (mSlabCount >= kSmallSlabs && AllocationHooksAreTheDefaults()) {
            slab = platform::MapLargeMemory(bytes);
            mapped = slab != nullptr;
        }
        if (!slab)
            slab = fAllocateZeroed(bytes);
    }
    if (!slab)
        return false;
    mSlabs.data[mSlabCount++] = sSlab{slab, mapped};
    mSlabBytes += int64_t(mBlockBytes * blocks);
    mFresh = static_cast<uint8_t*>(slab);
    mFreshLeft = int32_t(blocks);
    mFreshZero = zero;
    return true;
}

void* CPaintCellTilePool::Take(bool zeroed)
{
    void* block = nullptr;
    bool clear = false;
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (mFreeCount > 0) {
            block = mFree.data[--mFreeCount];
            clear = zeroed;
        } else {
            if (mFreshLeft == 0 && !AddSlab())
                return nullptr;
            block = mFresh;
            clear = zeroed && !mFreshZero;
            mFresh += mBlockBytes;
            --mFreshLeft;
        }
        ++mOut;
    }
    // Outside the lock: the workers of a load take blocks at once.
    if (clear)
        std::memset(block, 0, mBlockBytes);
    return block;
}

void CPaintCellTilePool::Give(void* block)
{
    if (!block)
        return;
    std::lock_guard<std::mutex> hold(mLock);
    // AddSlab made room for every block.
    mFree.data[mFreeCount++] = block;
    --mOut;
}

void CPaintCellTilePool::Release()
{
    for (uint32_t i = 0; i < mSlabCount; ++i)
        Spares().Give(mSlabs.data[i].memory, mSlabs.data[i].mapped, mBlockBytes, SlabBlocks(i));
    mSlabs.Resize(0, 0);
    mFree.Resize(0, 0);
    mSlabCount = mFreeCount = 0;
    mFresh = nullptr;
    mFreshLeft = 0;
    mFreshZero = true;
    mOut = 0;
    mSlabBytes = 0;
}

void CPaintCellTilePool::Swap(CPaintCellTilePool& other)
{
    std::swap(mSlabs.data, other.mSlabs.data);
    std::swap(mSlabs.count, other.mSlabs.count);
    std::swap(mSlabCount, other.mSlabCount);
    std::swap(mFree.data, other.mFree.data);
    std::swap(mFree.count, other.mFree.count);
    std::swap(mFreeCount, other.mFreeCount);
    std::swap(mFresh, other.mFresh);
    std::swap(mFreshLeft, other.mFreshLeft);
    std::swap(mFreshZero, other.mFreshZero);
    std::swap(mOut, other.mOut);
    std::swap(mSlabBytes, other.mSlabBytes);
}

int64_t CPaintCellTilePool::FreeSpareSlabs()
{
    return Spares().FreeAll();
}

int64_t CPaintCellTilePool::GetSpareBytes()
{
    return Spares().GetBytes();
}
