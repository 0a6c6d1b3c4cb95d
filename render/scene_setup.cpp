/*
 * Turns a parsed scene into live plug-in instances and the list of objects to draw. The
 * constructor builds the generators, creates every texture, sets parameters and connections,
 * rejects loops, adds the objects and checks the animations, in that order, because each step
 * looks up what earlier ones stored. Connections from parameters and from objects both go through
 * resolveOutput, which yields a raw pointer and the index of the owning texture. Generators,
 * constants and attribute sources are owned here and handed out as raw pointers, so this object
 * must outlive their users. Problems found on the way leave through fail as a HostError.
 */
#include "render/scene_setup.h"

#include <algorithm>
#include <functional>

#include "host/identifiers.h"
#include "render/class_registry.h"
#include "render/constant_textures.h"
#include "render/host_error.h"

namespace refhost {

using KivoUtils::KivoParamKind;
using KivoUtils::KivoParamRow;

namespace {

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// An empty list gives "none", so a message such as "(defined: none)" still reads as a sentence.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "none" : out;
}

// Counts the single-character insertions, deletions and replacements that turn a into b, keeping
// one row of the usual table. For example "colr" and "color" are 1 apart, and an empty a gives the
// length of b.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, since it is the diagonal neighbour
            // of the next column.
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

bool isOutput(KivoParamKind kind) {
    return kind == KivoParamKind::OutputTexture || kind == KivoParamKind::OutputTextureFloat;
}

// What a parameter of each kind takes in a scene file.
std::string expected(KivoParamKind kind) {
    switch (kind) {
        case KivoParamKind::Int:
            return "an integer (or true/false)";
        case KivoParamKind::Bool:
            return "true, false or an integer";
        case KivoParamKind::Float:
            return "a number";
        case KivoParamKind::Texture:
            return "a colour: [r, g, b], [r, g, b, a] or {\"connect\": \"texture.output\"}";
        case KivoParamKind::TextureFloat:
            return "a float: a number or {\"connect\": \"texture.output\"}";
        case KivoParamKind::Plugin:
            return "the name of a UVW generator, \"object\" or null";
        // setParameter handles the remaining kinds in its own default branch and fails there
        // without asking for this text.
        default:
            return "nothing: it is an output";
    }
}

// The order of the tests matters: on a const value, operator[] with a missing key is undefined, so
// contains must come first. An object with a second key beside "connect" is refused. "noise.color"
// fills ref with texture "noise" and output "color"; plain "noise" leaves the output empty for
// resolveOutput to fill in.
bool isConnection(const Json& v, OutputRef* ref) {
    return v.is_object() && v.size() == 1 && v.contains("connect") && v["connect"].is_string() &&
           parseOutputRef(v["connect"].get<std::string>(), ref);
}

// Checks only for three or four numbers, not their range; callers supply an alpha of 1 when the
// fourth is absent.
bool isColor(const Json& v) {
    if (!v.is_array() || v.size() < 3 || v.size() > 4) return false;
    return std::all_of(v.begin(), v.end(), [](const Json& x) { return x.is_number(); });
}

std::string shown(const Json& v) { return shownValue(v); }

// wantFloat is a three-way choice: negative lists every output, 0 the colour outputs, 1 the float
// outputs. Null rows give an empty list.
std::vector<std::string> outputsOf(const KivoUtils::KivoParameterListDesc* rows, int wantFloat) {
    std::vector<std::string> names;
    for (int i = 0; rows && i < rows->rowCount(); ++i) {
        const KivoParamRow* row = rows->row(i);
        const bool isFloat = row->kind == KivoParamKind::OutputTextureFloat;
        if (isOutput(row->kind) && (wantFloat < 0 || isFloat == (wantFloat == 1))) {
            names.push_back(row->name);
        }
    }
    return names;
}

}  // namespace

