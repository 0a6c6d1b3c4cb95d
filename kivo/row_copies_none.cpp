// kivo.dll in Microsoft's ABI: its hosts have a C++ runtime of their own and list rows with
// rowInfo, so no copy of a row in the C++ library's types is kept.
#include "kivo/row_copies.h"

namespace KivoUtils {

RowCopies* newRowCopies() { return nullptr; }

void deleteRowCopies(RowCopies*) {}

void addRowCopy(RowCopies*, const KivoParamRowInfo&) {}

const KivoParamRow* rowCopy(const RowCopies*, int) { return nullptr; }

}  // namespace KivoUtils
