/*
 * Builds the two binary files from their readable sources, one source line at a time. SplitSource
 * first cuts the whole source into numbered lines of words; each line is then checked, encoded
 * where it is a chunk, and written at once, so the output keeps the order of the source. Sets of
 * the ids and names seen so far live for one call and catch repeats. The first problem ends the
 * run with its line number, and whatever was written before it stays in the stream.
 */
#include "buildtools/frfpack/ResourcePacker.h"

#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "buildtools/frfpack/ResourceWriter.h"

namespace {

// Returns false so that a check can set the message and leave in one statement.
bool Fail(std::string& message, int line, const std::string& problem)
{
    message = "line " + std::to_string(line) + ": " + problem;
    return false;
}

// A name word: '-' alone (unquoted) is the empty name.
std::u16string NameOf(const sSourceWord& word)
{
    // A quoted "-" stays a name of one hyphen, and an empty quoted word is the empty name too.
    return !word.quoted && word.text == u"-" ? std::u16string() : word.text;
}

bool ParseType(const sSourceWord& word, uint32_t& type)
{
    if (word.text.size() != 4)
        return false;
    // The first character ends up in the highest byte: "text" gives 0x74657874. A space is
    // allowed, so a type such as "abc " can be written in quotes.
    type = 0;
    for (char16_t c : word.text) {
        if (c < 0x20 || c > 0x7E)
            return false;
        type = (type << 8) | uint32_t(c);
    }
    return true;
}

} // namespace

bool PackResourceFile(std::string_view manifest, const sEncodeContext& context, fCStream& out,
                      std::string& message)
{
    std::vector<sSourceLine> lines;
    if (!SplitSource(manifest, lines, message))
        return false;

    bool versionSeen = false;
    int32_t fileVersion = 1;
    std::set<std::pair<uint32_t, int32_t>> ids;
    std::set<std::pair<uint32_t, std::u16string>> names;
    for (size_t k = 0; k < lines.size(); ++k) {
        const sSourceLine& line = lines[k];
        const std::vector<sSourceWord>& w = line.words;
        // w[0] exists because SplitSource drops lines without words. For the same reason k counts
        // only lines with words, so comments and blank lines may stand before the version.
        if (!w[0].quoted && w[0].text == u"version") {
            int64_t version = 0;
            if (k != 0 || versionSeen)
                return Fail(message, line.number, "the version comes once, on the first line");
            if (w.size() != 2 || !ParseNumberWord(w[1], INT32_MIN, INT32_MAX, version))
                return Fail(message, line.number, "version takes one 32-bit number");
            versionSeen = true;
            fileVersion = int32_t(version);
            // The writers return an error that is true on failure, the opposite of the bool
            // functions here.
            if (WriteVersionChunk(out, int32_t(version)))
                return Fail(message, line.number, "cannot write the version");
            continue;
        }

        if (w.size() < 4)
            return Fail(message, line.number, "a chunk needs a type, an id, a name and an encoder");
        uint32_t type = 0;
        if (!ParseType(w[0], type))
            return Fail(message, line.number, "a type is four printable ASCII characters");
        if (type == FourCC("vers"))
            return Fail(message, line.number, "the version chunk is written by the version line");
        int64_t id = 0;
        if (!ParseNumberWord(w[1], INT32_MIN, INT32_MAX, id))
            return Fail(message, line.number, "an id is a signed 32-bit number");
        std::u16string name = NameOf(w[2]);
        if (!IsStorableLine(name))
            return Fail(message, line.number,
                        "a name may not hold a line end, a 0 unit or a byte-order mark");
        // The key is the parsed number, so 16 and 0x10 collide. The same id under another type is
        // allowed.
        if (!ids.insert({type, int32_t(id)}).second)
            return Fail(message, line.number, "this type and id came before");
        // Empty names are left out of the set, so any number of chunks of a type can have none.
        if (!name.empty() && !names.insert({type, name}).second)
            return Fail(message, line.number, "this type and name came before");

        std::string encoderName = ToUTF8(w[3].text);
        PayloadEncoder encoder = FindPayloadEncoder(encoderName);
        if (!encoder)
            return Fail(message, line.number, "no encoder is named " + encoderName);
        std::vector<uint8_t> payload;
        std::string problem;
        // A copy for each chunk carries its type and the file version to the encoder. The
        // dependencies pointer is copied with it, so files read still land in the caller's list.
        sEncodeContext chunkContext = context;
        chunkContext.chunkType = type;
        chunkContext.fileVersion = fileVersion;
        // The encoder gets only the words behind its own name, possibly none, and starts with an
        // empty payload.
        if (!encoder(chunkContext, std::vector<sSourceWord>(w.begin() + 4, w.end()), payload, problem))
            return Fail(message, line.number, problem);
        if (WriteResourceChunk(out, type, int32_t(id), name, payload))
            return Fail(message, line.number, "cannot write the chunk (is it over 2 GiB?)");
    }
    return true;
}

bool PackStringTable(std::string_view source, fCStream& out, std::string& message)
{
    std::vector<sSourceLine> lines;
    if (!SplitSource(source, lines, message))
        return false;

    std::set<uint32_t> ids;
    std::set<std::u16string> names;
    for (const sSourceLine& line : lines) {
        const std::vector<sSourceWord>& w = line.words;
        // An empty text still needs its word, written as "". The '-' shorthand holds for the name
        // alone; as a text it is a hyphen.
        if (w.size() != 3)
            return Fail(message, line.number,
                        "a record is an id, a name and a text (in quotes when it holds spaces)");
        int64_t id = 0;
        if (!ParseNumberWord(w[0], 0, UINT32_MAX, id))
            return Fail(message, line.number, "an id is an unsigned 32-bit number");
        std::u16string name = NameOf(w[1]);
        if (!IsStorableLine(name) || !IsStorableLine(w[2].text))
            return Fail(message, line.number,
                        "a name or text may not hold a line end, a 0 unit or a byte-order mark");
        // Sums are compared by value: 3000000000+104 and 3000000104 are the same id. Unlike in a
        // resource file, ids and names are unique over the whole table, as records have no type.
        if (!ids.insert(uint32_t(id)).second)
            return Fail(message, line.number, "this id came before");
        if (!name.empty() && !names.insert(name).second)
            return Fail(message, line.number, "this name came before");
        if (WriteStringRecord(out, uint32_t(id), name, w[2].text))
            return Fail(message, line.number, "cannot write the record");
    }
    return true;
}
