#pragma once

// Length-prefixed byte strings (a count byte, then at most 255 bytes, no terminator),
// converted in place in the caller's buffer.

// Turns the C string s into a length-prefixed string: its bytes move up one place and
// the count goes first; a text longer than 255 bytes is cut to 255. An empty text is
// left as it is (its 0 byte already reads as a count of 0). Returns s, or null for null.
char* CStringToPString(char* s);

// Turns the length-prefixed string p into a C string: the counted bytes move down one
// place and a 0 byte follows them. Returns p, or null for null.
unsigned char* PStringToCString(unsigned char* p);
