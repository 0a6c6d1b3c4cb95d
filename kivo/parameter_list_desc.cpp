/*
 * Keeps a plug-in's parameter rows and answers lookups by position or by name. The add methods
 * build a Row of one kind, set its default and hand it to Rows::add, which enters it in the name
 * index, the list and the copies at one shared position. A name is first turned into that
 * position; rowInfo then reads the list, while row and findRow read the copies. Rows are only
 * appended here, so a position stays valid for as long as the description lives.
 */
#include <utility>

#include "host/parameter_list.h"
#include "host/plugin_desc.h"
#include "kivo/growing_array.h"
#include "kivo/owned_string.h"
#include "kivo/row_copies.h"
#include "kivo/sorted_name_table.h"

namespace KivoUtils {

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
    // Reached only by a value that matches none of the cases, such as a number cast to the enum.
    return "unknown";
}

namespace {

// One row as kivo keeps it. Only the default of the row's kind is meaningful, as in
// KivoParamRow; description and secondText hold no text when none was given.
struct Row {
    OwnedString name;
    KivoParamKind kind = KivoParamKind::Int;
    // Serves boolean rows as well, as 0 or 1.
    int intDefault = 0;
    // Serves both float and float texture rows.
    float floatDefault = 0.0f;
    AColor colorDefault{};
    // For a plug-in row, the id of the interface it requires; 0 in rows of other kinds.
    PluginId pluginType = 0;
    OwnedString description;
    int extra = 0;
    OwnedString secondText;
};

// Fills what all kinds share and leaves the defaults at their initial values, so the caller sets
// the one its kind uses before adding the row. The texts are copied, so the caller's buffers need
// not outlive the call.
Row makeRow(const char* name, KivoParamKind kind, int extra, const char* description,
            const char* secondText) {
    Row row;
    row.name = OwnedString(name);
    row.kind = kind;
    row.description = OwnedString(description);
    row.extra = extra;
    row.secondText = OwnedString(secondText);
    return row;
}

// The texts point into the row's own strings, whose bytes stay put when rows move.
void describe(const Row& row, KivoParamRowInfo* info) {
    info->name = row.name.get();
    info->kind = row.kind;
    info->intDefault = row.intDefault;
    info->floatDefault = row.floatDefault;
    info->colorDefault = row.colorDefault;
    info->pluginType = row.pluginType;
    info->description = row.description.get();
    info->extra = row.extra;
    info->secondText = row.secondText.get();
}

}  // namespace

struct KivoParameterListDesc::Rows {
    Rows() : copies(newRowCopies()) {}
    ~Rows() { deleteRowCopies(copies); }
    // Not copyable: copies is an owning raw pointer, and a second Rows holding it would delete it
    // again.
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    // Appends row and answers 1, or 0 when a row of its name exists already.
    int add(Row&& row) {
        // Taken before the append, this is the index the row is about to get: with two rows in the
        // list, the third gets position 2.
        const int position = static_cast<int>(list.size());
        // The index goes first because its insertion is also the duplicate test: a name already
        // taken returns here with list and copies unchanged, and the earlier row stands. The table
        // copies the name, so row can still be moved afterwards.
        if (!index.insert(row.name.get(), position)) return 0;
        list.append(std::move(row));
        KivoParamRowInfo info;
        // Described from the list, since row has been moved from and no longer holds its texts.
        describe(list[static_cast<std::size_t>(position)], &info);
        addRowCopy(copies, info);
        return 1;
    }

    // Null outside the list, which includes the -1 that rowIndex answers for an unknown name.
    const Row* at(int position) const {
        return position >= 0 && position < static_cast<int>(list.size())
                   ? &list[static_cast<std::size_t>(position)]
                   : nullptr;
    }

    GrowingArray<Row> list;
    // The position in list of each row, by its name.
    SortedNameTable<int> index;
    RowCopies* copies;
};

KivoParameterListDesc::KivoParameterListDesc() : rows(new Rows) {}

KivoParameterListDesc::~KivoParameterListDesc() { delete rows; }

