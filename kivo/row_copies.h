// Copies of a description's rows as KivoParamRow, the form in the C++ library's types that
// row() and findRow() hand out. Only hosts that share kivo's C++ runtime (the Linux build and
// the mingw-w64 one) can use that form, so only their kivo keeps the copies (row_copies.cpp);
// kivo.dll in Microsoft's ABI, which exports neither row() nor findRow(), keeps none
// (row_copies_none.cpp) and holds its rows in its own containers alone.
#pragma once

#include "host/parameter_list.h"

namespace KivoUtils {

class RowCopies;

// The copies of one description; null where the build keeps none.
RowCopies* newRowCopies();
// Null is ignored.
void deleteRowCopies(RowCopies* copies);
// Appends the copy of the row that info lists; nothing where the build keeps no copies.
void addRowCopy(RowCopies* copies, const KivoParamRowInfo& info);
// The copy of the row at index (a position that addRowCopy filled); it stays where it is
// while further rows are added. Null where the build keeps no copies.
const KivoParamRow* rowCopy(const RowCopies* copies, int index);

}  // namespace KivoUtils
