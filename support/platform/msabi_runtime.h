// The start-up of a module built in Microsoft's ABI without a C runtime library: the static
// initializers of the .CRT$XC* table and a module-local exit list for static destructors.
#pragma once

namespace msabi {

// Runs the module's static initializers in the order the linker laid them out.
void runInitializers();
// Runs the functions registered with atexit since the module started, last one first.
void runExitList();

}  // namespace msabi
