#pragma once

#include <string_view>

#include "DescriptionTree.h"

namespace platform {

// Reads the text of a window description:
//   # a comment
//   Form1: TForm1            an object: its name and class
//     Caption = "Form1"      a property: a whole number, a "quoted text", an identifier or
//     Font.Style = []        a [set, of, identifiers]
//     Button1: TButton       deeper indentation (two spaces a level) nests an object
// Raises EDescriptionError with `origin` and the line number on anything else.
DescriptionObject ParseDescription(std::string_view origin, std::string_view text);

}  // namespace platform
