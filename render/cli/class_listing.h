// The registered plug-in classes with their parameter rows, as kivo_render --describe lists
// them: as text, one row per line, or as JSON.
#pragma once

#include <string>

#include "render/engine/class_registry.h"

namespace refhost {

// "class NAME" lines, each followed by its rows: "  name  kind  default  \"description\"".
std::string describeClasses(const ClassTable& classes);

// {"classes": [{"name": ..., "parameters": [{"name", "kind", "default", "description"}]}]};
// "default" is a number, a boolean or an [r, g, b, alpha] array, absent for outputs, and for
// plug-in rows "interface" gives the interface the row takes; "description" only where the
// row has one.
std::string describeClassesAsJson(const ClassTable& classes);

}  // namespace refhost
