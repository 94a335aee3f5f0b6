#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Alert.h"
#include "tests/support/TestStreams.h"

// A four-character code from a run-time text.
inline uint32_t Code(const char* c)
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// Widget data blocks and resource files built byte by byte, for reading back.
class DataBlock
{
public:
    DataBlock& Tag(const char* code) { return Long(int32_t(Code(code))); }
    DataBlock& Long(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    DataBlock& Float(float f)
    {
        int32_t v;
        std::memcpy(&v, &f, 4);
        return Long(v);
    }
    // A layout-data string: the text, one extra final unit and a 0 unit.
    DataBlock& String(const std::u16string& text)
    {
        for (char16_t u : text + u"\r")
            bytes.insert(bytes.end(), {uint8_t(u), uint8_t(u >> 8)});
        bytes.insert(bytes.end(), {0, 0});
        return *this;
    }
    DataBlock& Raw(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    DataBlock& Text(const std::string& text) { return String(std::u16string(text.begin(), text.end())); }
    DataBlock& LongItem(const char* code, int32_t value) { return Tag(code).Long(value); }
    DataBlock& FloatItem(const char* code, float value) { return Tag(code).Float(value); }
    DataBlock& TextItem(const char* code, const std::string& text) { return Tag(code).Text(text); }
    // The block with its size word in front: the real one unless one is given.
    Bytes Framed(int64_t count = -1) const
    {
        Bytes out;
        uint32_t n = count < 0 ? uint32_t(bytes.size()) : uint32_t(count);
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(n >> (8 * i)));
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }
    Bytes bytes;
};

// A resource file of chunks: type, length, id, name (UTF-16, LF CR), payload.
class ResourceFile
{
public:
    ResourceFile& Chunk(const char* type, int32_t id, const std::u16string& name, const Bytes& payload)
    {
        DataBlock body;
        body.Long(id);
        for (char16_t u : name + u"\n\r")
            body.bytes.insert(body.bytes.end(), {uint8_t(u), uint8_t(u >> 8)});
        body.Raw(payload);
        DataBlock head;
        head.Tag(type).Long(int32_t(body.bytes.size()));
        bytes.insert(bytes.end(), head.bytes.begin(), head.bytes.end());
        bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());
        return *this;
    }
    // Loads the file into a stream that reads text by lines, as a file does.
    void LoadInto(FileLikeStream& stream) const { Load(stream, bytes); }
    Bytes bytes;
};

// Collects the details of every reported error while it lives.
class AlertLog
{
public:
    AlertLog()
    {
        platform::SetAlertHook(
            [](std::u16string_view, std::u16string_view text, void* user) {
                std::string narrow;
                for (char16_t u : text)
                    narrow += u < 0x80 ? char(u) : '?';
                static_cast<AlertLog*>(user)->texts.push_back(narrow);
            },
            this);
    }
    ~AlertLog() { platform::SetAlertHook(nullptr, nullptr); }
    bool Has(const std::string& detail) const
    {
        for (const std::string& t : texts)
            if (t.find(detail) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> texts;
};
