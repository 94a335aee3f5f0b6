#pragma once

#include <cstdint>

// A temporary assignment of a variable that is undone when the holder ends or
// when it is restored early: Set stores a value and remembers what to write back.
template <typename T>
class CScopedValueT
{
public:
    CScopedValueT() = default;
    CScopedValueT(T* word, T value) { Set(word, value); }
    CScopedValueT(const CScopedValueT&) = delete;
    CScopedValueT& operator=(const CScopedValueT&) = delete;
    ~CScopedValueT() { Restore(); }

    // Stores value into *word; the old value goes back at the end. A holder that
    // already watches a word restores that one first.
    void Set(T* word, T value)
    {
        Restore();
        if (word)
            Set(word, value, *word);
    }

    // Stores value into *word; restoreValue goes back at the end.
    void Set(T* word, T value, T restoreValue)
    {
        Restore();
        if (!word)
            return;
        mWord = word;
        mRestoreValue = restoreValue;
        *word = value;
    }

    // Writes the remembered value back now; the end of the holder then does nothing.
    void Restore()
    {
        if (mWord) {
            *mWord = mRestoreValue;
            mWord = nullptr;
        }
    }

private:
    T* mWord = nullptr;
    T mRestoreValue{};
};

// The usual form, over a 32-bit word.
using CScopedValue = CScopedValueT<int32_t>;
