#include "kivo/sorted_name_table.h"

#include <cstdio>
#include <utility>

#include "tests/kivo/checks.h"
#include "tests/kivo/container_tests.h"
#include "tests/kivo/counted_allocation.h"

namespace {

using checks::check;
using checks::liveBlocks;
using checks::same;
using KivoUtils::OwnedString;
using KivoUtils::SortedNameTable;

constexpr int kNames = 500;

void nameOf(int i, char (&name)[16]) { std::snprintf(name, sizeof name, "row%03d", i); }

// Names inserted out of order (211 and 500 share no factor, so every name comes once) are all
// found across the table's growth; names between, before and after them are not.
void checkInsertAndLookup() {
    SortedNameTable<int> table;
    char name[16];
    int refused = 0;
    for (int k = 0; k < kNames; ++k) {
        const int i = (k * 211) % kNames;
        nameOf(i, name);
        refused += !table.insert(name, i);
    }
    check(refused == 0 && table.size() == kNames, "%d names: %d refused, %d kept", kNames, refused,
          static_cast<int>(table.size()));
    int lost = 0;
    for (int i = 0; i < kNames; ++i) {
        nameOf(i, name);
        const int* found = table.find(name);
        lost += !found || *found != i;
    }
    check(lost == 0, "%d names lost or with another value", lost);

    const char* const missing[] = {"", "a", "row", "row00", "row0000", "row4995", "row5", "zzz"};
    for (const char* absent : missing) {
        check(table.find(absent) == nullptr, "no value under \"%s\"", absent);
    }
    check(table.find(nullptr) == nullptr && !table.insert(nullptr, 1), "a null name has no value");

    check(!table.insert("row123", -1) && *table.find("row123") == 123 && table.size() == kNames,
          "inserting a name that has a value changes nothing");
    const SortedNameTable<int>& constant = table;
    check(constant.find("row000") && *constant.find("row000") == 0, "a constant table finds too");
}

void checkOwnCopiesOfNames() {
    SortedNameTable<int> table;
    char name[] = "file";
    table.insert(name, 1);
    name[0] = 'm';
    check(table.find("file") && !table.find("mile"), "the table keeps its own copy of a name");
}

// assign: a new name is inserted in its place, a known one gets the new value, the old value
// is destroyed, and nothing is left behind.
void checkAssign() {
    const long before = liveBlocks();
    {
        SortedNameTable<OwnedString> table;
        table.assign("label", OwnedString("one"));
        table.assign("file", OwnedString("wood.png"));
        table.assign("label", OwnedString("two"));
        check(table.size() == 2 && same(table.find("label")->get(), "two") &&
                  same(table.find("file")->get(), "wood.png"),
              "assign replaces a name's value and inserts a new name");
        // The entries' block, two names and two values: the replaced value is gone.
        check(liveBlocks() - before == 5, "the replaced value is freed (%ld blocks)",
              liveBlocks() - before);
        table.assign(nullptr, OwnedString("none"));
        check(table.size() == 2, "assign stores nothing under a null name");
    }
    check(liveBlocks() == before, "the table frees its names and values (%ld blocks)",
          liveBlocks() - before);
}

}  // namespace

void checkSortedNameTable() {
    checkInsertAndLookup();
    checkOwnCopiesOfNames();
    checkAssign();
}
