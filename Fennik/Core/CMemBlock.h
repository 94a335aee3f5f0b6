#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fMemory.h"

// A counted buffer of plain elements obtained through the allocation hooks. The
// elements are raw memory: never constructed, cleared only on request. Resize is
// virtual so that a block over memory owned by someone else can refuse to move it.
template <typename T>
class CMemBlockT : public fCBaseObject
{
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>,
                  "a memory block holds plain elements that move byte for byte");

public:
    uint32_t count = 0;
    T* data = nullptr;

    // Allocates n elements, cleared when zero is non-zero. A block whose allocation
    // failed is empty: data null and count 0.
    explicit CMemBlockT(uint32_t n = 0, int32_t zero = 0)
    {
        if (n == 0)
            return;
        data = static_cast<T*>(fAllocate(size_t(n) * sizeof(T)));
        if (!data)
            return;
        count = n;
        if (zero)
            Zero();
    }

    CMemBlockT(const CMemBlockT&) = delete;
    CMemBlockT& operator=(const CMemBlockT&) = delete;

    virtual ~CMemBlockT()
    {
        if (data)
            fFree(data);
    }

    // Gives the block n elements, keeping the old ones that still fit; with zero
    // non-zero every byte is cleared, the kept ones included. A count of 0 frees
    // the data. 1 on success, 0 when memory runs out (the block is then unchanged).
    virtual int32_t Resize(uint32_t n, int32_t zero)
    {
        if (n == 0) {
            if (data)
                fFree(data);
            data = nullptr;
            count = 0;
            return 1;
        }
        void* block = fReallocate(data, size_t(n) * sizeof(T));
        if (!block)
            return 0;
        data = static_cast<T*>(block);
        count = n;
        if (zero)
            Zero();
        return 1;
    }

    void Zero()
    {
        if (data)
            std::memset(static_cast<void*>(data), 0, GetByteCount());
    }

    // Copies at most the block's size in bytes from source to the start of the block.
    void CopyFrom(const void* source, size_t bytes)
    {
        if (!data || !source)
            return;
        if (bytes > GetByteCount())
            bytes = GetByteCount();
        std::memmove(static_cast<void*>(data), source, bytes);
    }

    size_t GetByteCount() const { return data ? size_t(count) * sizeof(T) : 0; }
};

// The framework's plain byte block.
class CMemBlock : public CMemBlockT<unsigned char>
{
public:
    using CMemBlockT<unsigned char>::CMemBlockT;
    ~CMemBlock() override = default;
    int32_t Resize(uint32_t n, int32_t zero) override { return CMemBlockT<unsigned char>::Resize(n, zero); }
};
