#pragma once

#include <string_view>

class TComponent;

namespace platform {

// Builds `root` from a window description: sets its properties, creates its components (owned by
// root, nested as the description nests them), binds them to root's published fields and binds
// event properties to root's published methods. The description's root class must be root's
// class. On any error it raises EDescriptionError naming `origin` and the line, and leaves root
// without any component it created.
void ReadDescription(TComponent& root, std::string_view origin, std::string_view text);

// The same, with the description compiled in under root's class name.
void ReadDescriptionResource(TComponent& root);

}  // namespace platform
