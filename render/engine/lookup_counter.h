// Bitmap lookups made on the calling thread. The render threads read it around every ask of a
// texture output: an ask that needed no lookup at a point where the same texture has already
// looked up its bitmap was served by the texture's result cache.
#pragma once

#include <cstdint>

namespace refhost {

inline thread_local std::uint64_t threadBitmapLookups = 0;

}  // namespace refhost