SceneSetup::SceneSetup(const SceneDescription& scene, ClassTable& classes)
    : source(scene.source), animations(scene.animations) {
    // When a constructor throws, its destructor does not run, so the handler below must delete the
    // instances made so far itself.
    try {
        for (const UvwGenDesc& g : scene.uvwgens) {
            Generator gen;
            gen.name = g.name;
            if (g.kind == UvwGenDesc::Kind::Polar) {
                gen.mapping = std::make_unique<PolarMapping>(g.repeat, g.offset, g.rotation);
            } else {
                gen.mapping = std::make_unique<PlanarMapping>(g.repeat, g.offset, g.rotation);
            }
            // The plug-in keeps a raw pointer to the mapping. It stays good when gen is moved into
            // the vector, because moving a unique_ptr does not move the object it owns.
            gen.plugin = std::make_unique<UvwGeneratorPlugin>(gen.mapping.get());
            generators.push_back(std::move(gen));
        }
        // All instances exist before the first parameter is set, so a texture may connect to one
        // that comes later in the scene. The vector also stops growing here, which keeps the
        // reference t in the next loop valid.
        for (const TextureDesc& t : scene.textures) createTexture(t, classes);
        for (std::size_t i = 0; i < scene.textures.size(); ++i) {
            Texture& t = textures[i];
            bool uvwgenGiven = false;
            for (const auto& [name, value] : scene.textures[i].params) {
                setParameter(t, name, value);
                // Counts an explicit null as given, so "uvwgen": null leaves the texture without a
                // generator instead of getting the default below.
                uvwgenGiven = uvwgenGiven || name == "uvwgen";
            }
            // Unless the scene says otherwise, a texture maps through each object's generator.
            const KivoParamRow* row = t.params->description()->findRow("uvwgen");
            if (!uvwgenGiven && row && row->kind == KivoParamKind::Plugin) {
                t.params->setPlugin("uvwgen", &objectGenerator);
            }
        }
        checkLoops();
        for (const ObjectDesc& o : scene.objects) addObject(o);
        // Checked once here so that applyFrame can use the index from findTexture without testing
        // it for -1.
        for (const AnimationDesc& a : animations) {
            const int i = findTexture(a.texture);
            if (i < 0) fail("animate: unknown texture " + inQuotes(a.texture));
            const KivoParamRow* row =
                textures[static_cast<std::size_t>(i)].params->description()->findRow(
                    a.parameter.c_str());
            if (!row || row->kind != KivoParamKind::Float) {
                fail("animate: " + inQuotes(a.parameter) + " is not a float parameter of texture " +
                     inQuotes(a.texture));
            }
        }
    } catch (...) {
        // The generators and constants passed to the instances are still alive at this point; they
        // are destroyed only after the exception leaves this constructor.
        for (auto it = textures.rbegin(); it != textures.rend(); ++it) {
            it->desc->deletePlugin(it->instance);
        }
        textures.clear();
        throw;
    }
}

SceneSetup::~SceneSetup() {
    // Runs before the members are destroyed, so the constants and generators that the instances
    // were given still exist while the instances are deleted.
    for (auto it = textures.rbegin(); it != textures.rend(); ++it) {
        it->desc->deletePlugin(it->instance);
    }
}

// Never returns. Callers rely on that and go on to use the pointer or index they just tested, with
// no else branch.
void SceneSetup::fail(const std::string& what) const { throw HostError(source + ": " + what); }

void SceneSetup::createTexture(const TextureDesc& d, ClassTable& classes) {
    const std::string where = "texture " + inQuotes(d.name);
    PluginDesc* desc = classes.findPluginDesc(d.className.c_str());
    if (!desc) {
        fail(where + ": unknown plug-in class " + inQuotes(d.className) +
             " (registered classes: " + joined(classes.classNames()) + ")");
    }
    Texture t;
    t.name = d.name;
    t.desc = desc;
    t.instance = desc->newPlugin(nullptr);
    if (!t.instance) fail(where + ": class " + inQuotes(d.className) + " made no instance");
    // Stored before the checks below, so that if one of them fails the constructor's handler finds
    // the instance and deletes it.
    textures.push_back(t);
    PluginInterface* plugin = t.instance->findInterface(KivoUtils::EXT_KIVO_PLUGIN);
    KivoUtils::KivoParameterList* params =
        plugin ? static_cast<KivoUtils::KivoPluginInterface*>(plugin)->paramList : nullptr;
    // Guarantees that params is non-null wherever textures are used later, and that the default
    // output "color" exists for connections that name no output.
    if (!params || !params->outputTexture("color")) {
        fail(where + ": class " + inQuotes(d.className) +
             " makes no textures (its instances have no \"color\" output)");
    }
    // The vector holds a copy of t, so the remaining fields must be filled in there.
    textures.back().plugin = static_cast<KivoUtils::KivoPluginInterface*>(plugin);
    textures.back().params = params;
}

