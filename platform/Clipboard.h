#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The system clipboard (Qt's QClipboard) and files dropped on a window. The clipboard
// holds one item whose data comes in flavours named by MIME type ("text/plain",
// "image/png", "application/pdf", ...). These work only once the platform application
// exists (the event loop's Main has made it); before, reads find no clipboard and
// writes fail.
namespace platform {

// ---- text ---------------------------------------------------------------------------
// Puts the text (UTF-16 units) as the clipboard's only content. False when there is
// no clipboard.
bool SetClipboardText(std::u16string_view text);

enum class ClipboardState : int32_t
{
    kNoClipboard = 0, // no platform application
    kNoFlavour = 1,   // the clipboard has no such data
    kPresent = 2
};
// The clipboard's text as UTF-16 units, as the other program gave it (not normalised).
ClipboardState GetClipboardText(std::u16string& text);

// ---- data by flavour ---------------------------------------------------------------------
struct ClipboardFlavour
{
    std::string mimeType;
    std::vector<uint8_t> bytes;
};
// Replaces the clipboard's content by one item with these flavours. False when there
// is no clipboard.
bool SetClipboardItem(const std::vector<ClipboardFlavour>& flavours);
// The number of items (0 or 1); -1 when there is no clipboard.
int32_t CountClipboardItems();
// Whether the item offers the flavour.
bool ClipboardHasFlavour(int32_t item, std::string_view mimeType);
// The flavour's bytes; false when the item does not offer it.
bool GetClipboardFlavour(int32_t item, std::string_view mimeType, std::vector<uint8_t>& bytes);

// ---- PDF ------------------------------------------------------------------------------
// The first page of a PDF document held in memory (Qt PDF), drawn at 72 pixels per
// inch. The data must stay alive and unchanged while the page is used.
class PdfFirstPage
{
public:
    PdfFirstPage();
    ~PdfFirstPage();
    PdfFirstPage(const PdfFirstPage&) = delete;
    PdfFirstPage& operator=(const PdfFirstPage&) = delete;

    // False when the data is no readable PDF or has no page.
    bool Open(const uint8_t* data, size_t size);
    // The page's media box in points.
    double Width() const;
    double Height() const;
    // Draws the page over transparent pixels, scaled to width x height: 32-bit words
    // with alpha in the high byte (B, G, R, A in memory), premultiplied by alpha.
    // False when it cannot be drawn.
    bool Render(int32_t width, int32_t height, void* pixels, int32_t rowBytes);

private:
    struct Impl;
    Impl* mImpl;
};

// ---- dropped files ---------------------------------------------------------------------------
// The local paths of a drop's "text/uri-list" data, in order: file: URLs only (folders
// alike), percent-decoded; other lines and comments are passed over.
std::vector<std::u16string> PathsFromUriList(std::string_view uriList);

// Where the paths of a drop go; it answers whether the drop was taken. Setting one
// while the platform application exists also makes every window that shows accept
// drops, and takes the drops that carry "text/uri-list" before the windows see them
// (an application-wide event filter), so a window needs no drop code of its own.
using DropReceiver = bool (*)(const std::vector<std::u16string>& paths);
void SetDropReceiver(DropReceiver receiver);
DropReceiver GetDropReceiver();
// For a window that handles drops itself: hands the drop's "text/uri-list" data to the
// receiver; false without one or when it refused the drop.
bool DeliverDroppedUriList(std::string_view uriList);

} // namespace platform
