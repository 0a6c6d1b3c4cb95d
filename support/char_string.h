// A small text type for building file paths: a handle on a counted heap buffer of bytes.
#pragma once

#include <cstdint>

namespace KivoUtils {

// A heap buffer of characters whose storage is exactly the size last asked for. The object
// comes from the library's allocation; its storage from malloc/realloc and may be null.
class CharStringBuf {
public:
    explicit CharStringBuf(std::int32_t size);
    CharStringBuf(const CharStringBuf&) = delete;
    CharStringBuf& operator=(const CharStringBuf&) = delete;

    // Sets the storage to exactly size bytes (0 frees it); answers the new data, or null.
    virtual char* reallocate(std::int32_t size);
    // Destroys the buffer and frees the object.
    virtual void destroy();
    // Drops one reference; the last one destroys the buffer.
    void release();

    char* data;
    std::int32_t refCount;

protected:
    virtual ~CharStringBuf();
};

// Bounded copy: at most capacity - 1 characters and a NUL; answers the characters copied
// plus one, or 0 (writing nothing) when capacity <= 0.
std::int32_t copyText(char* destination, const char* source, std::int32_t capacity);

}  // namespace KivoUtils

class CharStringHandle {
public:
    // text may be null: the handle is then empty.
    explicit CharStringHandle(const char* text);
    ~CharStringHandle();
    CharStringHandle(const CharStringHandle&) = delete;
    CharStringHandle& operator=(const CharStringHandle&) = delete;

    // Appends text (null: nothing); the storage becomes exactly the combined length + 1.
    void append(const char* text);
    // Makes the storage exactly length + 1 bytes.
    void reserve(std::int32_t length);
    // The text, or null when the handle has no buffer or its buffer no storage.
    const char* chars() const;

    KivoUtils::CharStringBuf* buffer;
};