// Checks the JSON value against the kind in the parameter's row, converts it and calls the
// matching setter. The setter may still refuse; its error text is reported at the end. Constants
// and connections made on the way are recorded in this object.
void SceneSetup::setParameter(Texture& t, const std::string& name, const Json& value) {
    const std::string where = "texture " + inQuotes(t.name) + ", parameter " + inQuotes(name);
    const KivoUtils::KivoParameterListDesc* rows = t.params->description();
    const KivoParamRow* row = rows->findRow(name.c_str());
    if (!row) {
        std::string best;
        // Starting at 3 with a strict comparison suggests only names at most 2 edits away, and on
        // a tie the earliest row wins. With nothing that close, the message has no suggestion.
        std::size_t bestDistance = 3;
        for (int i = 0; i < rows->rowCount(); ++i) {
            const std::size_t d = editDistance(name, rows->row(i)->name);
            if (d < bestDistance) {
                bestDistance = d;
                best = rows->row(i)->name;
            }
        }
        fail("texture " + inQuotes(t.name) + ": unknown parameter " + inQuotes(name) +
             (best.empty() ? "" : " (did you mean " + inQuotes(best) + "?)"));
    }
    // Ends in fail, so control never comes back to the branches that call it and the code after
    // them sees only a fitting value.
    const auto wrongKind = [&]() {
        fail(where + " takes " + expected(row->kind) + ", got " + shown(value));
    };
    const char* n = name.c_str();
    std::string error;
    bool ok = false;
    OutputRef ref;
    switch (row->kind) {
        case KivoParamKind::Int:
        case KivoParamKind::Bool:
            // The JSON library does not count true and false as numbers, so they need their own
            // branch. A number written as 2.0 is a float there and is refused.
            if (value.is_boolean()) {
                ok = t.params->setInt(n, value.get<bool>() ? 1 : 0, &error);
            } else if (value.is_number_integer()) {
                ok = t.params->setInt(n, value.get<int>(), &error);
            } else {
                wrongKind();
            }
            break;
        case KivoParamKind::Float:
            // Integers pass too, so 2 is taken as 2.0.
            if (!value.is_number()) wrongKind();
            ok = t.params->setFloat(n, value.get<float>(), &error);
            break;
        case KivoParamKind::Texture:
            if (isColor(value)) {
                KivoUtils::AColor c{value[0].get<float>(), value[1].get<float>(),
                                    value[2].get<float>(),
                                    value.size() == 4 ? value[3].get<float>() : 1.0f};
                // The list takes ownership before the pointer is handed over. Each constant is
                // allocated separately, so its address survives the list growing.
                colorConstants.push_back(std::make_unique<ConstantColorTexture>(c));
                ok = t.params->setTexture(n, colorConstants.back().get(), &error);
            } else if (isConnection(value, &ref)) {
                int owner = -1;
                auto* out = static_cast<KivoUtils::TextureInterface*>(
                    resolveOutput(ref, false, "color", where, &owner));
                // Records the edge that checkLoops follows; a connection made without it would go
                // unnoticed there.
                t.sources.push_back(owner);
                ok = t.params->setTexture(n, out, &error);
            } else {
                wrongKind();
            }
            break;
        case KivoParamKind::TextureFloat:
            if (value.is_number()) {
                floatConstants.push_back(
                    std::make_unique<ConstantFloatTexture>(value.get<float>()));
                ok = t.params->setTextureFloat(n, floatConstants.back().get(), &error);
            } else if (isConnection(value, &ref)) {
                int owner = -1;
                // The empty default means that a float connection must name its output: "noise"
                // alone fails, with the float outputs listed.
                auto* out = static_cast<KivoUtils::TextureFloatInterface*>(
                    resolveOutput(ref, true, "", where, &owner));
                t.sources.push_back(owner);
                ok = t.params->setTextureFloat(n, out, &error);
            } else {
                wrongKind();
            }
            break;
        case KivoParamKind::Plugin:
            if (value.is_null()) {
                ok = t.params->setPlugin(n, nullptr, &error);
            } else if (value.is_string()) {
                const std::string g = value.get<std::string>();
                PluginBase* plugin = nullptr;
                // Tested before the scene's own generators, so "object" always selects the shared
                // objectGenerator.
                if (g == "object") {
                    plugin = &objectGenerator;
                } else if (const Generator* gen = findGenerator(g)) {
                    plugin = gen->plugin.get();
                } else {
                    std::vector<std::string> names{"object"};
                    for (const Generator& x : generators) names.push_back(x.name);
                    fail(where + ": unknown UVW generator " + inQuotes(g) +
                         " (defined: " + joined(names) + ")");
                }
                ok = t.params->setPlugin(n, plugin, &error);
            } else {
                wrongKind();
            }
            break;
        default:
            fail(where + " is an output of the texture and cannot be set");
    }
    if (!ok) fail(where + ": " + (error.empty() ? "not taken" : error));
}

