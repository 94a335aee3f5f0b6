#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Compiles a readable widget layout into the widget data block that a widget of the
// given type code reads from its resource chunk: the 32-bit byte count, then one
// chunk a source line. A line is a tag by its four-character name and its value:
//
//   # the colour picker's frame          a comment
//   xpos 10                              float
//   xszr 2                               number (long); flags are numbers too, 1 true
//   colr 0xFF336699                      a colour: 32-bit, hexadecimal or decimal
//   usrd 0 int 5                         user word: index, "int" or "real", value
//   tex+ 120 0                           two numbers (a string-table id and field)
//   imag "Close button"                  string (quoted when it holds spaces)
//   hier imwg "Close" wdgt "Body"        children, back to front: type and name pairs
//
// Tags are checked against the widget type: the base tags of every widget, then
// those of its class and its base classes. Numbers go out little-endian, tags as the
// little-endian word of the big-endian code, strings as UTF-16 with one extra final
// unit and a 0 unit. False, with "line N: problem", when the source is wrong.
bool CompileLayout(std::string_view source, uint32_t widgetType, std::vector<uint8_t>& block,
                   std::string& message);

// Whether layouts of that widget type can be compiled.
bool IsLayoutWidgetType(uint32_t widgetType);
