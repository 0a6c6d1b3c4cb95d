// The out-of-line error paths of mingw-w64's libstdc++, whose headers the 32-bit Windows build
// in Microsoft's ABI uses without the library (its compiled code follows the GNU ABI). They
// are reached only for sizes no container of the library comes near; no standard exception
// may leave a module, so each ends the process.
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace std {

void __throw_bad_alloc() { abort(); }
void __throw_length_error(const char*) { abort(); }
void __throw_logic_error(const char*) { abort(); }
void __throw_out_of_range(const char*) { abort(); }
void __throw_out_of_range_fmt(const char*, ...) { abort(); }
void __throw_invalid_argument(const char*) { abort(); }
void __throw_bad_array_new_length() { abort(); }

}  // namespace std
