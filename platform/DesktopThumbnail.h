#pragma once

#include <cstdint>
#include <string_view>

// The picture that file managers show for a saved document: the freedesktop
// thumbnail cache, $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails without it), holds
// one PNG a document in normal/ (at most 128 pixels on its longer side) and large/
// (at most 256), named by the MD5 of the document's file URI, with the URI and the
// document's modification time in its Thumb::URI and Thumb::MTime text chunks. A
// picture smaller than a size is kept at its own size.
namespace platform {

// Writes both thumbnails of the document at the path (UTF-16, as for the file
// manager), which must exist, from width x height pixels rowBytes apart (32-bit words
// with alpha in the high byte, straight colour). Each file is written beside its name
// and renamed into place, mode 0600; missing folders are made with mode 0700. False
// when either could not be written. The cache is a courtesy to the desktop: a save
// never fails because of it.
bool WriteDesktopThumbnail(std::u16string_view documentPath, const void* pixels, int32_t width,
                           int32_t height, int32_t rowBytes);

} // namespace platform
