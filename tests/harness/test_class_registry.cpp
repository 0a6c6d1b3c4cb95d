/*
 * Looks a class up by comparing names, and checks bitmapClass and className for null before strcmp
 * reads the text.
 */
#include "tests/harness/test_class_registry.h"

#include <cstring>

namespace harness {

PluginDesc* TestClassRegistry::findPluginDesc(const char* className) {
    return bitmapClass && className && std::strcmp(className, "BitmapBuffer") == 0 ? bitmapClass
                                                                                   : nullptr;
}

}  // namespace harness
