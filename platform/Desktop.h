#pragma once

#include <string_view>

// Opening things with the user's default applications.
namespace platform {

// Opens a URL with the application the desktop chooses for it: a web browser for an
// http or https address, the file's own application (a file manager for a folder) for
// a file URL. Only those three schemes are opened; a text that is not a well-formed
// URL, any other scheme, a web address without a host and a file URL of another
// computer are refused. False when refused, without a graphical session, or when the
// desktop could not open it.
bool OpenWithSystem(std::u16string_view url);

// Tests capture the requests in place of opening anything: the hook gets every URL
// that passed the checks and its answer is the result. A null hook opens again.
using OpenHook = bool (*)(std::u16string_view url, void* user);
void SetOpenHook(OpenHook hook, void* user);

} // namespace platform
