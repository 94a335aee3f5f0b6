#pragma once

// Reading the repository's own sources for the checks of its rules: the message
// table against the constants, the includes against the layer order.

#include <string>
#include <vector>

struct sSourceFile
{
    std::string path; // from the repository root, '/' separated
    std::string text;
};

// The repository root this test was built from.
std::string SourceRoot();

std::string ReadTextFile(const std::string& path);

// Every .h and .cpp file under the source folders (not tests, benchmarks, fuzzers,
// build tools or build trees), sorted by path.
std::vector<sSourceFile> ReadSourceFiles(const std::string& root);

// One problem a check found: where and what.
struct sTreeProblem
{
    std::string where;
    std::string what;
};

std::string DescribeProblems(const std::vector<sTreeProblem>& problems);
