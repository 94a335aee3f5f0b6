#include "buildtools/frfpack/PayloadEncoders.h"

#include <fstream>
#include <iterator>

#include "buildtools/frfpack/ResourceWriter.h"

namespace {

bool EncodeHex(const sEncodeContext&, const std::vector<sSourceWord>& words, std::vector<uint8_t>& payload,
               std::string& message)
{
    for (const sSourceWord& word : words) {
        const std::u16string& t = word.text;
        if (word.quoted || t.size() % 2 != 0) {
            message = "hex takes bytes as pairs of hexadecimal digits";
            return false;
        }
        for (size_t i = 0; i < t.size(); i += 2) {
            auto digit = [](char16_t c) {
                if (c >= u'0' && c <= u'9')
                    return c - u'0';
                if (c >= u'a' && c <= u'f')
                    return c - u'a' + 10;
                if (c >= u'A' && c <= u'F')
                    return c - u'A' + 10;
                return -1;
            };
            int high = digit(t[i]), low = digit(t[i + 1]);
            if (high < 0 || low < 0) {
                message = "hex takes bytes as pairs of hexadecimal digits";
                return false;
            }
            payload.push_back(uint8_t(high * 16 + low));
        }
    }
    return true;
}

bool EncodeFile(const sEncodeContext& context, const std::vector<sSourceWord>& words,
                std::vector<uint8_t>& payload, std::string& message)
{
    if (words.size() != 1 || words[0].text.empty()) {
        message = "file takes one file name";
        return false;
    }
    std::string name = ToUTF8(words[0].text);
    std::string path =
        name.front() == '/' || context.baseFolder.empty() ? name : context.baseFolder + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = "cannot read the file " + path;
        return false;
    }
    payload.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        message = "cannot read the file " + path;
        return false;
    }
    if (context.dependencies)
        context.dependencies->push_back(path);
    return true;
}

bool EncodeText(const sEncodeContext&, const std::vector<sSourceWord>& words, std::vector<uint8_t>& payload,
                std::string& message)
{
    if (words.size() != 1) {
        message = "text takes one text (in quotes when it holds spaces)";
        return false;
    }
    if (!IsStorableLine(words[0].text)) {
        message = "a text may not hold a line end, a 0 unit or a byte-order mark";
        return false;
    }
    for (char16_t unit : words[0].text) {
        payload.push_back(uint8_t(unit));
        payload.push_back(uint8_t(unit >> 8));
    }
    payload.push_back(0);
    payload.push_back(0);
    return true;
}

struct sNamedEncoder
{
    std::string_view name;
    PayloadEncoder encoder;
};

constexpr sNamedEncoder kEncoders[] = {
    {"hex", EncodeHex},
    {"file", EncodeFile},
    {"text", EncodeText},
};

} // namespace

PayloadEncoder FindPayloadEncoder(std::string_view name)
{
    for (const sNamedEncoder& e : kEncoders) {
        if (e.name == name)
            return e.encoder;
    }
    return nullptr;
}
