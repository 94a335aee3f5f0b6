/*
 * Turns the words behind an encoder's name in a manifest line into the bytes of one chunk's
 * payload. A lookup by name gives a plain function pointer, and the encoders share one signature,
 * so the caller need not know which one it runs. Those that start from a file load it through
 * EncodeFile, which also records the path for the build; most then check its first bytes or
 * compile it. Numbers and UTF-16 units go out low byte first. An encoder that fails may leave the
 * payload half filled, so the bytes count only after true.
 */
#include "buildtools/frfpack/PayloadEncoders.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <initializer_list>
#include <iterator>

#include "buildtools/frfpack/LayoutCompiler.h"
#include "buildtools/frfpack/ResourceWriter.h"

namespace {

// Each word is decoded by itself, so a byte may not be split between words: "000a" gives two
// bytes, while "0 00a" fails on its first word. No words at all give an empty payload and true.
bool EncodeHex(const sEncodeContext&, const std::vector<sSourceWord>& words, std::vector<uint8_t>& payload,
               std::string& message)
{
    for (const sSourceWord& word : words) {
        const std::u16string& t = word.text;
        if (word.quoted || t.size() % 2 != 0) {
            message = "hex takes bytes as pairs of hexadecimal digits";
            return false;
        }
        // The size is even here, so t[i + 1] exists. For "a5" the digits are 10 and 5, and 10 * 16
        // + 5 stores 165.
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

// Replaces the payload instead of appending to it, so the encoders that put a length in front read
// into a vector of their own first.
bool EncodeFile(const sEncodeContext& context, const std::vector<sSourceWord>& words,
                std::vector<uint8_t>& payload, std::string& message)
{
    if (words.size() != 1 || words[0].text.empty()) {
        message = "file takes one file name";
        return false;
    }
    std::string name = ToUTF8(words[0].text);
    // A name that starts with '/', or that comes without a base folder, is used as it stands;
    // otherwise folder "ui" and name "a.bin" open "ui/a.bin". The test above keeps front() off an
    // empty string.
    std::string path =
        name.front() == '/' || context.baseFolder.empty() ? name : context.baseFolder + "/" + name;
    // Binary mode keeps line ends untranslated, so the lengths and signatures taken by the callers
    // fit the real file.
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
    // The path is recorded as it was opened, and before a caller looks at the contents: a file
    // refused later for its signature is still in the list.
    if (context.dependencies)
        context.dependencies->push_back(path);
    return true;
}

// Ends the text with a 0 unit, not with the LF CR of a name: "Hi" becomes 48 00 69 00 00 00. An
// empty text is accepted and gives just the two zero bytes.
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

// Shifting makes the result independent of the machine's byte order: 0x01020304 goes out as 04 03
// 02 01. Signed values come in cast to uint32_t, so -1 becomes FF FF FF FF.
void AppendLong(std::vector<uint8_t>& payload, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        payload.push_back(uint8_t(value >> (8 * i)));
}

// The image formats the program's loader reads, by their first bytes, so that a
// resource never holds a file it cannot show.
bool IsImageFile(const std::vector<uint8_t>& bytes)
{
    // The size test comes first, so a file shorter than the signature is a mismatch and not a read
    // past its end.
    auto startsWith = [&](std::initializer_list<uint8_t> signature, size_t at = 0) {
        if (bytes.size() < at + signature.size())
            return false;
        size_t i = at;
        for (uint8_t b : signature)
            if (bytes[i++] != b)
                return false;
        return true;
    };
    // RIFF is a container that WAV files use too, so the mark at byte 8 has to match as well;
    // bytes 4 to 7 hold a size and are not compared.
    return startsWith({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) || startsWith({0xFF, 0xD8, 0xFF}) ||
           startsWith({'8', 'B', 'P', 'S'}) || startsWith({'G', 'I', 'F', '8'}) || startsWith({'B', 'M'}) ||
           startsWith({'I', 'I', 42, 0}) || startsWith({'M', 'M', 0, 42}) ||
           startsWith({0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}) ||
           startsWith({0xFF, 0x4F, 0xFF, 0x51}) ||
           (startsWith({'R', 'I', 'F', 'F'}) && startsWith({'W', 'E', 'B', 'P'}, 8));
}

// An image resource: the 32-bit length of the file, then the whole file.
bool EncodeImage(const sEncodeContext& context, const std::vector<sSourceWord>& words,
                 std::vector<uint8_t>& payload, std::string& message)
{
    std::vector<uint8_t> file;
    if (!EncodeFile(context, words, file, message)) {
        // EncodeFile's usage message names "file", so its condition is tested again to name this
        // encoder instead. A file that cannot be read keeps the message with its path.
        if (words.size() != 1 || words[0].text.empty())
            message = "image takes one image file name";
        return false;
    }
    if (!IsImageFile(file)) {
        message = "not an image file the program reads (PNG, JPEG, ...): " + ToUTF8(words[0].text);
        return false;
    }
    // Leaves 4 bytes for the length word, so the payload stays within INT32_MAX.
    // WriteResourceChunk adds the id and the name to that and may still refuse a file that just
    // passes here.
    if (file.size() > size_t(INT32_MAX) - 4) {
        message = "the image file is too large for a resource: " + ToUTF8(words[0].text);
        return false;
    }
    AppendLong(payload, uint32_t(file.size()));
    payload.insert(payload.end(), file.begin(), file.end());
    return true;
}

// A sound: a 32-bit length, then a whole WAV file (checked for its RIFF and WAVE
// marks; the program's reader judges the rest).
bool EncodeSound(const sEncodeContext& context, const std::vector<sSourceWord>& words,
                 std::vector<uint8_t>& payload, std::string& message)
{
    std::vector<uint8_t> file;
    if (!EncodeFile(context, words, file, message)) {
        if (words.size() != 1 || words[0].text.empty())
            message = "sound takes one WAV file name";
        return false;
    }
    // The second mark ends at byte 12, so the size test must stay in front of both comparisons.
    if (file.size() < 12 || !std::equal(file.begin(), file.begin() + 4, "RIFF") ||
        !std::equal(file.begin() + 8, file.begin() + 12, "WAVE")) {
        message = "not a WAV file: " + ToUTF8(words[0].text);
        return false;
    }
    if (file.size() > size_t(INT32_MAX) - 4) {
        message = "the sound file is too large for a resource: " + ToUTF8(words[0].text);
        return false;
    }
    AppendLong(payload, uint32_t(file.size()));
    payload.insert(payload.end(), file.begin(), file.end());
    return true;
}

// The font formats the library opens, by their first bytes: OpenType and TrueType
// (and their collections), Type 1 as text or in PFB segments.
bool IsFontFile(const std::vector<uint8_t>& bytes)
{
    // Compares as uint8_t because plain char may be signed: '\x80' would then be negative and
    // never equal the byte 0x80.
    auto startsWith = [&](std::string_view signature) {
        return bytes.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), bytes.begin(),
                          [](char a, uint8_t b) { return uint8_t(a) == b; });
    };
    // A signature that starts with a 0 needs its explicit length. Taken as a C string it would be
    // empty, and an empty signature matches every file.
    return startsWith(std::string_view("\0\1\0\0", 4)) || startsWith("OTTO") || startsWith("true") ||
           startsWith("ttcf") || startsWith("%!PS-AdobeFont") || startsWith("%!FontType1") ||
           startsWith(std::string_view("\x80\x01", 2));
}

// A font resource: the 32-bit size of the font file, then the whole file.
bool EncodeFont(const sEncodeContext& context, const std::vector<sSourceWord>& words,
                std::vector<uint8_t>& payload, std::string& message)
{
    std::vector<uint8_t> file;
    if (!EncodeFile(context, words, file, message)) {
        if (words.size() != 1 || words[0].text.empty())
            message = "font takes one font file name";
        return false;
    }
    if (!IsFontFile(file)) {
        message = "not a font file (OpenType, TrueType or Type 1): " + ToUTF8(words[0].text);
        return false;
    }
    if (file.size() > size_t(INT32_MAX) - 4) {
        message = "the font file is too large for a resource: " + ToUTF8(words[0].text);
        return false;
    }
    AppendLong(payload, uint32_t(file.size()));
    payload.insert(payload.end(), file.begin(), file.end());
    return true;
}

// An image list: whether the list owns its images ("owned", or "shared" for images
// kept in the application's image pool), then the names of its image resources.
bool EncodeImageList(const sEncodeContext&, const std::vector<sSourceWord>& words,
                     std::vector<uint8_t>& payload, std::string& message)
{
    // The mode has to be a bare word: "owned" in quotes is refused.
    if (words.empty() || words[0].quoted || (words[0].text != u"owned" && words[0].text != u"shared")) {
        message = "imagelist takes owned or shared, then the names of its images";
        return false;
    }
    AppendLong(payload, words[0].text == u"owned" ? 1 : 0);
    // The count leaves out the mode word. For owned and one name A the payload is 01 00 00 00, 01
    // 00 00 00, 41 00 0A 00 0D 00; a list without names is valid and has the count 0.
    AppendLong(payload, uint32_t(words.size() - 1));
    for (size_t i = 1; i < words.size(); ++i) {
        const std::u16string& name = words[i].text;
        if (name.empty() || !IsStorableLine(name)) {
            message = "an image name may not be empty or hold a line end, a 0 unit or a byte-order mark";
            return false;
        }
        for (char16_t unit : name) {
            payload.push_back(uint8_t(unit));
            payload.push_back(uint8_t(unit >> 8));
        }
        payload.insert(payload.end(), {0x0A, 0, 0x0D, 0});
    }
    return true;
}

// The same line form as WriteLine in the resource writer, but into a byte vector. The text must
// have passed IsStorableLine, or a line end inside it would cut the entry short.
void AppendLine(std::vector<uint8_t>& payload, const std::u16string& text)
{
    for (char16_t unit : text) {
        payload.push_back(uint8_t(unit));
        payload.push_back(uint8_t(unit >> 8));
    }
    payload.insert(payload.end(), {0x0A, 0, 0x0D, 0});
}

// A text list in the entry layout of the file's version, which its reader takes
// from the same file.
bool EncodeTextList(const sEncodeContext& context, const std::vector<sSourceWord>& words,
                    std::vector<uint8_t>& payload, std::string& message)
{
    const int32_t version = context.fileVersion;
    if (version < 1 || version > 3) {
        message = "textlist needs a file of version 1, 2 or 3";
        return false;
    }
    int64_t exclusivity = 0;
    // The range spans signed and unsigned 32-bit numbers, so -1 and 0xFFFFFFFF both pass and store
    // the same four bytes.
    if (words.empty() || !ParseNumberWord(words[0], INT32_MIN, UINT32_MAX, exclusivity)) {
        message = "textlist takes the exclusivity word, then its entries";
        return false;
    }
    // Four words behind the exclusivity word are 4 entries in version 1 and 2 entries in versions
    // 2 and 3. The remainder test below makes words[i + 1] valid in the loop; it cannot fail for
    // version 1, so its message has to tell only versions 2 and 3 apart.
    const size_t perEntry = version == 1 ? 1 : 2;
    const size_t n = words.size() - 1;
    if (n % perEntry != 0) {
        message = version == 2 ? "a version-2 entry is a text and its id"
                               : "a version-3 entry is a string id and a field number";
        return false;
    }
    AppendLong(payload, uint32_t(exclusivity));
    AppendLong(payload, uint32_t(n / perEntry));
    for (size_t i = 1; i < words.size(); i += perEntry) {
        // Version 3 stores no text: an entry is two 32-bit numbers, 8 bytes, and its field may be
        // negative but its id may not.
        if (version == 3) {
            int64_t id = 0, field = 0;
            if (!ParseNumberWord(words[i], 0, UINT32_MAX, id) ||
                !ParseNumberWord(words[i + 1], INT32_MIN, INT32_MAX, field)) {
                message = "a version-3 entry is a string id and a field number";
                return false;
            }
            AppendLong(payload, uint32_t(id));
            AppendLong(payload, uint32_t(field));
            continue;
        }
        if (!IsStorableLine(words[i].text)) {
            message = "an entry's text may not hold a line end, a 0 unit or a byte-order mark";
            return false;
        }
        AppendLine(payload, words[i].text);
        if (version == 2) {
            int64_t id = 0;
            if (!ParseNumberWord(words[i + 1], INT32_MIN, UINT32_MAX, id)) {
                message = "a version-2 entry's id is a 32-bit number";
                return false;
            }
            AppendLong(payload, uint32_t(id));
        }
    }
    return true;
}

bool EncodeLayout(const sEncodeContext& context, const std::vector<sSourceWord>& words,
                  std::vector<uint8_t>& payload, std::string& message)
{
    std::vector<uint8_t> source;
    if (!EncodeFile(context, words, source, message)) {
        if (words.size() != 1)
            message = "layout takes one file name";
        return false;
    }
    std::string problem;
    // The tags allowed depend on the chunk's type, so one layout file can pass for one type and
    // fail for another. The view borrows the bytes of source, which outlives the call.
    if (!CompileLayout(std::string_view(reinterpret_cast<const char*>(source.data()), source.size()),
                       context.chunkType, payload, problem)) {
        message = ToUTF8(words[0].text) + ": " + problem;
        return false;
    }
    return true;
}

struct sNamedEncoder
{
    std::string_view name;
    PayloadEncoder encoder;
};

// A new encoder needs the PayloadEncoder signature and a row here. The names differ, so the order
// of the rows does not matter.
constexpr sNamedEncoder kEncoders[] = {
    {"hex", EncodeHex},           {"file", EncodeFile},           {"text", EncodeText},
    {"image", EncodeImage},       {"imagelist", EncodeImageList}, {"layout", EncodeLayout},
    {"textlist", EncodeTextList}, {"font", EncodeFont},           {"sound", EncodeSound},
};

} // namespace

// The match is exact, so "Hex" finds nothing. PackResourceFile tests for the null before it calls
// the encoder.
PayloadEncoder FindPayloadEncoder(std::string_view name)
{
    for (const sNamedEncoder& e : kEncoders) {
        if (e.name == name)
            return e.encoder;
    }
    return nullptr;
}
