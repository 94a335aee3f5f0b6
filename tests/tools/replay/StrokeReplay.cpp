/*
 * Turns script text into strokes, feeds them to a tool, then renders, saves or hashes what was
 * painted. Make must succeed before the other canvas calls, since it creates the layer and fills
 * the target record that ReplayStrokes hands to the tool and HashReplayCells reads through. Errors
 * go straight back to the caller at the first failing step.
 */
#include "tests/tools/replay/StrokeReplay.h"

#include <sstream>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/layers/CLayer.h"
#include "tests/support/FakeClock.h"

bool ParseStrokeScript(const std::string& text, sReplayScript& script, std::string& problem)
{
    // Drops whatever an earlier parse left, so a reused script starts at the default size with no
    // strokes.
    script = sReplayScript();
    std::istringstream lines(text);
    std::string line;
    int32_t number = 0;
    bool open = false;
    while (std::getline(lines, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        // Blank and comment lines yield no word and are skipped, but still count towards the line
        // number in problem.
        std::istringstream fields(line);
        // The classic locale keeps the dot as decimal point whatever the global locale is.
        fields.imbue(std::locale::classic());
        std::string word;
        if (!(fields >> word))
            continue;
        auto fail = [&](const char* what) {
            problem = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (word == "canvas") {
            if (!(fields >> script.width >> script.height) || script.width <= 0 || script.height <= 0 ||
                script.width > 8000 || script.height > 8000)
                return fail("canvas needs a width and a height of 1 to 8000");
            continue;
        }
        if (word == "stroke") {
            script.strokes.emplace_back();
            open = true;
            continue;
        }
        sReplaySample sample;
        // The first word has already been taken from fields, so a sample is read again from the
        // start of the line.
        std::istringstream values(line);
        values.imbue(std::locale::classic());
        CStrokePoint& p = sample.point;
        p.altitude = 1.0f;
        if (!(values >> sample.timeMs >> p.x >> p.y >> p.pressure))
            return fail("a sample is: time x y pressure [altitude azimuth flag]");
        // Nested so that each optional field is read only after the one before it; a line ending
        // after the pressure keeps altitude 1.
        if (values >> p.altitude)
            if (values >> p.azimuth)
                values >> p.flag;
        // Samples before any stroke line open a stroke of their own.
        if (!open) {
            script.strokes.emplace_back();
            open = true;
        }
        script.strokes.back().push_back(sample);
    }
    // Catches a stroke line followed directly by another or by the end; a script with no strokes
    // at all passes.
    for (const std::vector<sReplaySample>& stroke : script.strokes)
        if (stroke.empty()) {
            problem = "a stroke without samples";
            return false;
        }
    return true;
}

CReplayCanvas::~CReplayCanvas()
{
    // Runs before the members are destroyed, so the canvas and grain image still exist here;
    // target only borrows these two.
    delete mCells;
    delete mGrain;
}

error CReplayCanvas::Make(int32_t width, int32_t height, const std::string& grainFile)
{
    canvas.SetHost(&host);
    if (error err = canvas.Initialise())
        return err;
    CProjectInfo info;
    info.width = width;
    info.height = height;
    if (!grainFile.empty()) {
        if (error err = LoadImage(fCString(grainFile.c_str()), &mPaperGrain))
            return err;
        mPaper.grainImage = &mPaperGrain;
        info.paper = &mPaper;
    }
    if (error err = canvas.NewCanvas(info))
        return err;
    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    if (!layer)
        return kErrObjectCreation;
    // The layer's own grain wins over the canvas's default.
    CImage8* grain = layer->GetGrainImage() ? layer->GetGrainImage() : canvas.GetDefaultGrain();
    mCells = new CPaintCellNav(layer->GetCellMap());
    mGrain = new CImNav8(grain);
    if (!mCells || !mGrain || !mGrain->IsLocked())
        return kErrOutOfMemory;
    target.layerCells = mCells;
    target.grain = mGrain;
    // A grain value of 0.5 gives a weight of 256.
    target.grainDepth = RoundHalfAway(layer->GetGrainValue2() * 512.0f);
    target.grainStep = GrainStep(layer->GetGrainValue4());
    return kNoErr;
}

error CReplayCanvas::Render()
{
    return canvas.RenderLayer(kRenderAllLayers, 0);
}

error CReplayCanvas::WritePng(const std::string& path)
{
    // Rendering first brings the display image up to date with the strokes.
    if (error err = Render())
        return err;
    sImageSaveSettings settings;
    return SaveImage(fCString(path.c_str()), canvas.GetDisplayImage(), fCString(u"PNG"), &settings);
}

error ReplayStrokes(CReplayCanvas& canvas, CToolBase& tool, const sReplayScript& script, FakeClock* clock)
{
    constexpr uint64_t kStartMicros = 1000000;
    for (const std::vector<sReplaySample>& stroke : script.strokes) {
        canvas.canvas.BeginUndoStep();
        for (size_t i = 0; i < stroke.size(); ++i) {
            // Set before the tool call; a sample at 12.5 ms puts the clock at 1012500.
            if (clock)
                clock->Set(kStartMicros + uint64_t(stroke[i].timeMs * 1000.0));
            CStrokePoint point = stroke[i].point;
            error err = kNoErr;
            // Three samples give start, add, end; two give start, end; a single one is both
            // started and ended with the same point.
            if (i == 0)
                err = tool.StartStroke(&canvas.canvas, &canvas.target, &point);
            if (err == kNoErr && i > 0 && i + 1 < stroke.size())
                err = tool.AddStrokePoint(&canvas.canvas, &canvas.target, &point, 1);
            if (err == kNoErr && i + 1 == stroke.size())
                err = tool.EndStroke(&canvas.canvas, &canvas.target, &point);
            if (err) {
                // Closes the undo step on failure too, but returns the stroke's error.
                canvas.canvas.EndUndoStep();
                return err;
            }
        }
        if (error err = canvas.canvas.EndUndoStep())
            return err;
    }
    return kNoErr;
}

uint64_t HashReplayCells(CReplayCanvas& canvas, int32_t top, int32_t width, int32_t height, uint64_t seed)
{
    uint64_t hash = seed;
    CPaintCellNav& cells = *canvas.target.layerCells;
    for (int32_t y = top; y < top + height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const CPaintCell* cell = cells.MoveToCached(x, y);
            // A missing tile hashes as a default cell.
            const CPaintCell value = cell ? *cell : CPaintCell{};
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
            // Passing one call's result as the next seed continues the hash: rows 0 to 9, then 10
            // to 19, equal rows 0 to 19 at once.
            for (size_t k = 0; k < sizeof value; ++k)
                hash = (hash ^ bytes[k]) * 1099511628211ull;
        }
    cells.Release();
    return hash;
}
