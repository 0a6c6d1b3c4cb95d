/*
 * Checks OwnedString by comparing addresses as well as texts, and by counting live blocks before,
 * during and after each scope. The address tells a copy from a move; the count tells whether a
 * replaced text was freed. The inner scopes end before the last count, so the destructors have run
 * by then.
 */
#include "kivo/owned_string.h"

#include <utility>

#include "tests/kivo/checks.h"
#include "tests/kivo/container_tests.h"
#include "tests/kivo/counted_allocation.h"

namespace {

using checks::check;
using checks::liveBlocks;
using checks::same;
using KivoUtils::OwnedString;

void checkCopiesOfTexts() {
    const long before = liveBlocks();
    {
        char source[] = "wood.png";
        const OwnedString kept(source);
        source[0] = 'X';
        check(same(kept.get(), "wood.png") && kept.get() != source,
              "a string keeps a copy of its text, not the caller's bytes");
        check(OwnedString().get() == nullptr && OwnedString(nullptr).get() == nullptr,
              "no text from nothing and from null");
        const OwnedString empty("");
        check(same(empty.get(), ""), "an empty text is a text");
        // The two blocks are those of kept and empty: an empty text needs one for its terminator,
        // and the temporaries above held none.
        check(liveBlocks() == before + 2, "one block for each text, none for no text (%ld)",
              liveBlocks() - before);
    }
    check(liveBlocks() == before, "strings free their texts (%ld left)", liveBlocks() - before);
}

// A move hands over the bytes where they are (rowInfo's texts rely on it); a copy has bytes of
// its own; each assignment frees what it replaces.
void checkCopyMoveAndOwnership() {
    const long before = liveBlocks();
    {
        OwnedString first("first");
        OwnedString copy(first);
        check(same(copy.get(), "first") && copy.get() != first.get(),
              "a copy has bytes of its own");

        // first holds null after the move, so its address is noted before.
        const char* const bytes = first.get();
        OwnedString moved(std::move(first));
        // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is checked
        check(moved.get() == bytes && first.get() == nullptr,
              "a move takes the bytes where they are and leaves no text behind");
        check(liveBlocks() == before + 2, "a move allocates nothing (%ld blocks)",
              liveBlocks() - before);

        // The temporary brings a third block for a moment; the count is back at two once the old
        // copy of "first" is gone.
        copy = OwnedString("second");
        check(same(copy.get(), "second") && liveBlocks() == before + 2,
              "a move assignment frees the text it replaces (%ld blocks)", liveBlocks() - before);
        moved = copy;
        check(
            same(moved.get(), "second") && moved.get() != copy.get() && liveBlocks() == before + 2,
            "a copy assignment frees the text it replaces (%ld blocks)", liveBlocks() - before);
        // Source and target are one object here: an assignment that freed its old text first would
        // copy from freed bytes or end up with none.
        OwnedString& alias = moved;
        moved = alias;
        moved = std::move(alias);
        check(same(moved.get(), "second"), "assigning a string to itself keeps its text");
        // Only moved still holds a text, hence one block.
        copy = OwnedString();
        check(copy.get() == nullptr && liveBlocks() == before + 1,
              "assigning no text frees the text (%ld blocks)", liveBlocks() - before);
    }
    check(liveBlocks() == before, "nothing is left after the strings (%ld blocks)",
          liveBlocks() - before);
}

}  // namespace

void checkOwnedString() {
    checkCopiesOfTexts();
    checkCopyMoveAndOwnership();
}
