#pragma once

#include <cstdint>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"

class CImage;
namespace platform {
class PrintSession;
}

// Prints the painting: one printer kept for the run (whose page layout the page
// set-up changes), and the painting centred on one page at its real size, one pixel
// covering 72 / resolution points; a painting larger than the page's printable area
// is made smaller to fit it, and an alert says so. A member of the controller, which
// drives it with kMsgPrint.
class CQLRPrintManager : public fCCmdTarget
{
public:
    static constexpr float kDefaultResolution = 75.0f;
    static constexpr float kMinResolution = 10.0f;
    static constexpr float kMaxResolution = 3000.0f;

    CQLRPrintManager() = default;
    ~CQLRPrintManager() override;
    CQLRPrintManager(const CQLRPrintManager&) = delete;
    CQLRPrintManager& operator=(const CQLRPrintManager&) = delete;

    // Handles nothing.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // Makes the printing session kept for the run: 0, or kErrObjectCreation.
    error Initialise();
    // The page set-up dialog: 0, or kErrObjectCreation when it cannot be shown or
    // there is no session; whether the user accepted is not told.
    error PageSetup();
    // The document's resolution in pixels per inch, held to 10..3000 (not a number
    // counts as 10).
    void SetResolution(float resolution);
    float GetResolution() const { return mResolution; }
    // The print dialog, then the image on one page. Always 0: a cancelled dialog, an
    // image without pixels or a failed job print nothing and tell nothing. The name
    // names the job.
    error PrintImage(const fCString& name, CImage* image);
    int32_t IsValid() const { return mValid; }

private:
    platform::PrintSession* mSession = nullptr; // owned
    int32_t mValid = 0;
    float mResolution = kDefaultResolution;
};
