#pragma once

#include <cstdint>
#include <string>

// Printing through Qt: one printer kept for the run, whose page layout the page
// set-up dialog changes and every print uses, and the print dialog before each job.
namespace platform {

enum class PrintResult
{
    kDone,      // printed, or the page set-up accepted
    kCancelled, // the user closed a dialog without going on
    kFailed,    // no application object or display, or the job could not be made
};

// The pixels to print: 32-bit words with alpha in the high byte (B, G, R, A in memory),
// premultiplied by alpha, as the program's images hold them.
struct PrintPixels
{
    const void* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
};

// Where a print put the image, in points from the paper's top left corner.
struct PrintPlacement
{
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool fitted = false; // made smaller to fit the printable area
};

class PrintSession
{
public:
    PrintSession();
    ~PrintSession();
    PrintSession(const PrintSession&) = delete;
    PrintSession& operator=(const PrintSession&) = delete;

    // The page set-up dialog on the kept printer: kFailed when it cannot be shown.
    PrintResult PageSetup();
    // The print dialog, then one page with the image drawn at pointsPerPixel points a
    // pixel, centred on the paper: its corner at half the page (whole points) less
    // half the image's printed size, rounded towards zero. An image larger than the
    // page's printable area (the paper within its margins) is made smaller to fit it,
    // keeping its proportions, and centred in it. Nothing is printed when the dialog
    // is cancelled or fails. On kDone, a given placement says where the image went.
    PrintResult PrintCentred(const PrintPixels& image, double pointsPerPixel, const std::u16string& jobName,
                             PrintPlacement* placement = nullptr);

private:
    struct Impl;
    Impl* mImpl = nullptr;
};

// Tests answer the dialogs themselves: while a driver is set, no dialog shows; the
// page set-up takes PageSetup's answer and a print goes, as PDF, to the file Print
// names (false: the dialog was cancelled). Null shows the dialogs again.
class PrintDialogDriver
{
public:
    virtual ~PrintDialogDriver() = default;
    virtual bool PageSetup() = 0;
    virtual bool Print(std::u16string& pdfPath) = 0;
};
void SetPrintDialogDriver(PrintDialogDriver* driver);

} // namespace platform
