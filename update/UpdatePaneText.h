#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

// What the update panes share: their texts from the string table, and the checks on
// what the update server sends before it is shown or opened.

// A field of a string-table text; empty without a table or when the entry is
// missing.
fCString UpdatePaneText(uint32_t id, int32_t field = 0);

// Whether the address is an http or https address with something after the scheme.
// Only such addresses from the server are ever opened.
bool IsWebAddress(const fCString& address);

// Opens a web address in the browser: kErrBadParam, and nothing opened, for anything
// that is not one (a file: or other address); else OpenURL's answer.
error OpenWebAddress(const fCString& address);

// A status text from the server as one line: cut at its first line break, trimmed of
// spaces and tabs, at most kMaxStatusChars characters.
constexpr int32_t kMaxStatusChars = 500;
fCString OneStatusLine(const fCString& text);
