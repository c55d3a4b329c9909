#pragma once
// A skin's font table holds each font as a description: four decimal integers (size, bold,
// italic, underline), each with an optional sign and separated by white space, then white space
// and the face name, which runs to the end of the text.

#include "render/FontDescriptor.h"
#include "runtime/String.h"

// Parses a description into a descriptor of scale 1. Parsing stops at the first field that is
// not a number: the fields read before it keep their values and the rest keep the defaults
// (size 12, no flags, face "Tahoma"). Only when all four numbers are read is the face replaced,
// by whatever follows the white space, which may be nothing.
FontDescriptor parse_font_description(StringView text);
