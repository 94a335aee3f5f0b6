#include "painting/cells/CPaintCellTilePool.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Fennik/Core/fMemory.h"

CPaintCellTilePool::~CPaintCellTilePool()
{
    Release();
}

bool CPaintCellTilePool::AddSlab()
{
    if (mSlabCount == mSlabs.count && !mSlabs.Resize(std::max(mSlabs.count * 2, 8u), 0))
        return false;
    // Every block of a pool may be free at once: the free list has room for them all.
    const uint32_t blocks = uint32_t(mNextSlabBlocks);
    const int64_t total = mSlabBytes / int64_t(mBlockBytes) + blocks;
    if (uint64_t(total) > mFree.count &&
        !mFree.Resize(uint32_t(std::max<int64_t>(total, 2 * mFree.count)), 0))
        return false;
    // Fresh pages from the allocator are zero without being touched.
    void* slab = fAllocateZeroed(mBlockBytes * blocks);
    if (!slab)
        return false;
    mSlabs.data[mSlabCount++] = slab;
    mSlabBytes += int64_t(mBlockBytes * blocks);
    mFresh = static_cast<uint8_t*>(slab);
    mFreshLeft = int32_t(blocks);
    mNextSlabBlocks = std::min(mNextSlabBlocks * 2, kMaxSlabBlocks);
    return true;
}

void* CPaintCellTilePool::Take(bool zeroed)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (mFreeCount > 0) {
        void* block = mFree.data[--mFreeCount];
        ++mOut;
        if (zeroed)
            std::memset(block, 0, mBlockBytes);
        return block;
    }
    if (mFreshLeft == 0 && !AddSlab())
        return nullptr;
    void* block = mFresh;
    mFresh += mBlockBytes;
    --mFreshLeft;
    ++mOut;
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
        fFree(mSlabs.data[i]);
    mSlabs.Resize(0, 0);
    mFree.Resize(0, 0);
    mSlabCount = mFreeCount = 0;
    mFresh = nullptr;
    mFreshLeft = 0;
    mNextSlabBlocks = 1;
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
    std::swap(mNextSlabBlocks, other.mNextSlabBlocks);
    std::swap(mOut, other.mOut);
    std::swap(mSlabBytes, other.mSlabBytes);
}
