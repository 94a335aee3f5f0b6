#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fErrors.h"

// A sorted array, kept in order by a compare callback. The callback is called as
// compare(key, element, user): a negative result means the key lies after the
// element, a positive one before it, 0 that the two are equal. A dictionary of
// pointers does not own the objects: removing or destroying frees only the array.
template <typename T>
class fCDictionary : public fCArray<T>
{
public:
    using CompareCallback = int32_t (*)(T key, T element, void* user);

    fCDictionary() = default;

    void SetCompareCallback(CompareCallback callback, void* user)
    {
        mCompare = callback;
        mUser = user;
    }
    void SetAllowDuplicates(bool allow) { mAllowDuplicates = allow; }

    // Index of the first element equal to key, or -1 when there is none (or no callback).
    int32_t GetIndexOfElement(const T& key) const
    {
        if (!mCompare)
            return -1;
        int32_t index = FirstNotBefore(key);
        if (index < this->count && mCompare(key, this->data[index], mUser) == 0)
            return index;
        return -1;
    }

    // Inserts key at its sorted place; equal keys, where allowed, go after the ones
    // already present. 0, kErrOutOfMemory (no memory), kErrDictDuplicateKey (equal key present and duplicates
    // not allowed) or kErrDictBadCompare (no compare callback set).
    error AddKey(const T& key)
    {
        if (!mCompare)
            return kErrDictBadCompare;
        int32_t index = FirstNotBefore(key);
        if (index < this->count && mCompare(key, this->data[index], mUser) == 0) {
            if (!mAllowDuplicates)
                return kErrDictDuplicateKey;
            while (index < this->count && mCompare(key, this->data[index], mUser) == 0)
                ++index;
        }
        return this->InsertAt(index, key) == kNoErr ? kNoErr : kErrOutOfMemory;
    }

    // Removes the first element equal to key, without deleting what it points to.
    // 0, kErrDictKeyMissing (no such key) or kErrDictBadCompare (no compare callback set).
    error RemoveElement(const T& key)
    {
        if (!mCompare)
            return kErrDictBadCompare;
        int32_t index = GetIndexOfElement(key);
        if (index < 0)
            return kErrDictKeyMissing;
        this->RemoveAt(index, 1);
        return kNoErr;
    }

private:
    // Binary search: the first index whose element the key does not lie after.
    int32_t FirstNotBefore(const T& key) const
    {
        int32_t low = 0;
        int32_t high = this->count;
        while (low < high) {
            int32_t mid = low + (high - low) / 2;
            if (mCompare(key, this->data[mid], mUser) < 0)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }

    CompareCallback mCompare = nullptr;
    void* mUser = nullptr;
    bool mAllowDuplicates = false;
};
