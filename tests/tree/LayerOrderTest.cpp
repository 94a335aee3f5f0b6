/*
 * Runs the include checks on the real source tree, where any problem fails the test with its
 * description, and on small made-up files whose number of problems is known. The made-up cases
 * guard the checks themselves, since a check that matched nothing would also pass on the real
 * tree.
 */
#include <gtest/gtest.h>

#include "tests/tree/LayerOrder.h"

TEST(LayerOrder, NoIncludeGoesAgainstTheOrder)
{
    const std::vector<sTreeProblem> problems = CheckLayerOrder(LayerOrder(), ReadSourceFiles(SourceRoot()));
    EXPECT_TRUE(problems.empty()) << DescribeProblems(problems);
}

TEST(LayerOrder, TheArchitectureListsEveryFolder)
{
    const std::string architecture = ReadTextFile(SourceRoot() + "/docs/ARCHITECTURE.md");
    // The name has to stand in backquotes, with or without a closing slash. Only its presence is
    // tested, not the order in which the document lists the folders.
    for (const std::string& folder : LayerOrder())
        EXPECT_TRUE(architecture.find("`" + folder + "`") != std::string::npos ||
                    architecture.find("`" + folder + "/`") != std::string::npos)
            << folder;
}

TEST(LayerOrder, IncludesAreCheckedAgainstTheFolderOfTheFile)
{
    struct Case
    {
        const char* path;
        const char* text;
        size_t problems;
    };
    // The indices run from 0 to 3: mid/A.cpp is at 1, so mid/deep at 2 and high at 3 are both too
    // high for it, while mid/deep/A.cpp may include mid.
    const std::vector<std::string> order = {"low", "mid", "mid/deep", "high"};
    const Case cases[] = {
        {"mid/A.cpp", "#include \"low/B.h\"\n#include \"mid/C.h\"\n#include <vector>\n", 0},
        {"mid/A.cpp", "#include \"high/B.h\"\n", 1},
        // The longest listed folder decides: mid/deep is above mid.
        {"mid/A.cpp", "  #  include \"mid/deep/B.h\"\n", 1},
        {"mid/deep/A.cpp", "#include \"mid/B.h\"\n", 0},
        {"mid/A.cpp", "#include \"other/B.h\"\n", 1},
        {"other/A.cpp", "", 1},
        {"high/A.cpp", "#include <QImage>\n#include <qt6/QtCore/QString>\n", 2},
        {"low/A.cpp", "// #include \"high/B.h\" in a comment is no include\n", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckLayerOrder(order, {{c.path, c.text}}).size(), c.problems) << c.path << "\n" << c.text;
}

TEST(LayerOrder, OnlyThePaintingViewIncludesTheWidgets)
{
    const std::vector<sTreeProblem> problems = CheckPaintingWidgetIncludes(ReadSourceFiles(SourceRoot()));
    EXPECT_TRUE(problems.empty()) << DescribeProblems(problems);
    struct Case
    {
        const char* path;
        const char* text;
        size_t problems;
    };
    // The tools case expects 0 because this check looks only below painting/.
    const Case cases[] = {
        {"painting/view/CCanvasView.cpp", "#include \"Fennik/Widgets/CWidget.h\"\n", 0},
        {"painting/canvas/CCanvas.cpp", "#include \"Fennik/Widgets/CWidget.h\"\n", 1},
        {"painting/layers/CLayer.cpp", "  #  include \"Fennik/Widgets/CImWidget.h\"\n", 1},
        {"painting/document/A.cpp", "// #include \"Fennik/Widgets/CWidget.h\"\n", 0},
        {"tools/A.cpp", "#include \"Fennik/Widgets/CWidget.h\"\n", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckPaintingWidgetIncludes({{c.path, c.text}}).size(), c.problems) << c.path;
}
