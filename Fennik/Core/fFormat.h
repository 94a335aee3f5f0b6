#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class fCString;

// One argument of fCString::Format, captured with its type. The formatter reads
// arguments only from an array of these, so a format text that asks for more or
// other arguments than were passed can never read past them (see fCString::Format).
struct fFormatArg
{
    enum Kind : uint8_t
    {
        kSigned,   // integer of `bits` width, in `i`
        kUnsigned, // integer of `bits` width, in `u`
        kFloat,    // in `f`
        kUnit,     // one UTF-16 unit, in `u`
        kText,     // UTF-16 units `text`, `count` of them
        kText8,    // 8-bit C string `text8` (null reads as empty)
        kPointer   // in `pointer`
    };

    Kind kind = kSigned;
    uint8_t bits = 32;
    int32_t count = 0;
    union {
        int64_t i;
        uint64_t u;
        double f;
        const char16_t* text;
        const char* text8;
        const void* pointer;
    };

    fFormatArg() : i(0) {}

    static fFormatArg Signed(int64_t v, int width)
    {
        fFormatArg a;
        a.kind = kSigned;
        a.bits = uint8_t(width);
        a.i = v;
        return a;
    }
    static fFormatArg Unsigned(uint64_t v, int width)
    {
        fFormatArg a;
        a.kind = kUnsigned;
        a.bits = uint8_t(width);
        a.u = v;
        return a;
    }
    static fFormatArg Float(double v)
    {
        fFormatArg a;
        a.kind = kFloat;
        a.f = v;
        return a;
    }
    static fFormatArg Unit(char16_t v)
    {
        fFormatArg a;
        a.kind = kUnit;
        a.u = v;
        return a;
    }
    static fFormatArg Text(const char16_t* units, int32_t n)
    {
        fFormatArg a;
        a.kind = kText;
        a.text = units;
        a.count = units ? n : 0;
        return a;
    }
    static fFormatArg Text(const char16_t* units)
    {
        return Text(units, units ? int32_t(std::char_traits<char16_t>::length(units)) : 0);
    }
    static fFormatArg Text8(const char* bytes)
    {
        fFormatArg a;
        a.kind = kText8;
        a.text8 = bytes;
        return a;
    }
    static fFormatArg Pointer(const void* p)
    {
        fFormatArg a;
        a.kind = kPointer;
        a.pointer = p;
        return a;
    }
};

template <typename>
inline constexpr bool kFormatUnsupported = false;

// Captures one argument. Small integers are widened as C would promote them, so
// "%x" of a negative short shows 32 bits; a type the formatter does not know is a
// compile error rather than undefined output.
template <typename T>
fFormatArg fMakeFormatArg(const T& v)
{
    using D = std::remove_cv_t<std::decay_t<T>>;
    if constexpr (std::is_same_v<D, fCString>) {
        return fFormatArg::Text(v.GetText(), v.GetLength());
    } else if constexpr (std::is_same_v<D, std::u16string_view>) {
        return fFormatArg::Text(v.data(), int32_t(v.size()));
    } else if constexpr (std::is_same_v<D, bool>) {
        return fFormatArg::Signed(v ? 1 : 0, 32);
    } else if constexpr (std::is_same_v<D, char16_t>) {
        return fFormatArg::Unit(v);
    } else if constexpr (std::is_enum_v<D>) {
        return fMakeFormatArg(static_cast<std::underlying_type_t<D>>(v));
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        return fFormatArg::Signed(int64_t(v), sizeof(D) > 4 ? 64 : 32);
    } else if constexpr (std::is_integral_v<D>) {
        // Unsigned types narrower than int promote to int in C and print as such.
        if constexpr (sizeof(D) < 4)
            return fFormatArg::Signed(int64_t(v), 32);
        else
            return fFormatArg::Unsigned(uint64_t(v), sizeof(D) > 4 ? 64 : 32);
    } else if constexpr (std::is_floating_point_v<D>) {
        return fFormatArg::Float(double(v));
    } else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>) {
        return fFormatArg::Text(v);
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        return fFormatArg::Text8(v);
    } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
        return fFormatArg::Pointer(static_cast<const void*>(v));
    } else {
        static_assert(kFormatUnsupported<D>, "fCString::Format: unsupported argument type");
        return fFormatArg();
    }
}
