#pragma once

#include <string>
#include <string_view>

#include "Fennik/Files/fCStream.h"
#include "buildtools/frfpack/PayloadEncoders.h"

// Builds a resource file from its readable manifest:
//
//   version 3                                   # the 'vers' chunk, written first
//   text  4050  "Greeting"  text "Hello there"  # type, id, name, encoder, its words
//   blob  7     -           hex  00 01 ff       # '-' is the empty name
//
// A type is four characters; an id a signed 32-bit number; the name any word. A
// type and id, or a type and name, may appear once. False with a message naming
// the line when the manifest is wrong; the stream then holds a partial file.
bool PackResourceFile(std::string_view manifest, const sEncodeContext& context, fCStream& out,
                      std::string& message);

// Builds a string table from its readable source, one record a line:
//
//   3000000037  VL3_StringFileLanguage  English
//   3000000000+104  -  "Open|Close|Quit"     # '-' is the empty name; '|' is kept
//
// Ids are unsigned 32-bit numbers and may appear once; so may each non-empty name.
bool PackStringTable(std::string_view source, fCStream& out, std::string& message);
