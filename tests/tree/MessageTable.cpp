/*
 * Reads the message table out of Markdown text and compares it with itself and with the constants
 * in the sources. ParseMessageTable turns table lines into rows that remember their line and
 * section header; CheckMessageRows looks for repeated names and ids among them, and
 * CheckMessageConstants searches the source texts for definitions. Both checks take the rows as
 * they are, so the parser's problems should be settled first: a row with a malformed id is still
 * returned, with id 0.
 */
#include "tests/tree/MessageTable.h"

#include <map>
#include <regex>
#include <sstream>

namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Expects a line that begins with a bar and skips that one. A cell is stored when its closing bar
// is reached, so "| a | b |" gives two cells and text after the last bar is dropped.
std::vector<std::string> SplitCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '|') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

} // namespace

std::vector<sMessageRow> ParseMessageTable(const std::string& text, std::vector<sTreeProblem>& problems)
{
    static const std::regex kSection(R"(^### `([^`]+)`\s*$)");
    static const std::regex kId(R"(^0x[0-9A-F]{8}$)");
    static const std::regex kName(R"(^kMsg[A-Za-z0-9]+$)");
    std::vector<sMessageRow> rows;
    std::istringstream in(text);
    std::string line;
    std::string header;
    for (int32_t number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (std::regex_match(line, match, kSection)) {
            header = match[1];
            continue;
        }
        // Only data rows begin this way, so the table's title and separator rows are passed over
        // without a problem.
        if (!line.starts_with("| 0x"))
            continue;
        const std::string where = "docs/MESSAGES.md:" + std::to_string(number);
        const std::vector<std::string> cells = SplitCells(line);
        // Six closed cells followed by stray text would pass the count, hence the test of the
        // line's end. A row that fails is dropped here, because cells 0 to 5 are read below.
        if (cells.size() != 6 || !line.ends_with("|")) {
            problems.push_back({where, "a row has six cells"});
            continue;
        }
        sMessageRow row{number, header, 0, cells[1], cells[2], cells[3], cells[4], cells[5]};
        if (header.empty())
            problems.push_back({where, "the row is outside a header's section"});
        // Only a matching cell reaches std::stoul, which throws on text that is no number; eight
        // hex digits also just fit in 32 bits.
        if (!std::regex_match(cells[0], kId))
            problems.push_back({where, "the id is 0x and eight upper-case hex digits"});
        else
            row.id = uint32_t(std::stoul(cells[0], nullptr, 16));
        if (!std::regex_match(row.name, kName))
            problems.push_back({where, "the name is kMsg and letters"});
        if (row.sender.empty() || row.receiver.empty() || row.argument.empty() || row.meaning.empty())
            problems.push_back({where, "sender, receiver, argument and meaning are given"});
        rows.push_back(row);
    }
    return rows;
}

std::vector<sTreeProblem> CheckMessageRows(const std::vector<sMessageRow>& rows)
{
    std::vector<sTreeProblem> problems;
    std::map<std::string, const sMessageRow*> byName;
    std::map<uint32_t, const sMessageRow*> byId;
    for (const sMessageRow& row : rows) {
        const std::string where = "docs/MESSAGES.md:" + std::to_string(row.line);
        if (!byName.emplace(row.name, &row).second)
            problems.push_back({where, row.name + " has two rows"});
        // emplace leaves an existing entry alone, so first is the earliest row with this id, and a
        // third row has to name that one too, not the second.
        auto [first, added] = byId.emplace(row.id, &row);
        if (added)
            continue;
        const std::string reason = "Same id as `" + first->second->name + "`:";
        if (!row.meaning.starts_with(reason) || Trim(row.meaning.substr(reason.size())).empty())
            problems.push_back({where, row.name + " has the id of " + first->second->name +
                                           " without saying why (\"" + reason + " …\")"});
    }
    return problems;
}

std::vector<sTreeProblem> CheckMessageConstants(const std::vector<sMessageRow>& rows,
                                                const std::vector<sSourceFile>& files)
{
    // The value has to be a hex literal right after the equals sign. A constant defined in another
    // way is not matched, and its row is then reported as defined 0 times.
    static const std::regex kConstant(R"(\b(kMsg[A-Za-z0-9_]*)\s*=\s*(0x[0-9A-Fa-f]+))");
    std::vector<sTreeProblem> problems;
    std::map<std::string, const sMessageRow*> byName;
    std::map<std::string, int32_t> found;
    for (const sMessageRow& row : rows)
        byName.emplace(row.name, &row);
    for (const sSourceFile& file : files) {
        for (std::sregex_iterator it(file.text.begin(), file.text.end(), kConstant), end; it != end; ++it) {
            const std::string name = (*it)[1];
            const uint32_t id = uint32_t(std::stoul((*it)[2], nullptr, 16));
            auto row = byName.find(name);
            if (row == byName.end()) {
                problems.push_back({file.path, name + " is not in the message table"});
                continue;
            }
            // A wrong id in the right header is still counted below, so it gives one problem and
            // not a second one for a missing definition.
            if (row->second->id != id)
                problems.push_back({file.path, name + " has another id than its row"});
            if (row->second->header != file.path)
                problems.push_back({file.path, name + " belongs in " + row->second->header});
            else
                ++found[name];
        }
    }
    // Only definitions in the row's own header were counted. A constant found in another file
    // therefore gives two problems, one there and one here.
    for (const sMessageRow& row : rows)
        if (found[row.name] != 1)
            problems.push_back({row.header, row.name + " is defined " + std::to_string(found[row.name]) +
                                                " times in its header"});
    return problems;
}
