// Prints where a test program's window and buttons land on a screen of a given density, as JSON,
// from the library itself: the forms layer's layout of the form, scaled by the backends' rule.
// The Python harness reads places from it (harness/layout.py) rather than from the description.
//
//   form_layout DESCRIPTION PIXELS-PER-INCH
//     {"name": "Form1", "caption": "Form1", "design_pixels_per_inch": 120, "font_pixels": 13,
//      "window": [left, top, width, height],
//      "buttons": [{"name": "Button1", "caption": "Button1", "rect": [left, top, width, height]}, ...]}
//     The buttons come in tab order; the window's size is the client area on X11 and in a
//     terminal, the whole window on Windows (see WindowLayout).
//   form_layout scale VALUE NUMERATOR DENOMINATOR
//     VALUE * NUMERATOR / DENOMINATOR by the same rule, for sizes that are no form's.
//
// The description is one of the programs' (app/Unit1.desc, FaultForm.desc, LargeFontForm.desc):
// its form's class must be one this tool is built with.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FaultForm.h"
#include "FormLayout.h"
#include "FormPlaces.h"
#include "Unit1.h"
#include "platform/Exception.h"
#include "platform/TButton.h"
#include "platform/WindowDescription.h"
#include "platform/seam/TextLayout.h"

namespace {

struct KnownForm {
  const char* class_name;
  std::function<std::unique_ptr<TForm>()> make;
};
const KnownForm kForms[] = {
    {"TForm1", [] { return std::make_unique<TForm1>(nullptr); }},
    {"TFaultForm", [] { return std::make_unique<TFaultForm>(nullptr); }},
    {"TLargeFontForm", [] { return std::make_unique<TLargeFontForm>(nullptr); }},
};

bool ReadNumber(std::string_view text, int& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

// The class the description's root object names: "Form1: TForm1" on its first line that is
// neither blank nor a comment.
std::string RootClass(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) return {};
    std::string name = line.substr(colon + 2);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    return name;
  }
  return {};
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string Rect(int left, int top, int width, int height) {
  return "[" + std::to_string(left) + ", " + std::to_string(top) + ", " + std::to_string(width) + ", " +
         std::to_string(height) + "]";
}

int PrintLayout(const char* path, int pixels_per_inch) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  if (!file) {
    std::fprintf(stderr, "form_layout: cannot read the description %s\n", path);
    return 1;
  }
  const std::string text = contents.str();
  const std::string root_class = RootClass(text);
  for (const KnownForm& known : kForms) {
    if (root_class != known.class_name) continue;
    const std::unique_ptr<TForm> form = known.make();
    platform::ReadDescription(*form, path, text);
    const platform::WindowLayout layout = places::FormOnScreen(*form, pixels_per_inch);
    const std::vector<TButton*> buttons = platform::ButtonsInTabOrder(*form);
    std::string json = "{\"name\": " + Quoted(form->Name().View()) + ", \"caption\": " + Quoted(layout.caption) +
                       ", \"design_pixels_per_inch\": " + std::to_string(form->PixelsPerInch) +
                       ", \"font_pixels\": " + std::to_string(layout.font_pixels) +
                       ", \"window\": " + Rect(layout.left, layout.top, layout.width, layout.height) + ", \"buttons\": [";
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
      const platform::ButtonLayout& button = layout.buttons[i];
      json += std::string(i > 0 ? ", " : "") + "{\"name\": " + Quoted(buttons[i]->Name().View()) +
              ", \"caption\": " + Quoted(button.caption) +
              ", \"rect\": " + Rect(button.left, button.top, button.width, button.height) + "}";
    }
    std::printf("%s]}\n", json.c_str());
    return 0;
  }
  std::fprintf(stderr, "form_layout: %s: its form's class \"%s\" is none this tool knows (TForm1, TFaultForm)\n", path,
               root_class.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int numbers[3] = {};
    if (argc == 5 && std::string_view(argv[1]) == "scale" && ReadNumber(argv[2], numbers[0]) &&
        ReadNumber(argv[3], numbers[1]) && ReadNumber(argv[4], numbers[2]) && numbers[2] != 0) {
      std::printf("%d\n", platform::Scale(numbers[0], numbers[1], numbers[2]));
      return 0;
    }
    if (argc == 3 && ReadNumber(argv[2], numbers[0]) && numbers[0] > 0) return PrintLayout(argv[1], numbers[0]);
  } catch (const Exception& failure) {
    std::fprintf(stderr, "form_layout: %s\n", failure.what());
    return 1;
  }
  std::fprintf(stderr, "usage: form_layout DESCRIPTION PIXELS-PER-INCH | form_layout scale VALUE NUMERATOR DENOMINATOR\n");
  return 2;
}
