#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"

class CCanvasInfo;

// The description of a painting that a new canvas is made from: its size in cells,
// its name and file, whether it has changes not saved, the tracing image to load with
// it (empty for none), its paper (null for the default paper), its resolution in
// pixels per inch and its size unit. The controller keeps one for the open painting;
// the paper is borrowed. The file is held as its path: a save names a file that does
// not exist yet, which a resolved reference could not name.
struct CProjectInfo
{
    static constexpr int32_t kDefaultWidth = 800;
    static constexpr int32_t kDefaultHeight = 600;
    // The name of a painting that has none yet; like a missing string-table text it
    // begins with "%%".
    static constexpr const char16_t* kNoName = u"%%%";
    // The resolutions a painting may have: the controller holds its project's within
    // them, so a document declares no other.
    static constexpr float kMinResolution = 10.0f;
    static constexpr float kMaxResolution = 6000.0f;
    // The last unit (centimetres); 0 (pixels) is the first and the default.
    static constexpr int32_t kLastUnit = 3;

    // A resolution or unit set, held to those a document may declare: a resolution
    // within the limits (NaN is the low end); a unit other than the four is pixels.
    static constexpr float HeldResolution(float value)
    {
        return value >= kMaxResolution ? kMaxResolution : value > kMinResolution ? value : kMinResolution;
    }
    static constexpr int32_t HeldUnit(int32_t value) { return value >= 0 && value <= kLastUnit ? value : 0; }

    int32_t width = kDefaultWidth;
    int32_t height = kDefaultHeight;
    fCString name{kNoName};
    fCString filePath;
    int32_t modified = 0;
    fCString tracingPath;
    const CCanvasInfo* paper = nullptr;
    float resolution = 72.0f;
    // The unit its size is shown in: 0 pixels, 1 inches, 2 millimetres, 3 centimetres.
    int32_t unit = 0;

    // Whether the name is a real one: not empty and not beginning with "%%".
    bool HasName() const
    {
        return !name.IsEmpty() && !(name.GetLength() >= 2 && name[0] == u'%' && name[1] == u'%');
    }
};
