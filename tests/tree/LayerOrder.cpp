/*
 * Checks source text against a bottom-to-top list of folders, matching include lines by regular
 * expression instead of preprocessing them. A file is mapped to its folder's index in the list, a
 * quoted include to the index of its target, and an include with the larger index is reported. A
 * separate pass applies a stricter rule to painting/, which the order alone would allow because
 * Fennik/Widgets lies below it. Problems come back in the order of the given files and their
 * lines.
 */
#include "tests/tree/LayerOrder.h"

#include <regex>
#include <sstream>

namespace {

// The index of the longest listed folder that holds path, or -1.
int32_t FolderOf(const std::vector<std::string>& order, const std::string& path)
{
    int32_t best = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        // The added slash keeps a folder from claiming a path that merely begins alike: "tools"
        // holds tools/A.cpp but not toolset/A.cpp.
        const std::string prefix = order[i] + "/";
        // The test for -1 comes first, so order is not indexed before a first match exists.
        if (path.starts_with(prefix) && (best < 0 || order[i].size() > order[size_t(best)].size()))
            best = int32_t(i);
    }
    return best;
}

} // namespace

const std::vector<std::string>& LayerOrder()
{
    static const std::vector<std::string> kOrder = {
        "platform",
        "Fennik/Core",
        "Fennik/Files",
        "Fennik/Images",
        "Fennik/Compositing",
        "Fennik/TabletIO",
        "Fennik/Network",
        "Fennik/App",
        "Fennik/Text",
        "Fennik/Widgets",
        "painting/cells",
        "painting/layers",
        "painting/render",
        "painting/undo",
        "painting/stack",
        "painting/canvas",
        "painting/document",
        "painting/view",
        "tools",
        "stencils",
        "panes",
        "update",
        "shell",
    };
    return kOrder;
}

std::vector<sTreeProblem> CheckLayerOrder(const std::vector<std::string>& order,
                                          const std::vector<sSourceFile>& files)
{
    // The anchor at the line start keeps a commented-out include from matching. Group 1 is the
    // opening bracket or quote, group 2 the path.
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::vector<sTreeProblem> problems;
    for (const sSourceFile& file : files) {
        const int32_t folder = FolderOf(order, file.path);
        if (folder < 0) {
            problems.push_back({file.path, "the file is in no folder of the layer order"});
            continue;
        }
        std::istringstream in(file.text);
        std::string line;
        for (int32_t number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, kInclude))
                continue;
            const std::string where = file.path + ":" + std::to_string(number);
            const std::string target = match[2];
            if (match[1] == "<") {
                if ((target.starts_with("Q") || target.starts_with("qt")) &&
                    order[size_t(folder)] != "platform")
                    problems.push_back({where, "only platform/ includes Qt: <" + target + ">"});
                continue;
            }
            const int32_t included = FolderOf(order, target);
            if (included < 0) {
                // A quoted name without a slash names no folder and is let through; one with a
                // slash has to lie in a listed folder.
                if (target.find('/') != std::string::npos)
                    problems.push_back({where, "\"" + target + "\" is in no folder of the layer order"});
                continue;
            }
            // An equal index is the file's own folder and is allowed, so only a strictly larger
            // one is a problem.
            if (included > folder)
                problems.push_back({where, order[size_t(folder)] + " includes the higher " +
                                               order[size_t(included)] + ": \"" + target + "\""});
        }
    }
    return problems;
}

std::vector<sTreeProblem> CheckPaintingWidgetIncludes(const std::vector<sSourceFile>& files)
{
    static const std::regex kWidgetInclude(R"(^\s*#\s*include\s*"Fennik/Widgets/[^"]*")");
    std::vector<sTreeProblem> problems;
    for (const sSourceFile& file : files) {
        if (!file.path.starts_with("painting/") || file.path.starts_with("painting/view/"))
            continue;
        std::istringstream in(file.text);
        std::string line;
        for (int32_t number = 1; std::getline(in, line); ++number)
            if (std::regex_search(line, kWidgetInclude))
                problems.push_back({file.path + ":" + std::to_string(number),
                                    "only painting/view includes Fennik/Widgets: " + line});
    }
    return problems;
}
