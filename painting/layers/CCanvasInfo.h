#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"

class CImage;
class CImage8;
class fCFPath;
class fCStream;

// String-table ids of the paper texts.
enum : uint32_t
{
    kStrPapersFolder = 3000000057,    // the folder of paper files, in the user's folder
    kStrPaperFileHeader = 3000000059, // the first line of a paper file
    kStrCanvasesFolder = 3000000065,  // the folder of grain images beside the program
};

// The paper a painting is made on: a name, the name of its grain image, the paper
// colour and opacity level, five grain values and, for papers that carry their own
// texture, an embedded grain image. Kept in paper files (a header line, then tagged
// chunks 0 to 9) and handed to layers, which take the grain as an 8-bit map.
//
// A paper names its grain image by an image resource's name or by the file name
// of an image in the program's Canvases folder or the user's papers folder: a
// name from a document or paper file never reaches any other path.
class CCanvasInfo : public fCBaseObject
{
public:
    CCanvasInfo() = default;
    virtual ~CCanvasInfo() = default;

    CCanvasInfo(const CCanvasInfo&) = delete;
    CCanvasInfo& operator=(const CCanvasInfo&) = delete;

    // Reads a paper file from its start: 6 for a null stream or a first line that
    // is not the header; 17 for a chunk whose length is not positive or that ends
    // past the end of the stream; stream errors unchanged. Fields read before a failure keep
    // their new values.
    error Read(fCStream* stream);
    // One chunk's payload by tag; tags above 9 read nothing.
    error ReadField(fCStream* stream, uint32_t tag);
    // Writes the paper file from the stream's start: 6 for a null stream, 24 when
    // the header text is missing from the string table (nothing written).
    error Write(fCStream* stream);
    // Writes the paper file to the path (emptied first).
    error SaveToFile(const fCFPath& path);

    // The grain image as an opaque grey 32-bit image the caller owns, or null: the
    // embedded image when paperName is empty, else the image resource of that
    // name, else the image file of that name in the Canvases folder or the user's
    // papers folder (a regular file within the image pixel limit).
    CImage* GetGrainImage() const;
    // The 8-bit grain map the caller owns, or null.
    CImage8* MakeGrainMap() const;

    // The file name that a paper name stands for: its last path component when
    // that is one item (IsSingleComponentName), else empty.
    static fCString GrainFileName(const fCString& paperName);

    bool HasEmbeddedGrain() const;

    fCString name;
    fCString paperName;
    CPixel paperColour{0xFFFFFFFAu};
    int32_t paperOpacity = 255;
    float grainValue4 = 0.5f;
    float grainValue5 = 0.0f;
    float grainValue2 = 0.5f;
    float grainValue1 = 0.3f;
    float grainValue3 = 0.0f;
    CImage8* grainImage = nullptr; // borrowed, never deleted here
    int32_t version = 1;
    int32_t shareGrain = 0;
};
