/*
 * Stores each described row as a KivoParamRow in order of addition, so a copy's index equals its
 * row's position in the description.
 */
#include "kivo/row_copies.h"

#include <deque>
#include <utility>

namespace KivoUtils {

// A deque, so that copies handed out stay put while rows are added.
class RowCopies {
public:
    std::deque<KivoParamRow> rows;
};

RowCopies* newRowCopies() { return new RowCopies; }

void deleteRowCopies(RowCopies* copies) { delete copies; }

void addRowCopy(RowCopies* copies, const KivoParamRowInfo& info) {
    if (!copies) return;
    KivoParamRow row{};
    row.name = info.name;
    row.kind = info.kind;
    row.intDefault = info.intDefault;
    row.floatDefault = info.floatDefault;
    row.colorDefault = info.colorDefault;
    row.pluginType = info.pluginType;
    // Tells a text that was not given from an empty one: null gives false, "" gives true. A null
    // pointer is never assigned to the text itself.
    row.hasDescription = info.description != nullptr;
    if (info.description) row.description = info.description;
    row.extra = info.extra;
    row.hasSecondText = info.secondText != nullptr;
    if (info.secondText) row.secondText = info.secondText;
    copies->rows.push_back(std::move(row));
}

const KivoParamRow* rowCopy(const RowCopies* copies, int index) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (!copies || index < 0 || index >= static_cast<int>(copies->rows.size())) return nullptr;
    return &copies->rows[static_cast<std::size_t>(index)];
}

}  // namespace KivoUtils
