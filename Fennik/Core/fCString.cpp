#include "Fennik/Core/fCString.h"

#include <cstring>

#include "Fennik/Core/fMemory.h"

int32_t fCString::TextLength(const char16_t* text)
{
    if (!text)
        return 0;
    const char16_t* p = text;
    while (*p)
        ++p;
    return int32_t(p - text);
}

fCString::fCString(const char16_t* text)
{
    Assign(text);
}

fCString::fCString(const fCString& other)
{
    Assign(other);
}

fCString::fCString(fCString&& other) noexcept : data(other.data), capacity(other.capacity), length(other.length)
{
    other.data = nullptr;
    other.capacity = other.length = 0;
}

fCString& fCString::operator=(fCString&& other) noexcept
{
    if (this != &other) {
        Empty();
        data = other.data;
        capacity = other.capacity;
        length = other.length;
        other.data = nullptr;
        other.capacity = other.length = 0;
    }
    return *this;
}

void fCString::Empty()
{
    if (data) {
        fFree(data);
        data = nullptr;
        capacity = length = 0;
    }
}

error fCString::Reserve(int32_t n)
{
    if (capacity >= n)
        return kNoErr;
    if (n < 1 || n > INT32_MAX - 16)
        return kErrOutOfMemory;
    int32_t newCapacity = CapacityFor(n);
    void* block = fReallocate(data, size_t(newCapacity) * sizeof(char16_t));
    if (!block)
        return kErrOutOfMemory;
    data = static_cast<char16_t*>(block);
    capacity = newCapacity;
    return kNoErr;
}

error fCString::SetBufferSize(int32_t n)
{
    if (n < 1)
        n = 1;
    error err = Reserve(n);
    if (err)
        return err;
    length = n - 1;
    return kNoErr;
}

error fCString::Assign(const char16_t* text)
{
    if (!text)
        text = u"";
    int32_t n = TextLength(text);
    // The text may be a suffix of our own buffer: remember where it sits before the
    // buffer can move.
    bool inside = data && text >= data && text < data + capacity;
    ptrdiff_t offset = inside ? text - data : 0;
    error err = Reserve(n + 1);
    if (err)
        return err;
    if (inside)
        text = data + offset;
    std::memmove(data, text, size_t(n) * sizeof(char16_t));
    data[n] = 0;
    length = n;
    return kNoErr;
}

error fCString::Assign(const fCString& other)
{
    if (&other == this) {
        // Assigning a string to itself gives a string without a buffer one.
        return data ? kNoErr : Assign(u"");
    }
    return Assign(other.data);
}
