#pragma once

#include <cstdint>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"

class fCFRef;
class fCFolderRef;
class fCStream;

// The item tags of a size preset file.
enum : uint32_t
{
    kPresetTagWidth = 0xFF003401u,
    kPresetTagHeight = 0xFF003402u,
    kPresetTagResolution = 0xFF003101u,
    kPresetTagUnit = 0xFF003400u,
};

// A named canvas size for the new-painting dialog: width and height in the preset's
// unit, the resolution in pixels per inch and the unit (0 pixels, 1 inches, 2
// millimetres, 3 centimetres). A preset file is a UTF-16LE header line (the text of
// string 3000000285 and a version digit, ended LF CR, no byte-order mark) followed by
// tagged items, in any order, unknown tags skipped, the last of a repeated tag kept.
//
// A preset file is outside input: IsValid holds only for finite values, width and
// height above 0, a resolution of 10 to 6000 and a unit of 0 to 3, so a preset that
// passes never divides by zero or overflows when converted to pixels.
class CVL3SizePreset : public fCCmdTarget
{
public:
    CVL3SizePreset();
    ~CVL3SizePreset() override = default;

    int32_t IsValid() const;

    // Reads the file: its name (without extension) becomes the preset's name. The
    // open error; kErrBadParam when the first line is not the header; kErrInvalidFile
    // for an item whose length is not above 0 or passes the end, or a known item
    // shorter than its value (fields read before stay set); kErrInvalidFile for a
    // file above kMaxFileBytes.
    error LoadFromFile(const fCFRef& file);
    // The same on a stream from its position to its end (the name unchanged), with
    // the string table's header text or the given one.
    error ReadFrom(fCStream& stream);
    error ReadFrom(fCStream& stream, const fCString& header);
    // The header line and the four items, in the order width, height, resolution,
    // unit: 0 or the first write error.
    error WriteTo(fCStream& stream) const;

    // Asks for a name with the save dialog in the user's preset folder (made when
    // missing) and writes the file there durably. A failure is shown to the user
    // with string 3000000385; a cancelled dialog says nothing. Always 0.
    error SaveToFile() const;
    // The user's preset folder: "<application support>/Velmora 2/<string 3000000283>".
    // kErrObjectCreation when it cannot be named or made (create 1).
    static error GetUserFolder(fCFolderRef& folder, int32_t create);
    // The header text (string 3000000285); empty when the table lacks it.
    static fCString HeaderText();

    // Larger files are not presets; they are refused before being read.
    static constexpr int64_t kMaxFileBytes = 65536;

    float mWidth = -1.0f;
    float mHeight = -1.0f;
    float mResolution = -1.0f;
    int32_t mUnit = -1;
    fCString mName;
};
