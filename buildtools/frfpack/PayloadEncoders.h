#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "buildtools/frfpack/SourceText.h"

// What an encoder may use besides its words: the folder that file names are
// relative to, and the list of files read, for the build's dependency file.
struct sEncodeContext
{
    std::string baseFolder;
    std::vector<std::string>* dependencies = nullptr;
    uint32_t chunkType = 0;  // the type of the chunk being encoded
    int32_t fileVersion = 1; // the file's version line; 1 without one
};

// Turns the words behind the encoder's name into a chunk's payload. False with a
// message when the words do not fit the encoder.
using PayloadEncoder = bool (*)(const sEncodeContext& context, const std::vector<sSourceWord>& words,
                                std::vector<uint8_t>& payload, std::string& message);

// The encoder of that name, or null. Each kind of resource brings its own:
//   hex  <bytes>   raw bytes in hexadecimal pairs ("00 0a ff" or "000aff")
//   file <path>    raw bytes of a file, the path relative to the source's folder
//   text <text>    one text as the text resource reads it: UTF-16 units, then a
//                  0 unit that ends the line inside the payload
//   image <path>   an image resource ('imag'): the 32-bit length of an image file
//                  (PNG, JPEG, ...; checked by its first bytes), then the file
//   imagelist owned|shared <names...>
//                  an image list ('imlt', 'iml8'): whether it owns its images, the
//                  count, and the names of its image resources as UTF-16 lines
//   textlist <exclusivity> <entries...>
//                  a text list ('txlt'): the exclusivity word, the count, then the
//                  entries as the file's version lays them out: version 1 one text
//                  each, version 2 a text and its id, version 3 a string id and
//                  its field number
//   font <path>    a font ('font'): the 32-bit size of a font file (OpenType,
//                  TrueType or Type 1; checked by its first bytes), then the file
//   sound <path>   a sound ('audi'): the 32-bit size of a WAV file (checked for
//                  its RIFF and WAVE marks), then the file
//   layout <path>  a widget's layout ('wdgt', 'imwg', ...): the readable layout
//                  file compiled into the widget data block of the chunk's type
PayloadEncoder FindPayloadEncoder(std::string_view name);
