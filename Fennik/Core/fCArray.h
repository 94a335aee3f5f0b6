#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fMemory.h"

// A growable array of relocatable values. Elements move by reallocating the
// storage byte for byte, so T must be relocatable: numbers, pointers, points,
// rectangles, plain records and fCString qualify (see docs/ARCHITECTURE.md).
// A pointer array does not own what it points to.
template <typename T>
class fCArray : public fCBaseObject
{
public:
    T* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t growBy = -1;

    fCArray() = default;
    fCArray(const fCArray&) = delete;
    fCArray& operator=(const fCArray&) = delete;
    ~fCArray() { RemoveAll(); }

    T& operator[](int32_t i) { return data[i]; }
    const T& operator[](int32_t i) const { return data[i]; }
    int32_t GetCount() const { return count; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

    error SetSize(int32_t newCount, int32_t newGrowBy)
    {
        if (newGrowBy >= 0)
            growBy = newGrowBy;
        if (newCount == count)
            return kNoErr;
        if (newCount <= 0) {
            RemoveAll();
            return kNoErr;
        }
        if (!data) {
            T* block = static_cast<T*>(fAllocate(size_t(newCount) * sizeof(T)));
            if (!block)
                return kErrOutOfMemory;
            data = block;
            Construct(0, newCount);
            count = capacity = newCount;
            return kNoErr;
        }
        if (newCount > capacity) {
            int32_t step = growBy;
            if (step == -1) {
                step = count >> 2;
                if (step < 8)
                    step = 8;
                else if (step > 2048)
                    step = 2048;
            }
            int64_t newCapacity = int64_t(count) + step;
            if (newCapacity < newCount)
                newCapacity = int64_t(newCount) + step;
            if (newCapacity > INT32_MAX)
                return kErrOutOfMemory;
            T* block = static_cast<T*>(fReallocate(data, size_t(newCapacity) * sizeof(T)));
            if (!block)
                return kErrOutOfMemory;
            data = block;
            capacity = int32_t(newCapacity);
            Construct(count, newCount);
            count = newCount;
            return kNoErr;
        }
        if (newCount > count)
            Construct(count, newCount);
        else
            Destroy(newCount, count);
        count = newCount;
        return kNoErr;
    }

    void RemoveAll()
    {
        if (data) {
            Destroy(0, count);
            fFree(data);
        }
        data = nullptr;
        count = capacity = 0;
    }

    error Add(const T& value)
    {
        // The argument may live inside this array: copy it before the storage moves.
        T copy(value);
        error err = SetSize(count + 1, -1);
        if (err)
            return kErrOutOfMemory;
        data[count - 1] = copy;
        return kNoErr;
    }

    error InsertAt(int32_t index, const T& value)
    {
        T copy(value);
        if (index < count) {
            int32_t oldCount = count;
            error err = SetSize(count + 1, -1);
            if (err)
                return kErrOutOfMemory;
            // The new last element was constructed; drop it and slide the run up over it.
            Destroy(oldCount, oldCount + 1);
            std::memmove(static_cast<void*>(data + index + 1), static_cast<const void*>(data + index),
                         size_t(oldCount - index) * sizeof(T));
            ::new (static_cast<void*>(data + index)) T();
        } else {
            error err = SetSize(index + 1, -1);
            if (err)
                return kErrOutOfMemory;
        }
        data[index] = copy;
        return kNoErr;
    }

    // The caller keeps index and n within the array.
    void RemoveAt(int32_t index, int32_t n = 1)
    {
        if (n <= 0)
            return;
        Destroy(index, index + n);
        std::memmove(static_cast<void*>(data + index), static_cast<const void*>(data + index + n),
                     size_t(count - index - n) * sizeof(T));
        count -= n;
    }

private:
    void Construct(int32_t from, int32_t to)
    {
        if constexpr (!std::is_trivially_default_constructible_v<T>) {
            for (int32_t i = from; i < to; ++i)
                ::new (static_cast<void*>(data + i)) T();
        }
    }

    void Destroy(int32_t from, int32_t to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int32_t i = from; i < to; ++i)
                data[i].~T();
        }
    }
};
