// The host library's parameter machinery: the description of a plug-in class's parameter
// rows, and the per-instance list that keeps the instance's bound members current.
#pragma once

#include <cstddef>
#include <cstring>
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

// One row of a description, as a host lists it in plain C types (rowInfo): the texts belong
// to the description and live as long as it does; description and secondText are null when
// none was given. The fields mean what KivoParamRow's do.
struct KivoParamRowInfo {
    const char* name;
    KivoParamKind kind;
    int intDefault;
    float floatDefault;
    AColor colorDefault;
    PluginId pluginType;
    const char* description;
    int extra;
    const char* secondText;
};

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
class KIVO_CLASS_API KivoParameterListDesc {
public:
    KIVO_MEMBER_API KivoParameterListDesc();
    KIVO_MEMBER_API ~KivoParameterListDesc();
    KivoParameterListDesc(const KivoParameterListDesc&) = delete;
    KivoParameterListDesc& operator=(const KivoParameterListDesc&) = delete;

    // Each appends one row and answers 1, or 0 for a null name or when a row of that name
    // exists already (the description is left as it is then).
    // description may be null; extra and secondText are kept but not interpreted.
    KIVO_MEMBER_API int addParamInt(const char* name, int defaultValue, int extra,
                                    const char* description, const char* secondText);
    KIVO_MEMBER_API int addParamBool(const char* name, bool defaultValue, int extra,
                                     const char* description, const char* secondText);
    KIVO_MEMBER_API int addParamFloat(const char* name, float defaultValue, int extra,
                                      const char* description, const char* secondText);
    KIVO_MEMBER_API int addParamTextureFloat(const char* name, float defaultValue, int extra,
                                             const char* description, const char* secondText);
    KIVO_MEMBER_API int addParamTexture(const char* name, const AColor& defaultValue, int extra,
                                        const char* description, const char* secondText);
    // requiredInterface: the interface that a connected plug-in is expected to answer.
    KIVO_MEMBER_API int addParamPlugin(const char* name, PluginId requiredInterface, int extra,
                                       const char* description, const char* secondText);
    KIVO_MEMBER_API int addOutputParamTexture(const char* name, const char* description,
                                              const char* secondText);
    KIVO_MEMBER_API int addOutputParamTextureFloat(const char* name, const char* description,
                                                   const char* secondText);

    // Hands the rows to host for desc (through its addParameterRows); answers its result, 0
    // for a null host.
    KIVO_MEMBER_API int registerParameters(KivoPluginHost* host, KivoPluginDesc* desc);

    // A list for one new instance, with every row at its default; never null.
    KIVO_MEMBER_API KivoParameterList* newParameterList();
    // Destroys a list made by newParameterList, with the values stored in it; null is ignored.
    KIVO_MEMBER_API void deleteParameterList(KivoParameterList* list);

    // Host side: the rows in order.
    KIVO_MEMBER_API int rowCount() const;
    // Rows stay where they are while further rows are added; null outside [0, rowCount).
    // A row holds std::string, so kivo.dll in Microsoft's ABI exports neither this nor
    // findRow; its hosts list rows with rowInfo.
    const KivoParamRow* row(int index) const;
    // The row of that name, or null (also for a null name).
    const KivoParamRow* findRow(const char* name) const;
    // Position of the row of that name, or -1.
    KIVO_MEMBER_API int rowIndex(const char* name) const;
    // The row at index in plain C types: 1, or 0 (info untouched) outside [0, rowCount) or
    // for a null info.
    KIVO_MEMBER_API int rowInfo(int index, KivoParamRowInfo* info) const;

private:
    struct Rows;
    Rows* rows;
};

// The parameters of one instance. The plug-in binds its members with setParamCache and the
// list keeps each bound member equal to the parameter's current value: the row's default
// while unset, null for an unconnected plug-in or texture. The host sets values with the
// set* operations below while no query of the instance runs.
class KIVO_CLASS_API KivoParameterList {
public:
    // Binds member to the row of that name and writes the row's current value into it at
    // once. Answers 1, or 0 when the name has no row of a kind that fits the member (the
    // member is left as it is then). Integer members serve integer and boolean rows, float
    // members float rows; texture, float texture and plug-in rows bind pointers of their
    // kind. Several members may be bound to one row; binding one member twice keeps it once.
    // The list writes a bound member only here and when the host sets or resets its row.
    KIVO_MEMBER_API int setParamCache(const char* name, int* member);
    KIVO_MEMBER_API int setParamCache(const char* name, float* member);
    KIVO_MEMBER_API int setParamCache(const char* name, PluginBase** member);
    KIVO_MEMBER_API int setParamCache(const char* name, TextureInterface** member);
    KIVO_MEMBER_API int setParamCache(const char* name, TextureFloatInterface** member);
    // Names the interface of the instance that answers for an output row; 1, or 0 when the
    // name has no output row of that kind.
    KIVO_MEMBER_API int setOutputParamCache(const char* name, TextureInterface* output);
    KIVO_MEMBER_API int setOutputParamCache(const char* name, TextureFloatInterface* output);

