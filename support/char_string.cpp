#include "support/char_string.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace KivoUtils {

CharStringBuf::CharStringBuf(std::int32_t size) : data(nullptr), refCount(1) { reallocate(size); }

CharStringBuf::~CharStringBuf() {
    std::free(data);
    data = nullptr;
    refCount = 0;
}

char* CharStringBuf::reallocate(std::int32_t size) {
    // A size that is not positive leaves no storage; 0 is the ordinary way to free it.
    if (size <= 0) {
        std::free(data);
        data = nullptr;
        return nullptr;
    }
    const auto bytes = static_cast<std::size_t>(size);
    if (!data) {
        data = static_cast<char*>(std::malloc(bytes));
        return data;
    }
    // realloc keeps the old storage when it fails; the buffer is then left without storage
    // as after a failed malloc, and the old storage is freed rather than lost.
    char* grown = static_cast<char*>(std::realloc(data, bytes));
    if (!grown) std::free(data);
    data = grown;
    return data;
}

void CharStringBuf::destroy() { delete this; }

void CharStringBuf::release() {
    if (--refCount == 0) destroy();
}

std::int32_t copyText(char* destination, const char* source, std::int32_t capacity) {
    if (capacity <= 0) return 0;
    std::int32_t copied = 0;
    if (source) {
        while (copied < capacity - 1 && source[copied] != '\0') {
            destination[copied] = source[copied];
            ++copied;
        }
    }
    destination[copied] = '\0';
    return copied + 1;
}

}  // namespace KivoUtils

namespace {

// Storage sizes are 32-bit signed: a text whose storage would not fit is treated like storage
// that malloc could not supply.
constexpr std::size_t kLongestText = INT32_MAX - 1;

}  // namespace

CharStringHandle::CharStringHandle(const char* text) : buffer(nullptr) {
    if (!text) return;
    const std::size_t length = std::strlen(text);
    if (length > kLongestText) {
        buffer = new KivoUtils::CharStringBuf(0);
        return;
    }
    const auto size = static_cast<std::int32_t>(length + 1);
    buffer = new KivoUtils::CharStringBuf(size);
    if (buffer->data) KivoUtils::copyText(buffer->data, text, size);
}

CharStringHandle::~CharStringHandle() {
    if (buffer) buffer->release();
    buffer = nullptr;
}

void CharStringHandle::reserve(std::int32_t length) {
    const std::int32_t size = length >= 0 && length < INT32_MAX ? length + 1 : 0;
    if (!buffer) {
        buffer = new KivoUtils::CharStringBuf(size);
    } else {
        buffer->reallocate(size);
    }
}

void CharStringHandle::append(const char* text) {
    if (!text) return;
    const char* current = chars();
    const std::size_t added = std::strlen(text);
    const std::size_t kept = current ? std::strlen(current) : 0;
    if (added > kLongestText - kept) {
        reserve(-1);
        return;
    }
    // The handle's own text may be appended to itself: the storage can move in reserve, so
    // such a source is found again by its offset, which realloc keeps.
    const std::less_equal<const char*> notAfter;
    const bool ownText = current && notAfter(current, text) && notAfter(text, current + kept);
    const std::size_t ownOffset = ownText ? static_cast<std::size_t>(text - current) : 0;

    reserve(static_cast<std::int32_t>(kept + added));
    char* data = buffer->data;
    if (!data) return;
    const char* source = ownText ? data + ownOffset : text;
    std::size_t copied = 0;
    while (copied < added && source[copied] != '\0') {
        data[kept + copied] = source[copied];
        ++copied;
    }
    data[kept + copied] = '\0';
}

const char* CharStringHandle::chars() const { return buffer ? buffer->data : nullptr; }
