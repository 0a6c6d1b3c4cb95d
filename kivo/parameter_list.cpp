#include "host/parameter_list.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "host/parameter_values.h"
#include "kivo/growing_array.h"
#include "kivo/owned_string.h"
#include "kivo/sorted_name_table.h"

namespace KivoUtils {

namespace {

// The current value of one row. Only the field of the row's kind is meaningful: intValue for
// integer and boolean rows, floatValue for float rows, and one of the pointers for texture,
// float texture, plug-in and output rows.
struct Value {
    int intValue = 0;
    float floatValue = 0.0f;
    PluginBase* plugin = nullptr;
    TextureInterface* texture = nullptr;
    TextureFloatInterface* textureFloat = nullptr;
};

Value defaultOf(const KivoParamRowInfo& row) {
    Value value;
    value.intValue = row.intDefault;
    value.floatValue = row.floatDefault;
    return value;
}

struct Slot {
    Value value;
    // Bound members; each points to a member of the type that the row's kind binds.
    GrowingArray<void*> members;
};

void writeMember(KivoParamKind kind, void* member, const Value& value) {
    switch (kind) {
        case KivoParamKind::Int:
        case KivoParamKind::Bool:
            *static_cast<int*>(member) = value.intValue;
            break;
        case KivoParamKind::Float:
            *static_cast<float*>(member) = value.floatValue;
            break;
        case KivoParamKind::Plugin:
            *static_cast<PluginBase**>(member) = value.plugin;
            break;
        case KivoParamKind::Texture:
            *static_cast<TextureInterface**>(member) = value.texture;
            break;
        case KivoParamKind::TextureFloat:
            *static_cast<TextureFloatInterface**>(member) = value.textureFloat;
            break;
        case KivoParamKind::OutputTexture:
        case KivoParamKind::OutputTextureFloat:
            break;
    }
}

// A string value that the list copied from a value object that cannot clone itself.
class CopiedStringValue final : public KivoPluginParameter {
public:
    CopiedStringValue(const char* name, const char* text) : name(name), text(text) {}

    const char* getName() override { return name.get(); }
    const char* getString(int, double) override { return text.get(); }
    int getType(int, double) override { return kStringType; }

private:
    OwnedString name;
    OwnedString text;  // none when the value had none
};

// Stored values are destroyed through their own virtual destructor, so that a clone made by a
// plug-in is released by the plug-in's allocator.
struct ValueDeleter {
    void operator()(KivoPluginParameter* value) const { delete value; }
};
using OwnedValue = std::unique_ptr<KivoPluginParameter, ValueDeleter>;

// A clone when the value offers one, else a copy of its text when it is a string; else null.
OwnedValue copyValue(KivoPluginParameter* value, const char* name) {
    if (PluginInterface* iface = value->findInterface(EXT_CLONEABLE_PARAM)) {
        auto* cloneable = static_cast<KivoCloneableParamInterface*>(iface);
        if (KivoPluginParameter* clone = cloneable->clone()) return OwnedValue(clone);
    }
    const char* text = value->getString(0, 0.0);
    if (text || value->getType(0, 0.0) == KivoPluginParameter::kStringType) {
        return OwnedValue(new CopiedStringValue(name, text));
    }
    return nullptr;
}

using Kinds = std::initializer_list<KivoParamKind>;

// The reason of a refused change, written into the caller's buffer as it is composed: a
// NUL-terminated text cut to the buffer's size. The buffer is left as it is while nothing is
// added, as on every change that is taken.
class Reason {
public:
    Reason(char* buffer, std::size_t size) : buffer(buffer), size(size) {}
    Reason(const Reason&) = delete;
    Reason& operator=(const Reason&) = delete;

    // This reason, or null when there is no buffer to write it into.
    Reason* target() { return buffer && size > 0 ? this : nullptr; }

