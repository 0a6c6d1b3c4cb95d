// An array of kivo's own that grows as elements are added: the elements sit in one block of
// the module's heap, which doubles when it is full. Elements move (by their move
// constructor, which must not throw) when the block grows or an insertion shifts them, so
// pointers to elements last only until the next change.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace KivoUtils {

template <class T>
class GrowingArray {
public:
    GrowingArray() = default;
    GrowingArray(const GrowingArray&) = delete;
    GrowingArray& operator=(const GrowingArray&) = delete;
    // Takes other's elements, block and all; other is left empty.
    GrowingArray(GrowingArray&& other) noexcept
        : elements(other.elements), count(other.count), capacity(other.capacity) {
        other.release();
    }
    GrowingArray& operator=(GrowingArray&& other) noexcept {
        if (this != &other) {
            destroy();
            elements = other.elements;
            count = other.count;
            capacity = other.capacity;
            other.release();
        }
        return *this;
    }
    ~GrowingArray() { destroy(); }

    std::size_t size() const { return count; }
    T& operator[](std::size_t index) { return elements[index]; }
    const T& operator[](std::size_t index) const { return elements[index]; }
    T* begin() { return elements; }
    T* end() { return elements + count; }
    const T* begin() const { return elements; }
    const T* end() const { return elements + count; }

    // Adds value after the last element.
    void append(T value) { insert(count, std::move(value)); }

    // Puts value at position (at most size()); the elements from there on move up one place.
    void insert(std::size_t position, T value) {
        if (count == capacity) {
            grow(position, value);
            return;
        }
        if (position == count) {
            new (elements + count) T(std::move(value));
        } else {
            new (elements + count) T(std::move(elements[count - 1]));
            for (std::size_t i = count - 1; i > position; --i) {
                elements[i] = std::move(elements[i - 1]);
            }
            elements[position] = std::move(value);
        }
        ++count;
    }

private:
    static constexpr std::size_t kFirstCapacity = 8;

    // Moves the elements into a block twice the size, with value at position among them.
    void grow(std::size_t position, T& value) {
        const std::size_t larger = capacity ? 2 * capacity : kFirstCapacity;
        // A count whose block the address space cannot hold is refused the way this module's
        // allocator refuses any request it cannot serve.
        const std::size_t bytes = larger <= static_cast<std::size_t>(-1) / sizeof(T)
                                      ? larger * sizeof(T)
                                      : static_cast<std::size_t>(-1);
        T* const block = static_cast<T*>(::operator new(bytes));
        for (std::size_t i = 0; i < position; ++i) new (block + i) T(std::move(elements[i]));
        new (block + position) T(std::move(value));
        for (std::size_t i = position; i < count; ++i) {
            new (block + i + 1) T(std::move(elements[i]));
        }
        const std::size_t moved = count;
        destroy();
        elements = block;
        count = moved + 1;
        capacity = larger;
    }

    void destroy() {
        for (std::size_t i = count; i > 0; --i) elements[i - 1].~T();
        ::operator delete(elements);
        release();
    }

    void release() {
        elements = nullptr;
        count = 0;
        capacity = 0;
    }

    T* elements = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
};

}  // namespace KivoUtils
