// stroke_replay: paints a scripted stroke and writes the rendered canvas as a PNG.
//
//   stroke_replay SCRIPT OUT.png [--tool NAME] [--size S] [--colour AARRGGBB]
//                 [--paper GRAIN.png]
//
// The tools are listed in the table below by name; SCRIPT's format is in
// StrokeReplay.h. Exit status 0 on success, 1 on a bad argument or script, 2 when
// painting or writing failed.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tests/tools/replay/TestTool.h"
#include "tools/CChalkNew.h"
#include "tools/CCrayonNew.h"
#include "tools/CEraserNew.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaintRoller.h"
#include "tools/CPenNew.h"
#include "tools/CPencilNew.h"
#include "tools/CTubeNew.h"

namespace {

struct sToolEntry
{
    const char* name;
    CToolBase* (*make)();
};

// Each tool issue adds its tool here.
const sToolEntry kTools[] = {
    {"test", []() -> CToolBase* { return new CTestTool; }},
    {"test-pressure",
     []() -> CToolBase* {
         CTestTool* tool = new CTestTool;
         tool->pressureWidth = true;
         return tool;
     }},
    {"pencil", []() -> CToolBase* { return new CPencilNew; }},
    {"pen", []() -> CToolBase* { return new CPenNew; }},
    {"crayon", []() -> CToolBase* { return new CCrayonNew; }},
    {"chalk", []() -> CToolBase* { return new CChalkNew; }},
    {"eraser", []() -> CToolBase* { return new CEraserNew; }},
    {"oil", []() -> CToolBase* { return new COilPaintNew; }},
    {"tube", []() -> CToolBase* { return new CTubeNew; }},
    {"roller", []() -> CToolBase* { return new CPaintRoller; }},
};

int Usage()
{
    std::fprintf(stderr, "usage: stroke_replay SCRIPT OUT.png [--tool NAME] [--size S] [--colour AARRGGBB] "
                         "[--paper GRAIN.png]\ntools:");
    for (const sToolEntry& entry : kTools)
        std::fprintf(stderr, " %s", entry.name);
    std::fprintf(stderr, "\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string scriptPath = argv[1], outPath = argv[2];
    std::string toolName = "test", paper;
    float size = 0.3f;
    uint32_t colour = 0xFF203060u;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--tool")
            toolName = value;
        else if (option == "--size")
            size = std::strtof(value.c_str(), nullptr);
        else if (option == "--colour")
            colour = uint32_t(std::strtoul(value.c_str(), nullptr, 16));
        else if (option == "--paper")
            paper = value;
        else
            return Usage();
    }
    std::ifstream in(scriptPath);
    if (!in)
        return Usage();
    std::stringstream text;
    text << in.rdbuf();
    sReplayScript script;
    std::string problem;
    if (!ParseStrokeScript(text.str(), script, problem)) {
        std::fprintf(stderr, "%s: %s\n", scriptPath.c_str(), problem.c_str());
        return 1;
    }
    // The clock first: the tool's timers start on it.
    FakeClock clock;
    std::unique_ptr<CToolBase> tool;
    for (const sToolEntry& entry : kTools)
        if (toolName == entry.name)
            tool.reset(entry.make());
    if (!tool)
        return Usage();

    CReplayToolHost host;
    host.colour = colour;
    CReplayCanvas canvas;
    if (error err = canvas.Make(script.width, script.height, paper)) {
        std::fprintf(stderr, "canvas: error %d\n", int(err));
        return 2;
    }
    tool->SetSize(size);
    if (error err = ReplayStrokes(canvas, *tool, script, &clock)) {
        std::fprintf(stderr, "painting: error %d\n", int(err));
        return 2;
    }
    if (error err = canvas.WritePng(outPath)) {
        std::fprintf(stderr, "writing %s: error %d\n", outPath.c_str(), int(err));
        return 2;
    }
    return 0;
}
