#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Fennik/Core/CMemBlock.h"

// The storage of one map's tiles: slabs of tile blocks made as tiles are asked for
// (1, 2, 4, 8 and 16 blocks, so a map of a few tiles stays small, then slabs of
// whole huge pages), blocks taken back when a tile is deleted and handed out again
// before any new slab is made. A block of a new slab is zero as the slab came; a block handed out again
// is cleared only when the caller wants it zeroed, so a tile written whole at once
// costs no clearing. Take and Give may be called from several threads at once.
//
// A pool's slabs outlive it: released slabs wait in a store the pools share (up to
// kSpareLimit bytes) and the next pool to want a slab of that size takes one there,
// its pages already mapped, rather than faulting in fresh ones. Such a slab holds
// what it held: its blocks are cleared when handed out zeroed, as reused ones are.
//
// A slab after the first five holds the blocks that fit in kLargeSlabBytes (at
// least kMaxSlabBlocks), mapped on its own and backed by huge pages where the
// system has them: a large map's first touches then fault and clear its memory
// 2 MiB at a time rather than 4 KiB. Its blocks are handed out in order, so it
// holds memory only up to the huge page of the last block handed out. While the
// allocation hooks are not the program's own (tests that fail allocations), every
// slab comes from them.
class CPaintCellTilePool
{
public:
    static constexpr int32_t kMaxSlabBlocks = 16;
    // Slabs of 1, 2, 4, 8 and kMaxSlabBlocks blocks come first, from the allocator.
    static constexpr uint32_t kSmallSlabs = 5;
    static constexpr int64_t kSpareLimit = int64_t(256) << 20;
    // Five huge pages: 64 blocks of 128 x 128 cells, with nothing left over.
    static constexpr size_t kLargeSlabBytes = size_t(10) << 20;

    explicit CPaintCellTilePool(size_t blockBytes) : mBlockBytes(blockBytes) {}
    ~CPaintCellTilePool();
    CPaintCellTilePool(const CPaintCellTilePool&) = delete;
    CPaintCellTilePool& operator=(const CPaintCellTilePool&) = delete;

    // A block of storage, all zero when zeroed is set, its bytes undefined otherwise.
    // Null when memory runs out.
    void* Take(bool zeroed);
    // Gives back a block that Take handed out.
    void Give(void* block);
    // Frees every slab. Only while no block is handed out.
    void Release();
    // Exchanges the slabs and blocks of two pools of the same block size.
    void Swap(CPaintCellTilePool& other);
    // Frees the slabs that wait in the shared store; the bytes they held.
    static int64_t FreeSpareSlabs();
    static int64_t GetSpareBytes();

    // The bytes of every slab, and the blocks handed out now.
    int64_t GetSlabBytes() const { return mSlabBytes; }
    int32_t GetBlocksOut() const { return mOut; }

private:
    // One slab: its memory, and whether it is a mapping of its own rather than a
    // block from the allocator.
    struct sSlab
    {
        void* memory;
        bool mapped;
    };

    bool AddSlab();
    // The blocks of the pool's slab of this index: 1, 2, 4, 8, kMaxSlabBlocks, then
    // large slabs.
    int32_t SlabBlocks(uint32_t index) const;

    size_t mBlockBytes;
    std::mutex mLock;
    CMemBlockT<sSlab> mSlabs;
    uint32_t mSlabCount = 0;
    CMemBlockT<void*> mFree;
    uint32_t mFreeCount = 0;
    // Blocks of the newest slab not yet handed out, from mFresh on.
    uint8_t* mFresh = nullptr;
    int32_t mFreshLeft = 0;
    // Whether the fresh blocks are zero (a new slab) or hold old bytes (a spare one).
    bool mFreshZero = true;
    int32_t mOut = 0;
    int64_t mSlabBytes = 0;
};
