// The out-of-line error paths that GCC 12's libstdc++ headers call and GCC 8's libstdc++
// (GLIBCXX_3.4.25, the oldest the Linux library loads with) does not define. The plug-in
// carries its own, local to it by the version script, so that no inline code of the
// standard headers binds a newer GLIBCXX version. Each throws what libstdc++'s throws.
#include <new>

namespace std {

// GLIBCXX_3.4.29: std::allocator<T>::allocate of more elements than a size_t can count
// (reached only from code the optimizer has not removed, as in unoptimized builds). The
// reserved name is the one the headers call.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
void __throw_bad_array_new_length() { throw bad_array_new_length(); }

}  // namespace std