    // Stores a copy of value (a clone when the value is cloneable, else a copy of its text)
    // under value's own name; 1, or 0 for a null value, a null name or a value that can be
    // neither cloned nor copied.
    KIVO_MEMBER_API int setParameter(KivoPluginParameter* value);
    // The value stored under name by setParameter, or null. It belongs to the list and lives
    // until the next setParameter under that name or the list's deletion.
    KIVO_MEMBER_API KivoPluginParameter* getParam(const char* name);

    // Host side. Each answers true when the value was taken and every member bound to the
    // row now holds it; otherwise it changes nothing and, when error is not null, writes why
    // into it ("unknown parameter ...", "wrong kind ..."), NUL-terminated and cut to
    // errorSize bytes. setInt also serves boolean rows, storing the integer unchanged, since
    // a boolean cache may give meaning to values above 1. A null texture or plug-in
    // disconnects the row.
    KIVO_MEMBER_API bool setInt(const char* name, int value, char* error, std::size_t errorSize);
    KIVO_MEMBER_API bool setBool(const char* name, bool value, char* error, std::size_t errorSize);
    KIVO_MEMBER_API bool setFloat(const char* name, float value, char* error,
                                  std::size_t errorSize);
    KIVO_MEMBER_API bool setTexture(const char* name, TextureInterface* value, char* error,
                                    std::size_t errorSize);
    KIVO_MEMBER_API bool setTextureFloat(const char* name, TextureFloatInterface* value,
                                         char* error, std::size_t errorSize);
    KIVO_MEMBER_API bool setPlugin(const char* name, PluginBase* value, char* error,
                                   std::size_t errorSize);
    // Back to the row's default (or unconnected); false for an unknown name or an output row.
    KIVO_MEMBER_API bool reset(const char* name, char* error, std::size_t errorSize);

    // The same in the caller's own C++ runtime, inline: the reason, if any, in *error.
    bool setInt(const char* name, int value, std::string* error = nullptr) {
        return reporting(name, error,
                         [&](char* t, std::size_t n) { return setInt(name, value, t, n); });
    }
    bool setBool(const char* name, bool value, std::string* error = nullptr) {
        return reporting(name, error,
                         [&](char* t, std::size_t n) { return setBool(name, value, t, n); });
    }
    bool setFloat(const char* name, float value, std::string* error = nullptr) {
        return reporting(name, error,
                         [&](char* t, std::size_t n) { return setFloat(name, value, t, n); });
    }
    bool setTexture(const char* name, TextureInterface* value, std::string* error = nullptr) {
        return reporting(name, error,
                         [&](char* t, std::size_t n) { return setTexture(name, value, t, n); });
    }
    bool setTextureFloat(const char* name, TextureFloatInterface* value,
                         std::string* error = nullptr) {
        return reporting(name, error, [&](char* t, std::size_t n) {
            return setTextureFloat(name, value, t, n);
        });
    }
    bool setPlugin(const char* name, PluginBase* value, std::string* error = nullptr) {
        return reporting(name, error,
                         [&](char* t, std::size_t n) { return setPlugin(name, value, t, n); });
    }
    bool reset(const char* name, std::string* error = nullptr) {
        return reporting(name, error, [&](char* t, std::size_t n) { return reset(name, t, n); });
    }

    // Host side: the objects that answer for output rows; null when unbound or unknown.
    KIVO_MEMBER_API TextureInterface* outputTexture(const char* name) const;
    KIVO_MEMBER_API TextureFloatInterface* outputTextureFloat(const char* name) const;
    const KivoParameterListDesc* description() const { return desc; }

    KivoParameterList(const KivoParameterList&) = delete;
    KivoParameterList& operator=(const KivoParameterList&) = delete;

private:
    // A reason names the parameter once, with at most kReasonMargin bytes around it.
    static constexpr std::size_t kReasonMargin = 128;
    template <class Set>
    static bool reporting(const char* name, std::string* error, Set set) {
        if (!error) return set(nullptr, 0);
        std::string text(std::strlen(name ? name : "") + kReasonMargin, '\0');
        const bool taken = set(&text[0], text.size());
        if (!taken) *error = text.c_str();
        return taken;
    }

    // Lists are made and destroyed by their description only.
    friend class KivoParameterListDesc;
    struct State;
    explicit KivoParameterList(const KivoParameterListDesc* desc);
    ~KivoParameterList();

    const KivoParameterListDesc* desc;
    State* state;
};

}  // namespace KivoUtils
