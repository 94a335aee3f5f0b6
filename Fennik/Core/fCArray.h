#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fMemory.h"

// Element types whose copy can run out of memory report it through Assign (fCString does).
// clang-format off
template <typename T>
concept fCopyReportsFailure = requires(T& target, const T& value) {
    { target.Assign(value) } -> std::same_as<error>;
};
// clang-format on

// A growable array of relocatable values. Elements move by reallocating the
// storage byte for byte, so T must be relocatable: numbers, pointers, points,
// rectangles, plain records and fCString qualify (see docs/architecture/conventions.md).
// A pointer array does not own what it points to.
//
// The first allocation is exact; later growth adds the stored step, or with a
// negative step a quarter of the count (at least 8, at most 2048 elements).
// Storage never shrinks except by emptying. Every failure to allocate leaves the
// array exactly as it was and answers kErrOutOfMemory.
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

    // Makes the array hold newCount elements: new ones are constructed (plain types
    // are left uncleared), removed ones destroyed. A newGrowBy of 0 or more is
    // stored first, even when the call then fails. 0, kErrOutOfMemory (no memory) or kErrBadParam (negative
    // count).
    error SetSize(int32_t newCount, int32_t newGrowBy)
    {
        if (newGrowBy >= 0)
            growBy = newGrowBy;
        if (newCount == count)
            return kNoErr;
        if (newCount < 0)
            return kErrBadParam;
        if (newCount == 0) {
            RemoveAll();
            return kNoErr;
        }
        if (newCount > capacity && GrowStorage(newCount) != kNoErr)
            return kErrOutOfMemory;
        if (newCount > count)
            Construct(count, newCount);
        else
            Destroy(newCount, count);
        count = newCount;
        return kNoErr;
    }

    // Destroys every element and frees the storage; the growth step stays.
    void RemoveAll()
    {
        if (data) {
            Destroy(0, count);
            fFree(data);
        }
        data = nullptr;
        count = capacity = 0;
    }

    // Appends a copy of value. 0, or kErrOutOfMemory with the array unchanged.
    error Add(const T& value)
    {
        if (count == INT32_MAX)
            return kErrOutOfMemory;
        // Copy first: the argument may live inside this array, and the copy of an
        // element with its own heap data (a string) can fail too.
        T copy;
        if (!CopyInto(copy, value))
            return kErrOutOfMemory;
        if (count == capacity && GrowStorage(count + 1) != kNoErr)
            return kErrOutOfMemory;
        ::new (static_cast<void*>(data + count)) T(std::move(copy));
        ++count;
        return kNoErr;
    }

    // Inserts a copy of value at index, moving the elements from index on up by one
    // (one block move); an index at or past the end grows the array to index + 1
    // elements. 0, kErrOutOfMemory with the array unchanged, or kErrBadParam for a negative index.
    error InsertAt(int32_t index, const T& value)
    {
        if (index < 0)
            return kErrBadParam;
        if (count == INT32_MAX || index == INT32_MAX)
            return kErrOutOfMemory;
        T copy;
        if (!CopyInto(copy, value))
            return kErrOutOfMemory;
        int32_t newCount = index < count ? count + 1 : index + 1;
        if (newCount > capacity && GrowStorage(newCount) != kNoErr)
            return kErrOutOfMemory;
        if (index < count)
            std::memmove(static_cast<void*>(data + index + 1), static_cast<const void*>(data + index),
                         size_t(count - index) * sizeof(T));
        else
            Construct(count, index);
        ::new (static_cast<void*>(data + index)) T(std::move(copy));
        count = newCount;
        return kNoErr;
    }

    // Removes n elements from index on, moving the rest down; the capacity stays.
    // A run that does not lie within the array is ignored.
    void RemoveAt(int32_t index, int32_t n = 1)
    {
        if (index < 0 || n <= 0 || index > count - n)
            return;
        Destroy(index, index + n);
        std::memmove(static_cast<void*>(data + index), static_cast<const void*>(data + index + n),
                     size_t(count - index - n) * sizeof(T));
        count -= n;
    }

private:
    // Makes room for newCount elements (more than the capacity) by the growth rule,
    // constructing nothing: the first allocation is exact, later ones add the step.
    error GrowStorage(int32_t newCount)
    {
        if (!data) {
            T* block = static_cast<T*>(fAllocate(size_t(newCount) * sizeof(T)));
            if (!block)
                return kErrOutOfMemory;
            data = block;
            capacity = newCount;
            return kNoErr;
        }
        int64_t step = growBy;
        if (step < 0) {
            step = count >> 2;
            if (step < 8)
                step = 8;
            else if (step > 2048)
                step = 2048;
        }
        int64_t newCapacity = int64_t(count) + step;
        if (newCapacity < newCount)
            newCapacity = int64_t(newCount) + step;
        // Near the top of the count range the slack is what gives way.
        if (newCapacity > INT32_MAX)
            newCapacity = INT32_MAX;
        T* block = static_cast<T*>(fReallocate(data, size_t(newCapacity) * sizeof(T)));
        if (!block)
            return kErrOutOfMemory;
        data = block;
        capacity = int32_t(newCapacity);
        return kNoErr;
    }

    // Copies value into target, through Assign where the type reports a failed copy.
    static bool CopyInto(T& target, const T& value)
    {
        if constexpr (fCopyReportsFailure<T>) {
            return target.Assign(value) == kNoErr;
        } else {
            target = value;
            return true;
        }
    }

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
