#pragma once

// The message table (docs/MESSAGES.md) and its check against the constants.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tree/SourceTree.h"

struct sMessageRow
{
    int32_t line = 0;
    std::string header; // the section's header
    uint32_t id = 0;
    std::string name;
    std::string sender;
    std::string receiver;
    std::string argument;
    std::string meaning;
};

// The rows of the table text; a row that does not parse is a problem.
std::vector<sMessageRow> ParseMessageTable(const std::string& text, std::vector<sTreeProblem>& problems);

// No name twice; no id twice unless the later row's meaning begins with
// "Same id as `kMsgOther`:" naming the earlier row and giving the reason.
std::vector<sTreeProblem> CheckMessageRows(const std::vector<sMessageRow>& rows);

// Every `kMsgName = 0x…` of the sources is a row with that id, in the row's header;
// every row's constant is in its header exactly once.
std::vector<sTreeProblem> CheckMessageConstants(const std::vector<sMessageRow>& rows,
                                                const std::vector<sSourceFile>& files);
