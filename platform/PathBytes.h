#pragma once

#include <string>

// Helpers on file-system paths as bytes, shared by the file operations inside
// platform/ only.
namespace platform::detail {

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string ParentOf(std::string path);
// The file a link at the path points to, with every link resolved; the path itself
// when no link is there or the link dangles.
std::string LinkTarget(const std::string& path);
// Renames without ever replacing what is at the target (names relative to the folder
// handles, or AT_FDCWD). File systems without the no-replace rename fall back to a
// test followed by a plain rename.
bool RenameNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to);

} // namespace platform::detail
