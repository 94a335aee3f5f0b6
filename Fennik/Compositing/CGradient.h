#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fTypes.h"

class CImageBase;
class CResourceIndex;
class fCStream;

// One colour point of a gradient: a colour at a position from 0 (start) to 1 (end).
struct CGradientPoint
{
    CPixel colour = 0xFF000000u;
    float position = 0.0f;
};

// A colour gradient: points sorted by position and a lookup table of 4097 colours
// rebuilt from them whenever they have changed and a colour is next asked for.
// Entry k holds the colour at position k / 4095; entry 4096 stays 0 and is only
// ever read with weight 0.
//
// In the 16-bit-value form (mSixteenBit set) the table holds grey values for
// single-channel users: alpha in bits 24-31 and the value ((R + G + B) / 3) * 257
// in bits 0-15. The points themselves always stay ordinary colours.
//
// The fields are open to the gradient's owners: fast renderers read mTable
// directly once BuildTable has made it current.
class CGradient : public fCResourceObject
{
public:
    enum : int32_t
    {
        kEased = -1,
        kLinear = 0,
        kSpline = 1
    };

    static constexpr int32_t kTableSize = 4097;
    static constexpr int32_t kLastEntry = 4095;
    // The largest fixed-point position of GetColour: entry 4095 in 12.8 fixed point.
    static constexpr uint32_t kMaxFixedPosition = 4095u * 256u;
    // Readers refuse more points than the table has entries.
    static constexpr int32_t kMaxReadPoints = 4096;

    CGradient(const CPixel& from, const CPixel& to);
    ~CGradient() override;

    // A black-to-white gradient with the points of a 'grad' resource added (see
    // GetFromRes); null when it cannot be made or loaded. The caller owns it.
    static CGradient* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CGradient* NewFromRes(const fCString& name, fCStream* stream = nullptr,
                                 CResourceIndex* index = nullptr);

    // Finds the 'grad' chunk of that id or name (a null stream: the application's
    // resource file with its index) and adds its records to the points. 6 without
    // any stream, the search's code (kErrResourceNotFound), else ReadResource's result.
    virtual error GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index);
    virtual error GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index);
    // The stream form: tag 'grad', version 1, the 16-bit flag, the mode and the points.
    virtual error Read(fCStream* stream);
    virtual error Write(fCStream* stream);
    // The body of a 'grad' resource: a count, then colour and position per record,
    // added onto the current points.
    virtual error ReadResource(fCStream* stream);

    // Makes the points, flag and mode those of other; the table, id and name stay.
    CGradient& Copy(const CGradient& other);

    // Places a point: position 0 replaces the first point, 1 <= position < 2 the
    // last, an equal position replaces that point, any other is inserted before the
    // first point not below it. Answers the index, or -1 when nothing was placed
    // (a position above every point, NaN, or no memory).
    int32_t AddPoint(const CPixel& colour, float position);
    int32_t AddPoint(const CPixel& colour, int32_t i, int32_t n);
    // A point with the colour the gradient shows there now.
    int32_t InsertPoint(float position);
    // A point with the colour's red, green and blue and the alpha shown there now.
    int32_t SetColourAt(const CPixel& colour, float position);
    int32_t SetColourAt(const CPixel& colour, int32_t i, int32_t n);
    // A point with the red, green and blue shown there now and the given alpha.
    int32_t SetAlphaAt(int32_t alpha, float position);
    void RemovePoint(int32_t index);
    // Removes the |b - a - 1| points from index a + 1 on; 6 and nothing removed
    // when they do not lie inside the list.
    error RemovePoints(int32_t a, int32_t b);

    void BuildTable();

    // Position in 12.8 fixed point over the table, 0 .. kMaxFixedPosition; larger
    // positions answer entry 4095.
    CPixel GetColour(uint32_t position);
    // Position 0..1; outside it (or NaN) the nearer end.
    CPixel GetColour(float position);
    // Step i of n equal steps; n <= 0 answers entry 0, steps outside 0..n-1 the
    // nearer end.
    CPixel GetColour(int32_t i, int32_t n);

    // Fills the whole image from left to right (vertical 0) or top to bottom,
    // over a board of 4 x 4 grey and white squares when checker is set. 5 when
    // the image cannot be locked.
    error RenderToImage(CImageBase* image, int32_t vertical, int32_t checker);

    CPixel mTable[kTableSize];
    fCArray<CGradientPoint> mPoints;
    int32_t mDirty = 1;
    int32_t mSixteenBit = 0;
    int32_t mInterpolation = kLinear;

private:
    // The table entry a point contributes in the current form.
    uint32_t EntryColour(CPixel colour) const;
    // Entries from .. from + span - 1 running from a toward b (c the colour after b).
    void FillSpan(int32_t from, int32_t span, uint32_t a, uint32_t b, uint32_t c);
    CPixel Interpolate(uint32_t position);
    void MakeCurrent()
    {
        if (mDirty)
            BuildTable();
    }
};
