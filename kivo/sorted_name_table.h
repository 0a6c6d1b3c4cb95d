// Values kept under names, in kivo's own storage: an array of entries sorted by name (byte
// order, as strcmp compares) and searched by halves. The table keeps its own copy of each
// name. Pointers to values last only until the next insertion.
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>

#include "kivo/growing_array.h"
#include "kivo/owned_string.h"

namespace KivoUtils {

template <class V>
class SortedNameTable {
public:
    // The value stored under name, or null (also for a null name).
    V* find(const char* name) {
        const std::size_t at = position(name);
        return holds(at, name) ? &entries[at].value : nullptr;
    }
    const V* find(const char* name) const {
        const std::size_t at = position(name);
        return holds(at, name) ? &entries[at].value : nullptr;
    }

    // Stores value under name and answers true; false, with the table as it was, when name
    // is null or has a value already.
    bool insert(const char* name, V value) {
        if (!name) return false;
        const std::size_t at = position(name);
        if (holds(at, name)) return false;
        entries.insert(at, Entry{OwnedString(name), std::move(value)});
        return true;
    }

    // Stores value under name, in place of the value stored there if any, which is destroyed
    // only once the new one is in its place. A null name stores nothing.
    void assign(const char* name, V value) {
        if (!name) return;
        const std::size_t at = position(name);
        if (holds(at, name)) {
            std::swap(entries[at].value, value);
            return;  // value, now the replaced one, is destroyed here
        }
        entries.insert(at, Entry{OwnedString(name), std::move(value)});
    }

    std::size_t size() const { return entries.size(); }

private:
    struct Entry {
        OwnedString name;
        V value;
    };

    // The first entry whose name does not sort before name; size() when there is none.
    std::size_t position(const char* name) const {
        if (!name) return entries.size();
        std::size_t low = 0;
        std::size_t high = entries.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (std::strcmp(entries[middle].name.get(), name) < 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    }

    bool holds(std::size_t at, const char* name) const {
        return name && at < entries.size() && std::strcmp(entries[at].name.get(), name) == 0;
    }

    GrowingArray<Entry> entries;
};

}  // namespace KivoUtils