// Like the other add methods, answers 1 when the row was added and 0 when the name is null or
// already taken by a row of any kind.
int KivoParameterListDesc::addParamInt(const char* name, int defaultValue, int extra,
                                       const char* description, const char* secondText) {
    if (!name) return 0;
    Row row = makeRow(name, KivoParamKind::Int, extra, description, secondText);
    row.intDefault = defaultValue;
    return rows->add(std::move(row));
}

int KivoParameterListDesc::addParamBool(const char* name, bool defaultValue, int extra,
                                        const char* description, const char* secondText) {
    if (!name) return 0;
    Row row = makeRow(name, KivoParamKind::Bool, extra, description, secondText);
    // Stored as an integer because a parameter list reads integer and boolean rows through the
    // same int value.
    row.intDefault = defaultValue ? 1 : 0;
    return rows->add(std::move(row));
}

int KivoParameterListDesc::addParamFloat(const char* name, float defaultValue, int extra,
                                         const char* description, const char* secondText) {
    if (!name) return 0;
    Row row = makeRow(name, KivoParamKind::Float, extra, description, secondText);
    row.floatDefault = defaultValue;
    return rows->add(std::move(row));
}

int KivoParameterListDesc::addParamTextureFloat(const char* name, float defaultValue, int extra,
                                                const char* description, const char* secondText) {
    if (!name) return 0;
    Row row = makeRow(name, KivoParamKind::TextureFloat, extra, description, secondText);
    row.floatDefault = defaultValue;
    return rows->add(std::move(row));
}

int KivoParameterListDesc::addParamTexture(const char* name, const AColor& defaultValue, int extra,
                                           const char* description, const char* secondText) {
    if (!name) return 0;
    Row row = makeRow(name, KivoParamKind::Texture, extra, description, secondText);
    row.colorDefault = defaultValue;
    return rows->add(std::move(row));
}

int KivoParameterListDesc::addParamPlugin(const char* name, PluginId requiredInterface, int extra,
                                          const char* description, const char* secondText) {
    if (!name) return 0;
    Row row = makeRow(name, KivoParamKind::Plugin, extra, description, secondText);
    row.pluginType = requiredInterface;
    return rows->add(std::move(row));
}

// Output rows take no integer; -1 stands in for it, as the plug-ins pass for input rows.
int KivoParameterListDesc::addOutputParamTexture(const char* name, const char* description,
                                                 const char* secondText) {
    if (!name) return 0;
    return rows->add(makeRow(name, KivoParamKind::OutputTexture, -1, description, secondText));
}

int KivoParameterListDesc::addOutputParamTextureFloat(const char* name, const char* description,
                                                      const char* secondText) {
    if (!name) return 0;
    return rows->add(makeRow(name, KivoParamKind::OutputTextureFloat, -1, description, secondText));
}

// Without a host nothing is registered and the answer is 0; otherwise the answer is the host's
// own.
int KivoParameterListDesc::registerParameters(KivoPluginHost* host, KivoPluginDesc* desc) {
    return host ? host->addParameterRows(desc, this) : 0;
}

// The list keeps a pointer to this description and reads its rows on later calls, so the
// description must outlive any use of the list.
KivoParameterList* KivoParameterListDesc::newParameterList() { return new KivoParameterList(this); }

void KivoParameterListDesc::deleteParameterList(KivoParameterList* list) { delete list; }

int KivoParameterListDesc::rowCount() const { return static_cast<int>(rows->list.size()); }

// Null for a position out of range, and for every position in a build that keeps no copies;
// rowInfo works in both.
const KivoParamRow* KivoParameterListDesc::row(int index) const {
    return rowCopy(rows->copies, index);
}

int KivoParameterListDesc::rowIndex(const char* name) const {
    const int* found = rows->index.find(name);
    // The table finds nothing for a null name, so that gives -1 too.
    return found ? *found : -1;
}

const KivoParamRow* KivoParameterListDesc::findRow(const char* name) const {
    // An unknown name passes -1 on to row, which answers null for it.
    return row(rowIndex(name));
}

// On 0, info is left as it was. On 1, its text pointers borrow the row's own strings, so they last
// as long as the description and must not be freed by the caller.
int KivoParameterListDesc::rowInfo(int index, KivoParamRowInfo* info) const {
    const Row* found = rows->at(index);
    if (!found || !info) return 0;
    describe(*found, info);
    return 1;
}

}  // namespace KivoUtils