    Reason& add(const char* text) {
        const std::size_t room = size - 1 - length;
        const std::size_t taken = std::min(std::strlen(text), room);
        std::memcpy(buffer + length, text, taken);
        length += taken;
        buffer[length] = '\0';
        return *this;
    }

private:
    char* buffer;
    std::size_t size;
    std::size_t length = 0;
};

}  // namespace

struct KivoParameterList::State {
    explicit State(const KivoParameterListDesc* desc) : desc(desc) {}

    // The row of name if its kind is one of kinds, else -1 with the reason in *error.
    int find(const char* name, Kinds kinds, const char* wanted, Reason* error) const {
        const int index = desc->rowIndex(name);
        if (index < 0) {
            if (error) error->add("unknown parameter \"").add(name ? name : "").add("\"");
            return -1;
        }
        const KivoParamKind kind = row(index).kind;
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
            if (error) {
                error->add("wrong kind: parameter \"").add(name).add("\" is ").add(kindName(kind));
                error->add(", not ").add(wanted);
            }
            return -1;
        }
        return index;
    }

    // The row at index, a position that the description has.
    KivoParamRowInfo row(int index) const {
        KivoParamRowInfo info{};
        desc->rowInfo(index, &info);
        return info;
    }

    // Rows added to the description after the list was made get their slot on first use.
    Slot& slot(int index) {
        while (static_cast<int>(slots.size()) <= index) {
            slots.append(Slot{defaultOf(row(static_cast<int>(slots.size()))), {}});
        }
        return slots[static_cast<std::size_t>(index)];
    }

    const Slot* existingSlot(int index) const {
        return index >= 0 && index < static_cast<int>(slots.size())
                   ? &slots[static_cast<std::size_t>(index)]
                   : nullptr;
    }

    template <class T>
    int bind(const char* name, Kinds kinds, T* member) {
        const int index = find(name, kinds, "", nullptr);
        if (index < 0 || !member) return 0;
        Slot& s = slot(index);
        if (std::find(s.members.begin(), s.members.end(), member) == s.members.end()) {
            s.members.append(member);
        }
        writeMember(row(index).kind, member, s.value);
        return 1;
    }

    // Changes the row's value with change and writes it into every member bound to the row.
    template <class Change>
    bool set(const char* name, Kinds kinds, const char* wanted, Reason* error, Change change) {
        const int index = find(name, kinds, wanted, error);
        if (index < 0) return false;
        const KivoParamRowInfo info = row(index);
        Slot& s = slot(index);
        change(s.value, info);
        for (void* member : s.members) writeMember(info.kind, member, s.value);
        return true;
    }

    const KivoParameterListDesc* desc;
    GrowingArray<Slot> slots;
    SortedNameTable<OwnedValue> values;
};

namespace {

constexpr const char* kIntWanted = "integer";
const Kinds kIntKinds = {KivoParamKind::Int, KivoParamKind::Bool};
const Kinds kInputKinds = {KivoParamKind::Int,     KivoParamKind::Bool,
                           KivoParamKind::Float,   KivoParamKind::TextureFloat,
                           KivoParamKind::Texture, KivoParamKind::Plugin};

}  // namespace

KivoParameterList::KivoParameterList(const KivoParameterListDesc* desc)
    : desc(desc), state(new State(desc)) {}

KivoParameterList::~KivoParameterList() { delete state; }

int KivoParameterList::setParamCache(const char* name, int* member) {
    return state->bind(name, kIntKinds, member);
}

int KivoParameterList::setParamCache(const char* name, float* member) {
    return state->bind(name, {KivoParamKind::Float}, member);
}

int KivoParameterList::setParamCache(const char* name, PluginBase** member) {
    return state->bind(name, {KivoParamKind::Plugin}, member);
}

int KivoParameterList::setParamCache(const char* name, TextureInterface** member) {
    return state->bind(name, {KivoParamKind::Texture}, member);
}

int KivoParameterList::setParamCache(const char* name, TextureFloatInterface** member) {
    return state->bind(name, {KivoParamKind::TextureFloat}, member);
}

int KivoParameterList::setOutputParamCache(const char* name, TextureInterface* output) {
    const int index = state->find(name, {KivoParamKind::OutputTexture}, "", nullptr);
    if (index < 0) return 0;
    state->slot(index).value.texture = output;
    return 1;
}

