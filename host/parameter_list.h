// The host library's parameter machinery: the description of a plug-in class's parameter
// rows, and the per-instance list that keeps the instance's bound members current.
#pragma once

#include <string>

#include "host/kivo_api.h"
#include "host/types.h"

class PluginBase;

namespace KivoUtils {

class KivoPluginDesc;
class KivoPluginHost;
class KivoPluginParameter;
class KivoParameterList;
class TextureInterface;
class TextureFloatInterface;

enum class KivoParamKind {
    Int,
    Bool,
    Float,
    TextureFloat,
    Texture,
    Plugin,
    OutputTexture,
    OutputTextureFloat,
};

// Name of a kind as a host shows it ("integer", "boolean", ...).
KIVO_API const char* kindName(KivoParamKind kind);

// One row of a description, as a host lists it. Only the default of the row's kind is
// meaningful: intDefault for integer and boolean rows, floatDefault for float and float
// texture rows, colorDefault for texture rows, pluginType for plug-in rows.
struct KivoParamRow {
    std::string name;
    KivoParamKind kind;
    int intDefault;
    float floatDefault;
    AColor colorDefault;
    PluginId pluginType;
    bool hasDescription;
    std::string description;
    // The integer and the second text given when the row was added; kept, not interpreted.
    int extra;
    bool hasSecondText;
    std::string secondText;
};

// The parameter rows of one plug-in class, in the order they were added.
class KIVO_API KivoParameterListDesc {
public:
    KivoParameterListDesc();
    ~KivoParameterListDesc();
    KivoParameterListDesc(const KivoParameterListDesc&) = delete;
    KivoParameterListDesc& operator=(const KivoParameterListDesc&) = delete;

    // Each appends one row and answers 1, or 0 for a null name or when a row of that name
    // exists already (the description is left as it is then).
    // description may be null; extra and secondText are kept but not interpreted.
    int addParamInt(const char* name, int defaultValue, int extra, const char* description,
                    const char* secondText);
    int addParamBool(const char* name, bool defaultValue, int extra, const char* description,
                     const char* secondText);
    int addParamFloat(const char* name, float defaultValue, int extra, const char* description,
                      const char* secondText);
    int addParamTextureFloat(const char* name, float defaultValue, int extra,
                             const char* description, const char* secondText);
    int addParamTexture(const char* name, const AColor& defaultValue, int extra,
                        const char* description, const char* secondText);
    // requiredInterface: the interface that a connected plug-in is expected to answer.
    int addParamPlugin(const char* name, PluginId requiredInterface, int extra,
                       const char* description, const char* secondText);
    int addOutputParamTexture(const char* name, const char* description, const char* secondText);
    int addOutputParamTextureFloat(const char* name, const char* description,
                                   const char* secondText);

    // Hands the rows to host for desc (through its addParameterRows); answers its result, 0
    // for a null host.
    int registerParameters(KivoPluginHost* host, KivoPluginDesc* desc);

    // A list for one new instance, with every row at its default; never null.
    KivoParameterList* newParameterList();
    // Destroys a list made by newParameterList, with the values stored in it; null is ignored.
    void deleteParameterList(KivoParameterList* list);

    // Host side: the rows in order.
    int rowCount() const;
    // Rows stay where they are while further rows are added; null outside [0, rowCount).
    const KivoParamRow* row(int index) const;
    // The row of that name, or null (also for a null name).
    const KivoParamRow* findRow(const char* name) const;
    // Position of the row of that name, or -1.
    int rowIndex(const char* name) const;

private:
    struct Rows;
    int addRow(KivoParamRow&& row);
    Rows* rows;
};

// The parameters of one instance. The plug-in binds its members with setParamCache and the
// list keeps each bound member equal to the parameter's current value: the row's default
// while unset, null for an unconnected plug-in or texture. The host sets values with the
// set* operations below while no query of the instance runs.
class KIVO_API KivoParameterList {
public:
    // Binds member to the row of that name and writes the row's current value into it at
    // once. Answers 1, or 0 when the name has no row of a kind that fits the member (the
    // member is left as it is then). Integer members serve integer and boolean rows, float
    // members float rows; texture, float texture and plug-in rows bind pointers of their
    // kind. Several members may be bound to one row; binding one member twice keeps it once.
    // The list writes a bound member only here and when the host sets or resets its row.
    int setParamCache(const char* name, int* member);
    int setParamCache(const char* name, float* member);
    int setParamCache(const char* name, PluginBase** member);
    int setParamCache(const char* name, TextureInterface** member);
    int setParamCache(const char* name, TextureFloatInterface** member);
    // Names the interface of the instance that answers for an output row; 1, or 0 when the
    // name has no output row of that kind.
    int setOutputParamCache(const char* name, TextureInterface* output);
    int setOutputParamCache(const char* name, TextureFloatInterface* output);

    // Stores a copy of value (a clone when the value is cloneable, else a copy of its text)
    // under value's own name; 1, or 0 for a null value, a null name or a value that can be
    // neither cloned nor copied.
    int setParameter(KivoPluginParameter* value);
    // The value stored under name by setParameter, or null. It belongs to the list and lives
    // until the next setParameter under that name or the list's deletion.
    KivoPluginParameter* getParam(const char* name);

    // Host side. Each answers true when the value was taken and every member bound to the
    // row now holds it; otherwise it changes nothing and, when error is given, says why
    // ("unknown parameter ...", "wrong kind ..."). setInt also serves boolean rows, storing
    // the integer unchanged, since a boolean cache may give meaning to values above 1.
    // A null texture or plug-in disconnects the row.
    bool setInt(const char* name, int value, std::string* error = nullptr);
    bool setBool(const char* name, bool value, std::string* error = nullptr);
    bool setFloat(const char* name, float value, std::string* error = nullptr);
    bool setTexture(const char* name, TextureInterface* value, std::string* error = nullptr);
    bool setTextureFloat(const char* name, TextureFloatInterface* value,
                         std::string* error = nullptr);
    bool setPlugin(const char* name, PluginBase* value, std::string* error = nullptr);
    // Back to the row's default (or unconnected); false for an unknown name or an output row.
    bool reset(const char* name, std::string* error = nullptr);

    // Host side: the objects that answer for output rows; null when unbound or unknown.
    TextureInterface* outputTexture(const char* name) const;
    TextureFloatInterface* outputTextureFloat(const char* name) const;
    const KivoParameterListDesc* description() const { return desc; }

    KivoParameterList(const KivoParameterList&) = delete;
    KivoParameterList& operator=(const KivoParameterList&) = delete;

private:
    // Lists are made and destroyed by their description only.
    friend class KivoParameterListDesc;
    struct State;
    explicit KivoParameterList(const KivoParameterListDesc* desc);
    ~KivoParameterList();

    const KivoParameterListDesc* desc;
    State* state;
};

}  // namespace KivoUtils
