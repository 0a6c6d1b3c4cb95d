// An allocator that leaves the elements a container makes room for uninitialised, for buffers
// whose every element is written before it is read: a frame's pixels, which the render threads
// write bucket by bucket, so that no thread zero-fills the whole frame first.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace refhost {

template <typename T>
class DefaultInitAllocator {
    static_assert(std::is_trivially_default_constructible_v<T>,
                  "only for elements that need no construction");

public:
    using value_type = T;

    DefaultInitAllocator() = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }

    // Default-initialises: for the trivial types allowed here, nothing is written.
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T, typename U>
bool operator==(const DefaultInitAllocator<T>&, const DefaultInitAllocator<U>&) {
    return true;
}
template <typename T, typename U>
bool operator!=(const DefaultInitAllocator<T>&, const DefaultInitAllocator<U>&) {
    return false;
}

}  // namespace refhost