int KivoParameterList::setOutputParamCache(const char* name, TextureFloatInterface* output) {
    const int index = state->find(name, {KivoParamKind::OutputTextureFloat}, "", nullptr);
    if (index < 0) return 0;
    state->slot(index).value.textureFloat = output;
    return 1;
}

int KivoParameterList::setParameter(KivoPluginParameter* value) {
    if (!value) return 0;
    const char* name = value->getName();
    if (!name) return 0;
    // Copy first: the value given may be the very one stored now (a host handing back what
    // getParam answered), and it must stay alive until its copy exists.
    OwnedValue copy = copyValue(value, name);
    if (!copy) return 0;
    state->values.assign(name, std::move(copy));
    return 1;
}

KivoPluginParameter* KivoParameterList::getParam(const char* name) {
    if (!name) return nullptr;
    const OwnedValue* found = state->values.find(name);
    return found ? found->get() : nullptr;
}

bool KivoParameterList::setInt(const char* name, int value, char* error, std::size_t errorSize) {
    Reason reason(error, errorSize);
    return state->set(name, kIntKinds, kIntWanted, reason.target(),
                      [value](Value& v, const KivoParamRowInfo&) { v.intValue = value; });
}

bool KivoParameterList::setBool(const char* name, bool value, char* error, std::size_t errorSize) {
    Reason reason(error, errorSize);
    return state->set(name, {KivoParamKind::Bool}, "boolean", reason.target(),
                      [value](Value& v, const KivoParamRowInfo&) { v.intValue = value ? 1 : 0; });
}

bool KivoParameterList::setFloat(const char* name, float value, char* error,
                                 std::size_t errorSize) {
    Reason reason(error, errorSize);
    return state->set(name, {KivoParamKind::Float}, "float", reason.target(),
                      [value](Value& v, const KivoParamRowInfo&) { v.floatValue = value; });
}

bool KivoParameterList::setTexture(const char* name, TextureInterface* value, char* error,
                                   std::size_t errorSize) {
    Reason reason(error, errorSize);
    return state->set(name, {KivoParamKind::Texture}, "texture", reason.target(),
                      [value](Value& v, const KivoParamRowInfo&) { v.texture = value; });
}

bool KivoParameterList::setTextureFloat(const char* name, TextureFloatInterface* value, char* error,
                                        std::size_t errorSize) {
    Reason reason(error, errorSize);
    return state->set(name, {KivoParamKind::TextureFloat}, "float texture", reason.target(),
                      [value](Value& v, const KivoParamRowInfo&) { v.textureFloat = value; });
}

bool KivoParameterList::setPlugin(const char* name, PluginBase* value, char* error,
                                  std::size_t errorSize) {
    Reason reason(error, errorSize);
    return state->set(name, {KivoParamKind::Plugin}, "plugin", reason.target(),
                      [value](Value& v, const KivoParamRowInfo&) { v.plugin = value; });
}

bool KivoParameterList::reset(const char* name, char* error, std::size_t errorSize) {
    Reason reason(error, errorSize);
    return state->set(name, kInputKinds, "an input", reason.target(),
                      [](Value& v, const KivoParamRowInfo& row) { v = defaultOf(row); });
}

TextureInterface* KivoParameterList::outputTexture(const char* name) const {
    const int index = desc->rowIndex(name);
    if (index < 0 || state->row(index).kind != KivoParamKind::OutputTexture) return nullptr;
    const Slot* s = state->existingSlot(index);
    return s ? s->value.texture : nullptr;
}

TextureFloatInterface* KivoParameterList::outputTextureFloat(const char* name) const {
    const int index = desc->rowIndex(name);
    if (index < 0 || state->row(index).kind != KivoParamKind::OutputTextureFloat) return nullptr;
    const Slot* s = state->existingSlot(index);
    return s ? s->value.textureFloat : nullptr;
}

}  // namespace KivoUtils
