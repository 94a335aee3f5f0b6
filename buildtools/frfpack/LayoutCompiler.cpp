/*
 * Compiles the text of a widget layout into a binary block. CompileLayout looks up the widget
 * type, has the source split into lines of words, matches each line's first word against the tags
 * that type accepts, and lets EncodeValue check and append the rest. The tables decide which tags
 * a type takes and the eValue kind decides how a value is parsed and stored. Chunks collect in a
 * separate buffer, so the caller's block changes only after the whole layout has compiled; the
 * first error stops the work and leaves its text in message.
 */
#include "buildtools/frfpack/LayoutCompiler.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Fennik/Core/fTypes.h"
#include "buildtools/frfpack/SourceText.h"

namespace {

// Selects the parser and the stored form in EncodeValue. Neither the kind nor a length is written
// to the block, so a reader has to know from the tag's code how many bytes follow; changing a
// tag's kind here changes the format.
enum class eValue
{
    kFloat,
    kLong,   // a signed 32-bit number; flags are 1 for true
    kColour, // 32 bits, written as 0xAARRGGBB
    kString,
    kUserData,
    kHierarchy,
    kLongPair, // two 32-bit numbers, the first signed or a string id
    kShadow,   // a shadow or glow effect entry
    kGradient, // a gradient-fill effect entry
};

// A name must have exactly four characters, since CodeOf reads four and the source word has to
// match them all.
struct sTag
{
    const char* name;
    eValue kind;
};

// Every widget's tags.
constexpr sTag kBaseTags[] = {
    {"xpos", eValue::kFloat},     {"ypos", eValue::kFloat}, {"xsiz", eValue::kFloat},
    {"ysiz", eValue::kFloat},     {"xpsr", eValue::kLong},  {"ypsr", eValue::kLong},
    {"xpsd", eValue::kLong},      {"ypsd", eValue::kLong},  {"xgrd", eValue::kLong},
    {"ygrd", eValue::kLong},      {"xcnt", eValue::kLong},  {"ycnt", eValue::kLong},
    {"xszr", eValue::kLong},      {"yszr", eValue::kLong},  {"vsbl", eValue::kLong},
    {"actv", eValue::kLong},      {"focs", eValue::kLong},  {"sipr", eValue::kLong},
    {"opac", eValue::kLong},      {"opct", eValue::kLong},  {"prop", eValue::kLong},
    {"oblt", eValue::kLong},      {"kydn", eValue::kLong},  {"kyup", eValue::kLong},
    {"timr", eValue::kLong},      {"hrtb", eValue::kLong},  {"msmv", eValue::kLong},
    {"lbdn", eValue::kLong},      {"lbup", eValue::kLong},  {"mbdn", eValue::kLong},
    {"mbup", eValue::kLong},      {"rbdn", eValue::kLong},  {"rbup", eValue::kLong},
    {"mswh", eValue::kLong},      {"autt", eValue::kLong},  {"tfpt", eValue::kLong},
    {"ttrg", eValue::kLong},      {"ttrt", eValue::kLong},  {"usrd", eValue::kUserData},
    {"hier", eValue::kHierarchy},
};
// The colour widget's and every class built on it.
constexpr sTag kColourTags[] = {{"colr", eValue::kColour},
                                {"shad", eValue::kShadow},
                                {"glow", eValue::kShadow},
                                {"grdf", eValue::kGradient}};
// The image and the mask widget's.
constexpr sTag kImageTags[] = {
    {"imag", eValue::kString}, {"imls", eValue::kString}, {"imlx", eValue::kLong},
    {"imsh", eValue::kLong},   {"stim", eValue::kLong},   {"imcm", eValue::kLong},
};
constexpr sTag kFrameTags[] = {{"frcl", eValue::kColour}};
// The text and text image widgets': font, sizes, justification ("left", "right",
// "centre"), style flags, the text itself or a string-table entry (id, field), a text
// list and its index, auto-size; wrap is the text widget's alone.
constexpr sTag kTextTags[] = {
    {"font", eValue::kString}, {"fsiz", eValue::kFloat},  {"fpsz", eValue::kFloat},
    {"fjst", eValue::kString}, {"fbld", eValue::kLong},   {"fita", eValue::kLong},
    {"fudl", eValue::kLong},   {"text", eValue::kString}, {"tex+", eValue::kLongPair},
    {"txls", eValue::kString}, {"txlx", eValue::kLong},   {"txsz", eValue::kLong},
};
constexpr sTag kWrapTags[] = {{"txwr", eValue::kLong}};
// The text entry field's text colour.
constexpr sTag kTextEditTags[] = {{"txcl", eValue::kColour}};
// The rounded-rectangle widget's (it takes none of the image widget's tags).
constexpr sTag kRoRectTags[] = {
    {"rrad", eValue::kFloat}, {"rbwd", eValue::kFloat}, {"rtbh", eValue::kFloat}, {"rbcl", eValue::kColour},
    {"rctl", eValue::kLong},  {"rctr", eValue::kLong},  {"rcbl", eValue::kLong},  {"rcbr", eValue::kLong},
};
// The shadow widget's: the four edge flags and the radius.
constexpr sTag kShadowTags[] = {
    {"swst", eValue::kLong}, {"swsb", eValue::kLong},  {"swsl", eValue::kLong},
    {"swsr", eValue::kLong}, {"swrd", eValue::kFloat},
};
// The window root's: background, gradient, software cursors ("name|x,y"), fill screen.
constexpr sTag kBackdropTags[] = {
    {"colr", eValue::kColour}, {"imag", eValue::kString}, {"grad", eValue::kString}, {"grop", eValue::kLong},
    {"gran", eValue::kFloat},  {"grac", eValue::kLong},   {"grcx", eValue::kFloat},  {"grcy", eValue::kFloat},
    {"curs", eValue::kString}, {"dcur", eValue::kString}, {"fscr", eValue::kLong},   {"whsb", eValue::kLong},
};

// Lets tables of different lengths stand in one list. It only points at the tags, which must
// therefore be static like the tables above.
struct sTagGroup
{
    const sTag* tags;
    size_t count;
};

// Takes the length from the array's type, so a tag added to a table is counted without further
// change.
template <size_t N>
constexpr sTagGroup Group(const sTag (&tags)[N])
{
    return {tags, N};
}

// A type can have a layout of its own and still be refused as a child: stwg and tiwg have asChild
// false, so CompileLayout accepts them but a hier line does not. The initializer_list merely
// refers to its groups, which live as long as the table because the entries are braced in place;
// assigning a temporary list to an entry would leave it dangling.
struct sWidgetType
{
    const char* code;
    bool asChild; // the factory builds it from a hierarchy entry
    std::initializer_list<sTagGroup> groups;
};

// Each widget type with its tags, its class's and its base classes'.
const sWidgetType kWidgetTypes[] = {
    {"wdgt", true, {Group(kBaseTags)}},
    {"bkdp", true, {Group(kBaseTags), Group(kBackdropTags)}},
    {"cowg", true, {Group(kBaseTags), Group(kColourTags)}},
    {"imwg", true, {Group(kBaseTags), Group(kColourTags), Group(kImageTags)}},
    {"mkwg", true, {Group(kBaseTags), Group(kColourTags), Group(kImageTags)}},
    {"fmwg", true, {Group(kBaseTags), Group(kColourTags), Group(kFrameTags)}},
    {"rrwg", true, {Group(kBaseTags), Group(kColourTags), Group(kRoRectTags)}},
    {"shwg", true, {Group(kBaseTags), Group(kColourTags), Group(kShadowTags)}},
    {"stwg", false, {Group(kBaseTags), Group(kColourTags), Group(kImageTags)}},
    {"txwg",
     true,
     {Group(kBaseTags), Group(kColourTags), Group(kImageTags), Group(kTextTags), Group(kWrapTags)}},
    {"tiwg", false, {Group(kBaseTags), Group(kColourTags), Group(kImageTags), Group(kTextTags)}},
    {"tewg",
     true,
     {Group(kBaseTags), Group(kColourTags), Group(kImageTags), Group(kTextTags), Group(kTextEditTags)}},
};

// Packs the first character into the highest byte, the same order as ParseCode, so the two results
// compare equal: "xpos" gives 0x78706F73. The cast to uint8_t keeps a negative char from spreading
// its sign over the other bytes.
uint32_t CodeOf(const char* code)
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

// Returns null for a type not in the table; the callers turn that into their own answer or
// message.
const sWidgetType* FindType(uint32_t type)
{
    for (const sWidgetType& t : kWidgetTypes)
        if (CodeOf(t.code) == type)
            return &t;
    return nullptr;
}

std::string TypeText(uint32_t type)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(type >> shift);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

// Always returns false, so that a caller can report and leave in one return statement.
bool Fail(std::string& message, int line, const std::string& problem)
{
    message = "line " + std::to_string(line) + ": " + problem;
    return false;
}

// Accepts exactly four printable ASCII characters, which guarantees that each fits its byte of the
// code. On failure code may hold a part of the word, so it counts only when the result is true.
bool ParseCode(const sSourceWord& word, uint32_t& code)
{
    if (word.text.size() != 4)
        return false;
    code = 0;
    for (char16_t c : word.text) {
        if (c < 0x20 || c > 0x7E)
            return false;
        code = (code << 8) | uint32_t(c);
    }
    return true;
}

bool ParseFloat(const sSourceWord& word, float& value)
{
    const std::string text = ToUTF8(word.text);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The number must fill the whole word, so "1.5x" fails; from_chars ignores the locale and
    // reports values out of float's range. It does accept "inf" and "nan", which isfinite then
    // turns away.
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

// Writes the lowest byte first whatever the machine's own order is. A tag's code therefore appears
// reversed in the block: "xpos" becomes the bytes 73 6F 70 78.
void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The stored form: the units, one extra final unit (the reader drops it) and a 0 unit.
void PutString(std::vector<uint8_t>& out, const std::u16string& text)
{
    // Each unit goes out low byte first, so "ab" is stored as 61 00 62 00 0D 00 00 00. Nothing
    // pads the string to four bytes: "a" takes six, and the next tag may start at an address that
    // is not a multiple of four.
    for (char16_t u : text + u"\r") {
        out.push_back(uint8_t(u));
        out.push_back(uint8_t(u >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

// A 0 unit marks the end of a stored string; one inside the text would cut it short, and the
// remainder would be read as the next tag.
bool StorableString(const std::u16string& text)
{
    return text.find(u'\0') == std::u16string::npos;
}

// One line's value, after its tag.
bool EncodeValue(const sTag& tag, const sSourceLine& line, std::vector<uint8_t>& out, std::string& message)
{
    const std::vector<sSourceWord>& w = line.words;
    const std::string name = tag.name;
    // Word 0 is the tag, so the values are w[1] to w[values]. The cases test this count first in
    // their conditions, and the short-circuit keeps them from indexing words that a short line
    // does not have.
    const size_t values = w.size() - 1;
    switch (tag.kind) {
    case eValue::kFloat: {
        float value = 0;
        if (values != 1 || !ParseFloat(w[1], value))
            return Fail(message, line.number, name + " takes one number");
        // Copies the float's bit pattern instead of converting its value: 1.5 is stored as
        // 0x3FC00000.
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        PutWord(out, bits);
        return true;
    }
    case eValue::kLong:
    case eValue::kColour: {
        int64_t value = 0;
        // A colour may use all 32 bits, so 0xFFFFFFFF passes, while a long ends at 2147483647. The
        // int64_t holds both ranges, and the cast below keeps the low 32 bits, so that a long of
        // -1 is stored as 0xFFFFFFFF.
        const int64_t highest = tag.kind == eValue::kColour ? int64_t(UINT32_MAX) : int64_t(INT32_MAX);
        if (values != 1 || !ParseNumberWord(w[1], INT32_MIN, highest, value))
            return Fail(message, line.number,
                        name + (tag.kind == eValue::kColour ? " takes one 32-bit colour (0xAARRGGBB)"
                                                            : " takes one 32-bit whole number"));
        PutWord(out, uint32_t(value));
        return true;
    }
    case eValue::kShadow: {
        // entry, colour, radius, x and y offsets, opacity, clipping, overlay
        const char* usage = " takes entry, colour, radius, x offset, y offset, opacity, clipping, overlay";
        int64_t entry = 0, colour = 0, x = 0, y = 0, opacity = 0, clip = 0, overlay = 0;
        float radius = 0;
        // Eight values become eight words in the order of the line, 32 bytes after the tag. The
        // entry is limited to 0-3 and the opacity to 0-255; the other whole numbers may use their
        // full 32 bits.
        if (values != 8 || !ParseNumberWord(w[1], 0, 3, entry) ||
            !ParseNumberWord(w[2], 0, UINT32_MAX, colour) || !ParseFloat(w[3], radius) ||
            !ParseNumberWord(w[4], INT32_MIN, INT32_MAX, x) ||
            !ParseNumberWord(w[5], INT32_MIN, INT32_MAX, y) || !ParseNumberWord(w[6], 0, 255, opacity) ||
            !ParseNumberWord(w[7], INT32_MIN, INT32_MAX, clip) ||
            !ParseNumberWord(w[8], INT32_MIN, INT32_MAX, overlay))
            return Fail(message, line.number, name + usage);
        uint32_t bits;
        std::memcpy(&bits, &radius, 4);
        for (uint32_t word : {uint32_t(entry), uint32_t(colour), bits, uint32_t(x), uint32_t(y),
                              uint32_t(opacity), uint32_t(clip), uint32_t(overlay)})
            PutWord(out, word);
        return true;
    }
    case eValue::kGradient: {
        // entry, angle (turns), blend mode, type, centre x, centre y, the points'
        // count, each point's colour and location, opacity, overlay
        const char* usage = " takes entry, angle, blend mode, type, centre x, centre y, n, n colour and "
                            "location pairs, opacity, overlay";
        int64_t entry = 0, mode = 0, type = 0, count = 0, opacity = 0, overlay = 0;
        float angle = 0, cx = 0, cy = 0;
        // Nine values are the least a line can have, with no points, and they make it certain that
        // w[7] exists before the count is read from it. The count then fixes the exact length: two
        // points need 9 + 2 * 2 = 13 values. The limit of 64 keeps that sum small.
        if (values < 9 || !ParseNumberWord(w[1], 0, 3, entry) || !ParseFloat(w[2], angle) ||
            !ParseNumberWord(w[3], INT32_MIN, INT32_MAX, mode) ||
            !ParseNumberWord(w[4], INT32_MIN, INT32_MAX, type) || !ParseFloat(w[5], cx) ||
            !ParseFloat(w[6], cy) || !ParseNumberWord(w[7], 0, 64, count) || values != size_t(9 + 2 * count))
            return Fail(message, line.number, name + usage);
        auto floatBits = [](float v) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            return bits;
        };
        for (uint32_t word : {uint32_t(entry), floatBits(angle), uint32_t(mode), uint32_t(type),
                              floatBits(cx), floatBits(cy), uint32_t(count)})
            PutWord(out, word);
        // Point i takes the words 8 + 2i and 9 + 2i. With two points these are w[8] to w[11],
        // which leaves w[12] for the opacity and w[13] for the overlay.
        for (int64_t i = 0; i < count; ++i) {
            int64_t colour = 0;
            float location = 0;
            if (!ParseNumberWord(w[8 + 2 * i], 0, UINT32_MAX, colour) || !ParseFloat(w[9 + 2 * i], location))
                return Fail(message, line.number, name + usage);
            PutWord(out, uint32_t(colour));
            PutWord(out, floatBits(location));
        }
        // These two words are checked only after the points have been written, so a failure leaves
        // an incomplete entry in out. That is acceptable because CompileLayout gives up its chunk
        // buffer on any error.
        if (!ParseNumberWord(w[8 + 2 * count], 0, 255, opacity) ||
            !ParseNumberWord(w[9 + 2 * count], INT32_MIN, INT32_MAX, overlay))
            return Fail(message, line.number, name + usage);
        PutWord(out, uint32_t(opacity));
        PutWord(out, uint32_t(overlay));
        return true;
    }
    case eValue::kLongPair: {
        int64_t first = 0, second = 0;
        // The first may be a string id, which is unsigned (3000000000 + n).
        if (values != 2 || !ParseNumberWord(w[1], INT32_MIN, UINT32_MAX, first) ||
            !ParseNumberWord(w[2], INT32_MIN, INT32_MAX, second))
            return Fail(message, line.number, name + " takes two 32-bit whole numbers");
        // Both readings of the first number share one word: 3000000005 is stored as 0xB2D05E05 and
        // -1 as 0xFFFFFFFF.
        PutWord(out, uint32_t(first));
        PutWord(out, uint32_t(second));
        return true;
    }
    case eValue::kString:
        // An empty text is allowed here, unlike for a child's name, and is stored as the extra
        // unit and the 0 unit alone.
        if (values != 1 || !StorableString(w[1].text))
            return Fail(message, line.number, name + " takes one text without 0 units");
        PutString(out, w[1].text);
        return true;
    case eValue::kUserData: {
        int64_t index = 0;
        if (values != 3 || !ParseNumberWord(w[1], 0, 7, index))
            return Fail(message, line.number, "usrd takes an index 0-7, int or real, and a value");
        float value = 0;
        const std::u16string& type = w[2].text;
        if ((type != u"int" && type != u"real") || !ParseFloat(w[3], value))
            return Fail(message, line.number, "usrd takes an index 0-7, int or real, and a value");
        if (type == u"int" && !(value >= -2147483648.0f && value < 4294967296.0f))
            return Fail(message, line.number, "an int user word lies between -2147483648 and 4294967295");
        // The parsed index and value serve only as checks; what is stored is the text as written,
        // joined into one string, so "usrd 3 real 0.5" becomes "3|real|0.5". Words that passed the
        // number checks cannot bring in a 0 unit, which is why StorableString is not asked.
        PutString(out, w[1].text + u"|" + type + u"|" + w[3].text);
        return true;
    }
    case eValue::kHierarchy: {
        // The source gives type then name, but the block holds the number of children and then
        // each name followed by its type. "hier cowg panel imwg logo" has four values and stores
        // 2, "panel", cowg, "logo", imwg.
        if (values == 0 || values % 2 != 0)
            return Fail(message, line.number, "hier takes pairs of a widget type and a layout name");
        PutWord(out, uint32_t(values / 2));
        for (size_t i = 1; i < w.size(); i += 2) {
            uint32_t type = 0;
            // A word that is not a valid code and a code that is not in the table both end as
            // null, so a single message covers them and the types with asChild false.
            const sWidgetType* child = ParseCode(w[i], type) ? FindType(type) : nullptr;
            if (!child || !child->asChild)
                return Fail(message, line.number,
                            "a child's type is one the factory builds: " + ToUTF8(w[i].text) + " is not");
            if (w[i + 1].text.empty() || !StorableString(w[i + 1].text))
                return Fail(message, line.number, "a child's name is a text that is not empty");
            PutString(out, w[i + 1].text);
            PutWord(out, type);
        }
        return true;
    }
    }
    // The cases above all return, so no listed kind gets here. A kind added to eValue without a
    // case would fail at this point with message unset.
    return false;
}

} // namespace

// Answers whether CompileLayout knows the type, not whether it may be a child; it is true for stwg
// and tiwg as well.
bool IsLayoutWidgetType(uint32_t widgetType)
{
    return FindType(widgetType) != nullptr;
}

// On success block is replaced by the compiled layout; on failure it keeps its former content and
// the result is false. The type is checked before the source, so an unknown type is reported even
// if the text has errors too.
bool CompileLayout(std::string_view source, uint32_t widgetType, std::vector<uint8_t>& block,
                   std::string& message)
{
    const sWidgetType* type = FindType(widgetType);
    if (!type) {
        message = "no layout is known for widgets of type " + TypeText(widgetType);
        return false;
    }
    std::vector<sSourceLine> lines;
    if (!SplitSource(source, lines, message))
        return false;

    if (lines.empty()) {
        message = "a layout needs at least one tag";
        return false;
    }
    std::vector<uint8_t> chunks;
    // Tags are written in source order and repeats are not rejected, so a tag given twice appears
    // twice in the block.
    for (const sSourceLine& line : lines) {
        uint32_t code = 0;
        const sTag* tag = nullptr;
        // The first match wins: once tag is set, the inner loops of the later groups end at once.
        // Names such as colr and imag stand in two tables, but no widget type lists both of those
        // tables.
        if (ParseCode(line.words[0], code))
            for (const sTagGroup& group : type->groups)
                for (size_t i = 0; i < group.count && !tag; ++i)
                    if (CodeOf(group.tags[i].name) == code)
                        tag = &group.tags[i];
        if (!tag)
            return Fail(message, line.number,
                        "a " + TypeText(widgetType) + " widget has no tag " + ToUTF8(line.words[0].text));
        PutWord(chunks, code);
        if (!EncodeValue(*tag, line, chunks, message))
            return false;
    }
    // The length is stored in one 32-bit word, so a larger size would be cut off without this
    // test.
    if (chunks.size() > UINT32_MAX)
        return Fail(message, lines.empty() ? 1 : lines.back().number, "the layout is too large");
    block.clear();
    // The length counts the chunks but not its own four bytes. The layout "xpos 1" gives 08 00 00
    // 00, then 73 6F 70 78 for the tag and 00 00 80 3F for 1.0, twelve bytes in all.
    PutWord(block, uint32_t(chunks.size()));
    block.insert(block.end(), chunks.begin(), chunks.end());
    return true;
}
