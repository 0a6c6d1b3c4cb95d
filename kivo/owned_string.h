// A text that kivo keeps a copy of (a row's name and texts, a copied string value), or no
// text at all. Its bytes stay where they are when the string is moved: hosts keep the
// pointers that rowInfo hands out while the array holding the rows grows.
#pragma once

#include <cstddef>
#include <cstring>

namespace KivoUtils {

class OwnedString {
public:
    // No text.
    OwnedString() = default;
    // A copy of text; no text for null.
    explicit OwnedString(const char* text) : bytes(copyOf(text)) {}

    OwnedString(const OwnedString& other) : bytes(copyOf(other.bytes)) {}
    // Takes other's bytes, where they are; other is left with no text.
    OwnedString(OwnedString&& other) noexcept : bytes(other.bytes) { other.bytes = nullptr; }
    OwnedString& operator=(const OwnedString& other) {
        if (this != &other) {
            char* const copy = copyOf(other.bytes);
            delete[] bytes;
            bytes = copy;
        }
        return *this;
    }
    OwnedString& operator=(OwnedString&& other) noexcept {
        if (this != &other) {
            delete[] bytes;
            bytes = other.bytes;
            other.bytes = nullptr;
        }
        return *this;
    }
    ~OwnedString() { delete[] bytes; }

    // The NUL-terminated text, or null when there is none.
    const char* get() const { return bytes; }

private:
    static char* copyOf(const char* text) {
        if (!text) return nullptr;
        const std::size_t size = std::strlen(text) + 1;
        char* const copy = new char[size];
        std::memcpy(copy, text, size);
        return copy;
    }

    char* bytes = nullptr;
};

}  // namespace KivoUtils
