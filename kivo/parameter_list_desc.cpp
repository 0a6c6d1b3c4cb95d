/*
 * Builds and answers queries about an ordered table of parameter rows, the schema that parameter
 * lists are created from. Each add call turns its arguments into one row, and a shared step
 * refuses duplicate names and appends the rest. Rows are only ever appended, so a row's index
 * stays valid for the life of the table, and the lists rely on this to match their value slots to
 * rows. Lookups go from name to index to row, with -1 and null standing for a miss.
 */
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

#include "host/parameter_list.h"
#include "host/plugin_desc.h"

namespace KivoUtils {

// The parameter list puts these words into its refusals, such as: parameter "size" is float, not
// integer.
const char* kindName(KivoParamKind kind) {
    switch (kind) {
        case KivoParamKind::Int:
            return "integer";
        case KivoParamKind::Bool:
            return "boolean";
        case KivoParamKind::Float:
            return "float";
        case KivoParamKind::TextureFloat:
            return "float texture";
        case KivoParamKind::Texture:
            return "texture";
        case KivoParamKind::Plugin:
            return "plugin";
        case KivoParamKind::OutputTexture:
            return "output texture";
        case KivoParamKind::OutputTextureFloat:
            return "output float texture";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "unknown";
}

// A deque, so that rows handed out by row() and findRow() stay put while rows are added.
struct KivoParameterListDesc::Rows {
    std::deque<KivoParamRow> list;
    // Maps a name to its position in list; the two grow together in addRow.
    std::unordered_map<std::string, int> index;
};

namespace {

KivoParamRow makeRow(const char* name, KivoParamKind kind, int extra, const char* description,
                     const char* secondText) {
    // Value-initialised, so the defaults that a kind does not set hold no indeterminate values.
    KivoParamRow row{};
    row.name = name;
    row.kind = kind;
    row.pluginType = 0;
    // The flag keeps a null text apart from an empty one, which the string alone cannot do;
    // rowInfo turns it back into null.
    row.hasDescription = description != nullptr;
    if (description) row.description = description;
    row.extra = extra;
    row.hasSecondText = secondText != nullptr;
    if (secondText) row.secondText = secondText;
    return row;
}

}  // namespace

KivoParameterListDesc::KivoParameterListDesc() : rows(new Rows) {}

KivoParameterListDesc::~KivoParameterListDesc() { delete rows; }

// Answers 0 for a name already present and leaves the first row as it was. Adding "a", "b" and "a"
// again answers 1, 1, 0, and "b" keeps index 1.
int KivoParameterListDesc::addRow(KivoParamRow&& row) {
    if (rows->index.count(row.name)) return 0;
    // The index entry comes first: the size before the append is the new row's position, and the
    // move afterwards may empty row.name.
    rows->index.emplace(row.name, static_cast<int>(rows->list.size()));
    rows->list.push_back(std::move(row));
    return 1;
}

int KivoParameterListDesc::addParamInt(const char* name, int defaultValue, int extra,
                                       const char* description, const char* secondText) {
    // Checked before makeRow, which assigns the name to a string and so must not get null.
    if (!name) return 0;
    KivoParamRow row = makeRow(name, KivoParamKind::Int, extra, description, secondText);
    row.intDefault = defaultValue;
    return addRow(std::move(row));
}

int KivoParameterListDesc::addParamBool(const char* name, bool defaultValue, int extra,
                                        const char* description, const char* secondText) {
    if (!name) return 0;
    KivoParamRow row = makeRow(name, KivoParamKind::Bool, extra, description, secondText);
    // Booleans share the integer default as 0 or 1, since the list writes them to int members.
    row.intDefault = defaultValue ? 1 : 0;
    return addRow(std::move(row));
}

int KivoParameterListDesc::addParamFloat(const char* name, float defaultValue, int extra,
                                         const char* description, const char* secondText) {
    if (!name) return 0;
    KivoParamRow row = makeRow(name, KivoParamKind::Float, extra, description, secondText);
    row.floatDefault = defaultValue;
    return addRow(std::move(row));
}

int KivoParameterListDesc::addParamTextureFloat(const char* name, float defaultValue, int extra,
                                                const char* description, const char* secondText) {
    if (!name) return 0;
    KivoParamRow row = makeRow(name, KivoParamKind::TextureFloat, extra, description, secondText);
    // The number stays in the row as a description; a list's bound texture pointer still starts
    // out null.
    row.floatDefault = defaultValue;
    return addRow(std::move(row));
}

int KivoParameterListDesc::addParamTexture(const char* name, const AColor& defaultValue, int extra,
                                           const char* description, const char* secondText) {
    if (!name) return 0;
    KivoParamRow row = makeRow(name, KivoParamKind::Texture, extra, description, secondText);
    row.colorDefault = defaultValue;
    return addRow(std::move(row));
}

int KivoParameterListDesc::addParamPlugin(const char* name, PluginId requiredInterface, int extra,
                                          const char* description, const char* secondText) {
    if (!name) return 0;
    KivoParamRow row = makeRow(name, KivoParamKind::Plugin, extra, description, secondText);
    row.pluginType = requiredInterface;
    return addRow(std::move(row));
}

// Output rows take no integer; -1 stands in for it, as the plug-ins pass for input rows.
int KivoParameterListDesc::addOutputParamTexture(const char* name, const char* description,
                                                 const char* secondText) {
    if (!name) return 0;
    return addRow(makeRow(name, KivoParamKind::OutputTexture, -1, description, secondText));
}

int KivoParameterListDesc::addOutputParamTextureFloat(const char* name, const char* description,
                                                      const char* secondText) {
    if (!name) return 0;
    return addRow(makeRow(name, KivoParamKind::OutputTextureFloat, -1, description, secondText));
}

int KivoParameterListDesc::registerParameters(KivoPluginHost* host, KivoPluginDesc* desc) {
    return host ? host->addParameterRows(desc, this) : 0;
}

// The list keeps a pointer to this description, which must therefore outlive it. The caller
// releases the list with deleteParameterList.
KivoParameterList* KivoParameterListDesc::newParameterList() { return new KivoParameterList(this); }

void KivoParameterListDesc::deleteParameterList(KivoParameterList* list) { delete list; }

int KivoParameterListDesc::rowCount() const { return static_cast<int>(rows->list.size()); }

const KivoParamRow* KivoParameterListDesc::row(int index) const {
    // findRow depends on this test: an unknown name arrives here as -1 and comes out as null.
    if (index < 0 || index >= rowCount()) return nullptr;
    return &rows->list[static_cast<std::size_t>(index)];
}

int KivoParameterListDesc::rowIndex(const char* name) const {
    if (!name) return -1;
    auto found = rows->index.find(name);
    return found == rows->index.end() ? -1 : found->second;
}

const KivoParamRow* KivoParameterListDesc::findRow(const char* name) const {
    return row(rowIndex(name));
}

// Fills info with pointers into the row's own strings, not copies, so they last only as long as
// this description. On a bad index or null info it answers 0 and writes nothing.
int KivoParameterListDesc::rowInfo(int index, KivoParamRowInfo* info) const {
    const KivoParamRow* found = row(index);
    if (!found || !info) return 0;
    info->name = found->name.c_str();
    info->kind = found->kind;
    info->intDefault = found->intDefault;
    info->floatDefault = found->floatDefault;
    info->colorDefault = found->colorDefault;
    info->pluginType = found->pluginType;
    info->description = found->hasDescription ? found->description.c_str() : nullptr;
    info->extra = found->extra;
    info->secondText = found->hasSecondText ? found->secondText.c_str() : nullptr;
    return 1;
}

}  // namespace KivoUtils