// Gives an index, not a pointer, because indices also serve as the nodes in sources and as the
// owners stored in objects. It returns -1 for an unknown name.
int SceneSetup::findTexture(const std::string& name) const {
    for (std::size_t i = 0; i < textures.size(); ++i) {
        if (textures[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

const SceneSetup::Generator* SceneSetup::findGenerator(const std::string& name) const {
    for (const Generator& g : generators) {
        if (g.name == name) return &g;
    }
    return nullptr;
}

KivoUtils::KivoPluginInterface* SceneSetup::texture(const std::string& name) const {
    const int i = findTexture(name);
    return i < 0 ? nullptr : textures[static_cast<std::size_t>(i)].plugin;
}

// Finds the texture, settles the output name, checks that it is an output of the wanted type and
// fetches it from the parameter list. For example, texture "noise" with no output and default
// "color" gives "noise.color". Callers cast the result down to the colour or float interface,
// which is valid because the type was checked against wantFloat. owner is written only on success.
PluginInterface* SceneSetup::resolveOutput(const OutputRef& ref, bool wantFloat,
                                           const char* defaultOutput, const std::string& where,
                                           int* owner) const {
    const int i = findTexture(ref.texture);
    if (i < 0) {
        std::vector<std::string> names;
        for (const Texture& t : textures) names.push_back(t.name);
        fail(where + ": connects to unknown texture " + inQuotes(ref.texture) +
             " (textures: " + joined(names) + ")");
    }
    const Texture& t = textures[static_cast<std::size_t>(i)];
    const KivoUtils::KivoParameterListDesc* rows = t.params->description();
    const std::string output = ref.output.empty() ? defaultOutput : ref.output;
    if (output.empty()) {
        fail(where + ": name the output of texture " + inQuotes(t.name) +
             " (float outputs: " + joined(outputsOf(rows, 1)) + ")");
    }
    const std::string full = inQuotes(t.name + "." + output);
    const KivoParamRow* row = rows->findRow(output.c_str());
    if (!row || !isOutput(row->kind)) {
        fail(where + ": texture " + inQuotes(t.name) + " has no output " + inQuotes(output) +
             " (its outputs: " + joined(outputsOf(rows, -1)) + ")");
    }
    const bool isFloat = row->kind == KivoParamKind::OutputTextureFloat;
    if (isFloat != wantFloat) {
        const char* want = wantFloat ? "float" : "colour";
        fail(where + " takes a " + want + " texture, but " + full + " is a " +
             (isFloat ? "float" : "colour") + " output (" + want + " outputs of " +
             inQuotes(t.name) + ": " + joined(outputsOf(rows, wantFloat ? 1 : 0)) + ")");
    }
    PluginInterface* out =
        isFloat ? static_cast<PluginInterface*>(t.params->outputTextureFloat(output.c_str()))
                : static_cast<PluginInterface*>(t.params->outputTexture(output.c_str()));
    // A declared output may still have no object behind it; stopping here keeps a null pointer out
    // of the connections.
    if (!out) fail(where + ": " + full + " is not bound by its plug-in");
    *owner = i;
    return out;
}

void SceneSetup::checkLoops() const {
    // Depth-first search; a texture met again while on the path closes a loop, which would
    // recurse without end at the first query.
    std::vector<int> state(textures.size(), 0);  // 0 unseen, 1 on the path, 2 done
    std::vector<int> path;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(int)> visit = [&](int i) {
        state[static_cast<std::size_t>(i)] = 1;
        path.push_back(i);
        for (int s : textures[static_cast<std::size_t>(i)].sources) {
            if (state[static_cast<std::size_t>(s)] == 1) {
                std::string loop;
                // Cuts off the part of the path that leads into the loop but is not on it. If "a"
                // takes from "b" and "b" from "a", the message shows "a" <- "b" <- "a"; a texture
                // connected to itself shows "a" <- "a".
                auto from = std::find(path.begin(), path.end(), s);
                for (auto it = from; it != path.end(); ++it) {
                    loop += inQuotes(textures[static_cast<std::size_t>(*it)].name) + " <- ";
                }
                fail("textures connect in a loop: " + loop +
                     inQuotes(textures[static_cast<std::size_t>(s)].name));
            }
            // Finished textures are skipped, so a source shared by several textures is searched
            // once.
            if (state[static_cast<std::size_t>(s)] == 0) visit(s);
        }
        path.pop_back();
        state[static_cast<std::size_t>(i)] = 2;
    };
    // Starts from every unseen texture, since the connections need not link them all.
    for (std::size_t i = 0; i < textures.size(); ++i) {
        if (state[i] == 0) visit(static_cast<int>(i));
    }
}

// Builds one render object from its description. Objects only consume textures and nothing
// connects to them, so they can be added after checkLoops.
void SceneSetup::addObject(const ObjectDesc& d) {
    const std::string where = "object " + inQuotes(d.name);
    RenderObject o;
    o.name = d.name;
    o.disc = d.shape.kind == ShapeDesc::Kind::Disc;
    // Copies all four values for either shape; a disc has its centre and radius in the first
    // three.
    std::copy(d.shape.values, d.shape.values + 4, o.shape);
    if (!d.uvwgen.empty()) {
        const Generator* g = findGenerator(d.uvwgen);
        if (!g) {
            std::vector<std::string> names;
            for (const Generator& x : generators) names.push_back(x.name);
            fail(where + ": unknown uvwgen " + inQuotes(d.uvwgen) + " (defined: " + joined(names) +
                 ")");
        }
        o.mapping = g->mapping.get();
    }
    auto attributes = std::make_unique<AttributeSource>();
    for (const auto& [name, value] : d.attributes) {
        if (value.is_string()) {
            attributes->setString(name, value.get<std::string>());
        } else if (value.is_number_integer()) {
            attributes->setInt(name, value.get<int>());
        } else if (value.is_number()) {
            attributes->setFloat(name, value.get<float>());
        } else if (isColor(value)) {
            attributes->setColor(
                name, KivoUtils::AColor{value[0].get<float>(), value[1].get<float>(),
                                        value[2].get<float>(),
                                        value.size() == 4 ? value[3].get<float>() : 1.0f});
        } else {
            fail(where + ", attribute " + inQuotes(name) +
                 ": expected a string, a number or a colour, got " + shown(value));
        }
    }
    // The pointer is taken before the move; afterwards the local unique_ptr is null, while the
    // source itself stays at the same address.
    o.attributes = attributes.get();
    attributeSources.push_back(std::move(attributes));
    if (d.colorIsConstant) {
        colorConstants.push_back(std::make_unique<ConstantColorTexture>(d.colorValue));
        o.color = colorConstants.back().get();
    } else {
        // Also stores the index of the texture that owns the output in colorTexture; a constant
        // colour leaves that field at its default.
        o.color = static_cast<KivoUtils::TextureInterface*>(
            resolveOutput(d.color, false, "color", where + ", color", &o.colorTexture));
    }
    if (d.alphaIsConstant) {
        o.alphaValue = d.alphaValue;
    } else {
        o.alpha = static_cast<KivoUtils::TextureFloatInterface*>(
            resolveOutput(d.alpha, true, "", where + ", alpha", &o.alphaTexture));
    }
    renderObjects.push_back(o);
}

void SceneSetup::renderBegin(KivoUtils::KivoRenderer* renderer) {
    for (Texture& t : textures) t.plugin->renderBegin(renderer);
}

void SceneSetup::frameBegin(KivoUtils::KivoRenderer* renderer) {
    for (Texture& t : textures) t.plugin->frameBegin(renderer);
}

void SceneSetup::frameEnd(KivoUtils::KivoRenderer* renderer) {
    for (Texture& t : textures) t.plugin->frameEnd(renderer);
}

void SceneSetup::renderEnd(KivoUtils::KivoRenderer* renderer) {
    for (Texture& t : textures) t.plugin->renderEnd(renderer);
}

// Maps the frame to t from 0 to 1 and interpolates. With 5 frames, from 0 and to 10, index 1 gives
// t = 0.25 and the value 2.5. A single frame uses t = 0, which avoids dividing by zero and gives
// "from". The result replaces a value set by the scene's parameters.
void SceneSetup::applyFrame(int index, int count) {
    const double t = count > 1 ? static_cast<double>(index) / (count - 1) : 0.0;
    for (const AnimationDesc& a : animations) {
        Texture& tex = textures[static_cast<std::size_t>(findTexture(a.texture))];
        std::string error;
        if (!tex.params->setFloat(a.parameter.c_str(),
                                  static_cast<float>(a.from + (a.to - a.from) * t), &error)) {
            fail("animate: " + error);
        }
    }
}

}  // namespace refhost
