/*
 * Turns the JSON text of a scene into a SceneDescription, or throws a HostError that names the
 * source and the place of the first problem met. loadScene takes the text from a file or standard
 * input and passes it to parseScene, which parses it under a nesting limit and then runs one read
 * function per section, all filling the same description. The order of the sections matters:
 * lighting, generators, objects and animations test hasCamera, which readCamera sets. Reader holds
 * the source name and the type checks, and a file's relative paths are joined to the scene's
 * folder.
 */
#include "render/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <sstream>

#include "render/engine/host_error.h"
#include "render/images/color_spaces.h"

namespace refhost {

namespace {

// A name from the scene as a message shows it: at most 60 characters.
std::string shownName(const std::string& name) {
    // A name of 61 characters becomes its first 57 and three dots, 60 in all; one of exactly 60
    // passes whole.
    return name.size() > 60 ? name.substr(0, 57) + "..." : name;
}

// Reads one part of the file and names where a problem is: "objects[2] (\"floor\")".
class Reader {
public:
    explicit Reader(std::string source) : source(std::move(source)) {}

    // Leaves by exception in every case, so the code after a failed check may rely on what was
    // checked. An empty where, used for the outermost object and for the text as a whole, drops
    // the place, and the message reads "source: what" without a stray colon.
    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw HostError(source + ": " + (where.empty() ? what : where + ": " + what));
    }

    // Has to come before the keys of value are looked up: contains answers false for anything but
    // an object, so a section of the wrong type could otherwise pass for one whose keys are all
    // left out.
    void requireObject(const Json& value, const std::string& where) const {
        if (!value.is_object()) fail(where, "expected an object, got " + shown(value));
    }

    // Reports a misspelt key, which would otherwise go unnoticed and leave the default in force.
    // It stops at the first unknown key, and the list of known ones is put together only for that
    // message.
    void onlyKeys(const Json& object, const std::string& where,
                  std::initializer_list<const char*> known) const {
        for (const auto& item : object.items()) {
            bool ok = false;
            for (const char* k : known) ok = ok || item.key() == k;
            if (ok) continue;
            std::string list;
            for (const char* k : known) list += std::string(list.empty() ? "" : ", ") + k;
            fail(where, "unknown key \"" + shownName(item.key()) + "\" (known keys: " + list + ")");
        }
    }

    // An absent key gives fallback, which is not tested against the range. A key that is there
    // must hold a JSON integer: 4.0 is refused because the parser stores it as a floating-point
    // number, and null is refused too rather than taken as absent.
    int integer(const Json& object, const char* key, const std::string& where, int fallback,
                int lowest, int highest) const {
        if (!object.contains(key)) return fallback;
        // The contains test above is needed here: on a const Json, operator[] must not be asked
        // for a key that is missing.
        const Json& v = object[key];
        if (!v.is_number_integer()) {
            fail(where + "." + key, "expected an integer, got " + shown(v));
        }
        // Read in the wider type first, so that the range test sees the real value. Narrowed to a
        // 32-bit int at once, 4294967297 would turn into 1 and pass; here it fails with its own
        // number in the message.
        const long long n = v.get<long long>();
        if (n < lowest || n > highest) {
            fail(where + "." + key, "must lie in [" + std::to_string(lowest) + ", " +
                                        std::to_string(highest) + "], got " + std::to_string(n));
        }
        return static_cast<int>(n);
    }

    // Integers count as numbers, so 45 and 45.0 both give 45.0. No range is applied.
    double number(const Json& object, const char* key, const std::string& where,
                  double fallback) const {
        if (!object.contains(key)) return fallback;
        const Json& v = object[key];
        if (!v.is_number()) fail(where + "." + key, "expected a number, got " + shown(v));
        return v.get<double>();
    }

    // Takes the JSON literals true and false alone; 0, 1, "true" and null are errors.
    bool boolean(const Json& object, const char* key, const std::string& where,
                 bool fallback) const {
        if (!object.contains(key)) return fallback;
        const Json& v = object[key];
        if (!v.is_boolean()) fail(where + "." + key, "expected true or false, got " + shown(v));
        return v.get<bool>();
    }

    // A caller that needs the key passes an empty fallback and then tests for an empty result,
    // which treats a missing key and an empty text alike.
    std::string text(const Json& object, const char* key, const std::string& where,
                     const std::string& fallback) const {
        if (!object.contains(key)) return fallback;
        const Json& v = object[key];
        if (!v.is_string()) fail(where + "." + key, "expected a string, got " + shown(v));
        return v.get<std::string>();
    }

    // An array of count numbers (or of minCount to count numbers).
    std::vector<double> numbers(const Json& v, const std::string& where, std::size_t minCount,
                                std::size_t count) const {
        // ok also guards the loop: v[i] is read only once v is known to be an array of an accepted
        // length, and the loop ends at the first element that is not a number.
        bool ok = v.is_array() && v.size() >= minCount && v.size() <= count;
        for (std::size_t i = 0; ok && i < v.size(); ++i) ok = v[i].is_number();
        if (!ok) {
            // With minCount 3 and count 4 the message says "3 or 4". Lengths between the two
            // bounds also pass this function, so a caller whose bounds lie further apart must
            // refuse them itself.
            const std::string n = minCount == count
                                      ? std::to_string(count)
                                      : std::to_string(minCount) + " or " + std::to_string(count);
            fail(where, "expected an array of " + n + " numbers, got " + shown(v));
        }
        std::vector<double> out;
        for (const Json& x : v) out.push_back(x.get<double>());
        return out;
    }

    Vec3 vec3(const Json& v, const std::string& where) const {
        std::vector<double> c = numbers(v, where, 3, 3);
        return Vec3{c[0], c[1], c[2]};
    }

    // A 3D transform: a "matrix" of 12 or 16 numbers, row by row (the last row of 16 must be
    // 0, 0, 0, 1), or any of "translate", "rotate" (degrees about x, then y, then z) and
    // "scale" (three numbers or one for all axes).
    Transform transform(const Json& object, const std::string& where) const {
        Transform t;
        if (object.contains("matrix")) {
            if (object.contains("translate") || object.contains("rotate") ||
                object.contains("scale")) {
                fail(where,
                     "give a \"matrix\" or \"translate\", \"rotate\" and \"scale\", not both");
            }
            std::vector<double> m = numbers(object["matrix"], where + ".matrix", 12, 16);
            // numbers was given the bounds 12 and 16 and so lets 13, 14 and 15 through; they are
            // refused here, before the elements are read.
            if (m.size() != 12 && m.size() != 16) {
                fail(where + ".matrix",
                     "expected an array of 12 or 16 numbers, got " + shown(object["matrix"]));
            }
            // Only the first three rows are copied into t, so a different last row would be lost
            // without a word. The comparison is exact.
            if (m.size() == 16 && !(m[12] == 0 && m[13] == 0 && m[14] == 0 && m[15] == 1)) {
                fail(where + ".matrix", "the last row must be 0, 0, 0, 1 (an affine transform)");
            }
            // Element (i, j) sits at i * 4 + j, for 12 numbers as for 16, so the entries at 3, 7
            // and 11 are the fourth column, the translation.
            for (std::size_t i = 0; i < 3; ++i) {
                for (std::size_t j = 0; j < 4; ++j) t.m[i][j] = m[i * 4 + j];
            }
        } else {
            // scale has to start at 1 on each axis: with 0 an object that gives no "scale" would
            // be flattened and refused by the determinant test below.
            Vec3 translate, rotate, scale{1.0, 1.0, 1.0};
            if (object.contains("translate"))
                translate = vec3(object["translate"], where + ".translate");
            if (object.contains("rotate")) rotate = vec3(object["rotate"], where + ".rotate");
            if (object.contains("scale")) {
                if (object["scale"].is_number()) {
                    const double k = object["scale"].get<double>();
                    scale = Vec3{k, k, k};
                } else {
                    scale = vec3(object["scale"], where + ".scale");
                }
            }
            t = transformFrom(translate, rotate, scale);
        }
        // Applies to both forms. Exactly 0 fails the first test, while infinity and NaN, which
        // very large entries can lead to, fail the second. A negative determinant passes, so
        // mirroring transforms are accepted.
        const double d = t.determinant();
        if (!(d != 0.0) || !std::isfinite(d)) {
            fail(where, "the transform flattens space (its determinant is " + shown(Json(d)) + ")");
        }
        return t;
    }

    // The fourth number is the alpha and counts as 1 when left out: [1, 0, 0] becomes (1, 0, 0,
    // 1). The values are not clamped to the range 0 to 1.
    KivoUtils::AColor color(const Json& v, const std::string& where) const {
        std::vector<double> c = numbers(v, where, 3, 4);
        return KivoUtils::AColor{static_cast<float>(c[0]), static_cast<float>(c[1]),
                                 static_cast<float>(c[2]),
                                 c.size() == 4 ? static_cast<float>(c[3]) : 1.0f};
    }

    // A colour space that the colour configuration knows, by its name at object[key].
    std::string colorSpace(const Json& object, const char* key, const std::string& where) const {
        // Unlike the readers with a fallback, this one treats a missing key as an error; a caller
        // for which the space is optional tests contains first.
        if (!object.contains(key)) fail(where, std::string("needs a \"") + key + "\"");
        const std::string name = text(object, key, where, "");
        const std::string known = knownColorSpace(name);
        if (known.empty()) {
            fail(where + "." + key, "unknown colour space \"" + name +
                                        "\" (known spaces: " + knownColorSpaces() + ")");
        }
        // Hands on knownColorSpace's answer, not the text as the scene wrote it; an empty answer
        // was taken as unknown above.
        return known;
    }

    static std::string shown(const Json& v) { return shownValue(v); }

private:
    std::string source;
};

// Every path in a scene is relative to the folder of the scene file.
std::string resolvePath(const std::string& path, const std::string& base) {
    // An empty path stays empty, so that a caller can still see that none was given; joined to
    // base it would name the folder itself. Absolute paths are kept as they are. Otherwise
    // "../tex" with the base "scenes/a" gives "scenes/tex".
    if (path.empty() || path[0] == '/' || base.empty()) return path;
    return (std::filesystem::path(base) / path).lexically_normal().string();
}

// Appends at most limit characters of v's JSON text to out, so that a message never holds
// the whole of a large value; the nesting depth is bounded by the parse.
void appendPreview(const Json& v, std::string& out, std::size_t limit) {
    // Once out is longer than limit, the calls still open on outer levels add no more elements,
    // just their closing brackets. shownValue trims what goes over.
    if (out.size() > limit) return;
    if (v.is_array() || v.is_object()) {
        out += v.is_array() ? '[' : '{';
        bool first = true;
        // The size test ends the walk early, so an array of a million numbers costs only the few
        // elements that fit into the preview.
        for (auto it = v.begin(); it != v.end() && out.size() <= limit; ++it) {
            if (!first) out += ',';
            first = false;
            // Only an object's iterator has a key; asking an array's iterator for one throws.
            // Passing the key through Json puts it in quotes and escapes it as in the file.
            if (v.is_object()) out += Json(it.key()).dump() + ':';
            appendPreview(*it, out, limit);
        }
        out += v.is_array() ? ']' : '}';
        return;
    }
    const std::string text = v.dump();
    // Takes one character more than limit allows if the text has it, which is how shownValue sees
    // that something was cut. With limit 60 and 58 characters in out, up to 3 are added and the
    // length reaches 61. The subtraction cannot wrap, as out.size() is at most limit here.
    out.append(text, 0, std::min(text.size(), limit + 1 - out.size()));
}

// Scene files nest a few levels deep ({"textures": {"t": {"params": {"x": [...]}}}});
// deeper values are refused while parsing, so that nothing later recurses without bound.
constexpr int kMaxNesting = 64;

// True when text holds a NUL byte, which JSON text never does: a binary file.
bool looksBinary(const std::string& text) { return text.find('\0') != std::string::npos; }

// nlohmann-json's id of a number beyond double range, whose message ("number overflow parsing
// '8e860'") names no line and column, unlike its parse errors.
constexpr int kNumberOverflow = 406;

// Finds where the parser stopped: it hands the place of its first error to a SAX handler
// alone. Nothing is built, so nesting costs nothing here.
class ErrorPlace : public nlohmann::json_sax<Json> {
public:
    // Returning true from this and the other value handlers tells the parser to go on, so the
    // parse runs until its first error.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // For a number out of range the token is the text of that number, which numberOverflow quotes.
    // Returning false ends the parse.
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception&) override {
        offset = position;
        lastToken = token;
        return false;
    }

    std::size_t offset = 0;  // characters read when the parser stopped
    std::string lastToken;
};

// "number overflow at line L, column C: ..." for text, whose parse stopped at a number beyond
// double range. Line and column count as in the parser's own messages: the line from 1, the
// column as the characters read of that line, so both point at the number's last character.
std::string numberOverflow(const std::string& text) {
    // Reads the text a second time, which happens only after the real parse has failed on such a
    // number. The result of sax_parse is not needed, since place holds the position and the token.
    ErrorPlace place;
    Json::sax_parse(text, &place);
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < place.offset && i < text.size(); ++i) {
        column = text[i] == '\n' ? 0 : column + 1;
        line += text[i] == '\n' ? 1 : 0;
    }
    return "number overflow at line " + std::to_string(line) + ", column " +
           std::to_string(column) + ": the number " + shownName(place.lastToken) +
           " lies beyond the range of a double (about 1.8e308 in magnitude)";
}

// A dot separates texture and output in a reference, and parseOutputRef splits at the first one: a
// texture named "a.b" would be looked for as output "b" of texture "a".
bool validName(const std::string& name) {
    return !name.empty() && name.find('.') == std::string::npos;
}

void readImage(const Reader& r, const Json& scene, SceneDescription& s) {
    if (!scene.contains("image")) return;
    const Json& image = scene["image"];
    r.requireObject(image, "image");
    r.onlyKeys(image, "image", {"width", "height", "samples", "background"});
    // The value already in s serves as the fallback, here and in readRender, so a key left out
    // keeps the default of SceneDescription.
    s.width = r.integer(image, "width", "image", s.width, 1, 16384);
    s.height = r.integer(image, "height", "image", s.height, 1, 16384);
    s.samples = r.integer(image, "samples", "image", s.samples, 1, 16);
    if (image.contains("background"))
        s.background = r.color(image["background"], "image.background");
}

void readRender(const Reader& r, const Json& scene, SceneDescription& s) {
    if (!scene.contains("render")) return;
    const Json& render = scene["render"];
    r.requireObject(render, "render");
    r.onlyKeys(render, "render", {"threads", "frames", "bucket", "filtering"});
    s.threads = r.integer(render, "threads", "render", s.threads, 0, 1024);
    s.frames = r.integer(render, "frames", "render", s.frames, 1, 100000);
    s.bucket = r.integer(render, "bucket", "render", s.bucket, 1, 4096);
    s.filtering = r.boolean(render, "filtering", "render", s.filtering);
}

// "colorSpaces": rules for bitmaps and the space of the output. The older "colorConversion"
// keys set one space for every bitmap or every output: its "none" (values as stored) is the
// linear space, "srgb_to_linear" and "linear_to_srgb" are sRGB.
void readColorSpaces(const Reader& r, const Json& scene, SceneDescription& s) {
    // Both sections write textureSpaces and outputSpace, so accepting the two together would mix
    // their rules.
    if (scene.contains("colorSpaces") && scene.contains("colorConversion")) {
        r.fail("colorConversion",
               "give \"colorSpaces\" or the older \"colorConversion\", not both");
    }
    if (scene.contains("colorSpaces")) {
        const Json& c = scene["colorSpaces"];
        r.requireObject(c, "colorSpaces");
        r.onlyKeys(c, "colorSpaces", {"textures", "output"});
        if (c.contains("textures")) {
            const Json& rules = c["textures"];
            if (!rules.is_array()) {
                r.fail("colorSpaces.textures",
                       "expected an array of {\"match\": pattern, \"space\": name}, got " +
                           Reader::shown(rules));
            }
            // Rules are appended in the order of the file. Each needs both keys: an empty or
            // missing "match" is refused here, a missing "space" by colorSpace.
            for (std::size_t i = 0; i < rules.size(); ++i) {
                const std::string where = "colorSpaces.textures[" + std::to_string(i) + "]";
                r.requireObject(rules[i], where);
                r.onlyKeys(rules[i], where, {"match", "space"});
                ColorSpaceRule rule;
                rule.match = r.text(rules[i], "match", where, "");
                if (rule.match.empty()) r.fail(where, "needs a non-empty \"match\" pattern");
                rule.space = r.colorSpace(rules[i], "space", where);
                s.textureSpaces.push_back(std::move(rule));
            }
        }
        if (c.contains("output")) s.outputSpace = r.colorSpace(c, "output", "colorSpaces");
        return;
    }
    if (!scene.contains("colorConversion")) return;
    const Json& c = scene["colorConversion"];
    r.requireObject(c, "colorConversion");
    r.onlyKeys(c, "colorConversion", {"textures", "output"});
    // Maps one old value to a space name. Each key accepts "none" and its own direction only, so
    // "linear_to_srgb" under "textures" is an error.
    const auto older = [&](const char* key, const char* conversion) {
        const std::string v = r.text(c, key, "colorConversion", "none");
        if (v == "none") return std::string(kLinearColorSpace);
        if (v == conversion) return std::string(kSrgbColorSpace);
        r.fail(std::string("colorConversion.") + key,
               "expected \"none\" or \"" + std::string(conversion) + "\", got \"" + v +
                   "\" (or give the space in \"colorSpaces\")");
    };
    // older answers with the linear space for a missing key, so it is called only when the key is
    // there. Otherwise a section with "textures" alone would also replace the default output
    // space.
    if (c.contains("textures")) {
        s.textureSpaces.push_back(ColorSpaceRule{"*", older("textures", "srgb_to_linear")});
    }
    if (c.contains("output")) s.outputSpace = older("output", "linear_to_srgb");
}

void readUvwgens(const Reader& r, const Json& scene, SceneDescription& s) {
    if (!scene.contains("uvwgens")) return;
    const Json& all = scene["uvwgens"];
    r.requireObject(all, "uvwgens");
    for (const auto& item : all.items()) {
        const std::string where = "uvwgens." + shownName(item.key());
        const Json& g = item.value();
        r.requireObject(g, where);
        r.onlyKeys(g, where, {"type", "repeat", "offset", "rotation", "uvSet"});
        // The name is checked after the keys, and where shows it shortened, so even a very long
        // one gives a readable message.
        if (!validName(item.key())) r.fail(where, "a name must be non-empty and without '.'");
        // Objects name their generator by text in "uvwgen", so a generator of the scene called
        // "object" would clash with the built-in one.
        if (item.key() == "object") {
            r.fail(where,
                   "\"object\" is the generator that follows each object; pick another name");
        }
        UvwGenDesc d;
        d.name = item.key();
        const std::string type = r.text(g, "type", where, "planar");
        if (type == "planar") {
            d.kind = UvwGenDesc::Kind::Planar;
        } else if (type == "polar") {
            d.kind = UvwGenDesc::Kind::Polar;
        } else {
            r.fail(where + ".type", "expected \"planar\" or \"polar\", got \"" + type + "\"");
        }
        // "repeat" and "offset" need exactly two numbers when given, and keep the defaults of
        // UvwGenDesc when not.
        if (g.contains("repeat")) {
            std::vector<double> v = r.numbers(g["repeat"], where + ".repeat", 2, 2);
            d.repeat[0] = v[0];
            d.repeat[1] = v[1];
        }
        if (g.contains("offset")) {
            std::vector<double> v = r.numbers(g["offset"], where + ".offset", 2, 2);
            d.offset[0] = v[0];
            d.offset[1] = v[1];
        }
        d.rotation = r.number(g, "rotation", where, 0.0);
        d.uvSet = r.integer(g, "uvSet", where, 0, 0, 1);
        // Relies on readCamera having run: called earlier, this test would refuse UV set 1 in
        // scenes that do have a camera.
        if (d.uvSet == 1 && !s.hasCamera) {
            r.fail(where + ".uvSet", "UV set 1 is a mesh's: it needs a scene with a \"camera\"");
        }
        s.uvwgens.push_back(d);
    }
}

void readTextures(const Reader& r, const Json& scene, SceneDescription& s) {
    if (!scene.contains("textures")) return;
    const Json& all = scene["textures"];
    r.requireObject(all, "textures");
    for (const auto& item : all.items()) {
        const std::string where = "textures." + shownName(item.key());
        const Json& t = item.value();
        r.requireObject(t, where);
        r.onlyKeys(t, where, {"class", "params"});
        if (!validName(item.key())) r.fail(where, "a name must be non-empty and without '.'");
        TextureDesc d;
        d.name = item.key();
        d.className = r.text(t, "class", where, d.className);
        if (t.contains("params")) {
            r.requireObject(t["params"], where + ".params");
            // Parameter values are stored as JSON without a look at their types; only "params"
            // itself must be an object.
            for (const auto& p : t["params"].items()) d.params.emplace_back(p.key(), p.value());
        }
        s.textures.push_back(std::move(d));
    }
}

OutputRef outputRef(const Reader& r, const Json& v, const std::string& where) {
    OutputRef ref;
    // The type test comes first because get<std::string> on another type throws the JSON library's
    // own exception, which is no HostError and would carry neither source nor place.
    if (!v.is_string() || !parseOutputRef(v.get<std::string>(), &ref)) {
        r.fail(where, "expected \"texture\" or \"texture.output\", got " + Reader::shown(v));
    }
    return ref;
}

// A rectangle or disc on the image plane.
void readFlat(const Reader& r, const Json& o, const std::string& where, ShapeDesc& shape) {
    r.onlyKeys(o, where, {"name", "rect", "disc", "uvwgen", "attributes", "color", "alpha"});
    // The two answers are equal when both keys are there or neither is, so this one comparison
    // refuses both cases.
    if (o.contains("rect") == o.contains("disc")) {
        r.fail(where, "give exactly one of \"rect\" [x0, y0, x1, y1] and \"disc\" [cx, cy, r]");
    }
    if (o.contains("rect")) {
        std::vector<double> v = r.numbers(o["rect"], where + ".rect", 4, 4);
        // The corners must come in order and are not swapped: [0, 0, 2, 2] is accepted, while [2,
        // 0, 0, 2] and a rectangle of zero width are errors.
        if (!(v[2] > v[0] && v[3] > v[1])) {
            r.fail(where + ".rect", "needs x1 > x0 and y1 > y0");
        }
        shape.kind = ShapeDesc::Kind::Rect;
        for (int k = 0; k < 4; ++k) shape.values[k] = v[static_cast<std::size_t>(k)];
    } else {
        std::vector<double> v = r.numbers(o["disc"], where + ".disc", 3, 3);
        if (!(v[2] > 0.0)) r.fail(where + ".disc", "needs a radius above 0");
        shape.kind = ShapeDesc::Kind::Disc;
        for (int k = 0; k < 3; ++k) shape.values[k] = v[static_cast<std::size_t>(k)];
    }
}

// A built-in shape or a mesh file, placed in the scene by its transform.
void readSolid(const Reader& r, const Json& o, const std::string& where,
               const std::string& baseFolder, ShapeDesc& shape) {
    // Comes ahead of onlyKeys, which would also refuse these keys but just call them unknown
    // instead of explaining that they belong to scenes without a camera.
    if (o.contains("rect") || o.contains("disc")) {
        r.fail(where,
               "\"rect\" and \"disc\" draw on the image plane, in a scene without a "
               "\"camera\"; give a \"shape\" or a \"mesh\"");
    }
    r.onlyKeys(o, where,
               {"name", "shape", "mesh", "translate", "rotate", "scale", "matrix", "uvwgen",
                "attributes", "color", "alpha"});
    if (o.contains("shape") == o.contains("mesh")) {
        r.fail(where,
               "give exactly one of \"shape\" (plane, box, sphere, cylinder) and "
               "\"mesh\" (a .gltf, .glb or .obj file)");
    }
    if (o.contains("shape")) {
        const std::string kind = r.text(o, "shape", where, "");
        const std::pair<const char*, ShapeDesc::Kind> kinds[] = {
            {"plane", ShapeDesc::Kind::Plane},
            {"box", ShapeDesc::Kind::Box},
            {"sphere", ShapeDesc::Kind::Sphere},
            {"cylinder", ShapeDesc::Kind::Cylinder}};
        bool known = false;
        // The names in the table differ, so at most one entry matches and the loop needs no early
        // exit. If none does, shape.kind is left alone and known stays false.
        for (const auto& [name, k] : kinds) {
            if (kind == name) {
                shape.kind = k;
                known = true;
            }
        }
        if (!known) {
            r.fail(where + ".shape",
                   "expected \"plane\", \"box\", \"sphere\" or "
                   "\"cylinder\", got " +
                       Reader::shown(o["shape"]));
        }
    } else {
        const std::string path = r.text(o, "mesh", where, "");
        if (path.empty()) r.fail(where + ".mesh", "needs the path of a mesh file");
        shape.kind = ShapeDesc::Kind::Mesh;
        // Only the path is stored; the mesh file is not opened here, so a missing file is no error
        // of the parse.
        shape.meshPath = resolvePath(path, baseFolder);
    }
    // The placing keys stand directly in the object, not in a section of their own, so the whole
    // of o is passed on. This runs for built-in shapes and meshes alike.
    shape.transform = r.transform(o, where);
}

void readCamera(const Reader& r, const Json& scene, SceneDescription& s) {
    if (!scene.contains("camera")) return;
    const Json& c = scene["camera"];
    r.requireObject(c, "camera");
    r.onlyKeys(c, "camera", {"position", "lookAt", "up", "fov", "matrix"});
    // The presence of "camera" alone decides, even as an empty object: from here on readObjects
    // expects solids instead of flat shapes, and lighting, UV set 1 and camera animations are
    // allowed.
    s.hasCamera = true;
    CameraDesc& camera = s.camera;
    if (c.contains("matrix")) {
        // "fov" is not among the keys that clash with "matrix", since a matrix places the camera
        // but says nothing of its opening angle.
        if (c.contains("position") || c.contains("lookAt") || c.contains("up")) {
            r.fail("camera", "give a \"matrix\" or \"position\", \"lookAt\" and \"up\", not both");
        }
        camera.hasMatrix = true;
        // onlyKeys has already refused "translate", "rotate" and "scale" for a camera, so
        // transform can take only its matrix branch here, with the same checks as for objects.
        camera.matrix = r.transform(c, "camera");
    }
    if (c.contains("position")) camera.position = r.vec3(c["position"], "camera.position");
    if (c.contains("lookAt")) camera.lookAt = r.vec3(c["lookAt"], "camera.lookAt");
    if (c.contains("up")) camera.up = r.vec3(c["up"], "camera.up");
    camera.fovDegrees = r.number(c, "fov", "camera", camera.fovDegrees);
}

void readLighting(const Reader& r, const Json& scene, SceneDescription& s) {
    if (!scene.contains("lighting")) return;
    if (!s.hasCamera) r.fail("lighting", "lights a scene with a \"camera\"; this one has none");
    const Json& l = scene["lighting"];
    r.requireObject(l, "lighting");
    r.onlyKeys(l, "lighting", {"mode", "sun", "sky", "shadows"});
    LightingDesc& d = s.lighting;
    // A "lighting" section without a "mode" counts as "lit", whatever LightingDesc starts with;
    // without the section, its defaults stay in force.
    const std::string mode = r.text(l, "mode", "lighting", "lit");
    if (mode != "lit" && mode != "unlit") {
        r.fail("lighting.mode", "expected \"lit\" or \"unlit\", got \"" + mode + "\"");
    }
    d.lit = mode == "lit";
    if (l.contains("sun")) {
        const Json& sun = l["sun"];
        r.requireObject(sun, "lighting.sun");
        r.onlyKeys(sun, "lighting.sun", {"direction", "color"});
        if (sun.contains("direction")) {
            d.sunDirection = r.vec3(sun["direction"], "lighting.sun.direction");
            // A vector of length 0 points nowhere, and very large components can make the length
            // overflow to infinity. The direction is stored as given, not normalised.
            if (!(length(d.sunDirection) > 0.0) || !std::isfinite(length(d.sunDirection))) {
                r.fail("lighting.sun.direction", "needs a direction of non-zero, finite length");
            }
        }
        if (sun.contains("color")) d.sunColor = r.color(sun["color"], "lighting.sun.color");
    }
    if (l.contains("sky")) d.skyColor = r.color(l["sky"], "lighting.sky");
    d.shadows = r.boolean(l, "shadows", "lighting", d.shadows);
}

void readObjects(const Reader& r, const Json& scene, SceneDescription& s,
                 const std::string& baseFolder) {
    if (!scene.contains("objects")) return;
    const Json& all = scene["objects"];
    if (!all.is_array()) r.fail("objects", "expected an array, got " + Reader::shown(all));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Json& o = all[i];
        std::string where = "objects[" + std::to_string(i) + "]";
        r.requireObject(o, where);
        ObjectDesc d;
        // An object without a name is called by its place, so the second one becomes "objects[1]".
        d.name = r.text(o, "name", where, where);
        // Added only after the name has been read, so a "name" of the wrong type is reported by
        // index and later problems by index and name.
        if (o.contains("name")) where += " (\"" + shownName(d.name) + "\")";
        // The camera decides which keys an object may have; the part that follows is common to
        // both kinds.
        if (s.hasCamera) {
            readSolid(r, o, where, baseFolder, d.shape);
        } else {
            readFlat(r, o, where, d.shape);
        }
        d.uvwgen = r.text(o, "uvwgen", where, "");
        if (o.contains("attributes")) {
            r.requireObject(o["attributes"], where + ".attributes");
            for (const auto& a : o["attributes"].items())
                d.attributes.emplace_back(a.key(), a.value());
        }
        if (!o.contains("color")) r.fail(where, "needs a \"color\": a texture output or [r, g, b]");
        // An array is a constant colour and a text is a texture output; outputRef refuses anything
        // else.
        if (o["color"].is_array()) {
            d.colorIsConstant = true;
            d.colorValue = r.color(o["color"], where + ".color");
        } else {
            // The reference is only split into its two names here, not looked up among s.textures.
            d.color = outputRef(r, o["color"], where + ".color");
        }
        if (o.contains("alpha")) {
            // A number is a constant, as an array is for the colour. Only a reference clears
            // alphaIsConstant, so an object without "alpha" keeps the defaults of ObjectDesc.
            if (o["alpha"].is_number()) {
                d.alphaValue = o["alpha"].get<float>();
            } else {
                d.alphaIsConstant = false;
                d.alpha = outputRef(r, o["alpha"], where + ".alpha");
            }
        }
        s.objects.push_back(std::move(d));
    }
}

// A camera value animated: {"camera": "position", "from": [x, y, z], "to": [x, y, z]}.
void readCameraAnimation(const Reader& r, const Json& a, const std::string& where,
                         const SceneDescription& s, AnimationDesc& d) {
    r.onlyKeys(a, where, {"camera", "from", "to"});
    if (!s.hasCamera) r.fail(where, "animates the camera of a scene that has none");
    const std::string value = r.text(a, "camera", where, "");
    const std::pair<const char*, AnimationDesc::CameraValue> values[] = {
        {"position", AnimationDesc::CameraValue::Position},
        {"lookAt", AnimationDesc::CameraValue::LookAt},
        {"up", AnimationDesc::CameraValue::Up},
        {"fov", AnimationDesc::CameraValue::Fov}};
    // d must come in with camera set to None: that value, if still there after the loop, means
    // that no name matched.
    for (const auto& [name, v] : values) {
        if (value == name) d.camera = v;
    }
    if (d.camera == AnimationDesc::CameraValue::None) {
        // a["camera"] is safe to read for the message because readAnimations calls this function
        // only after finding the key.
        r.fail(where + ".camera", "expected \"position\", \"lookAt\", \"up\" or \"fov\", got " +
                                      Reader::shown(a["camera"]));
    }
    if (!a.contains("from") || !a.contains("to")) r.fail(where, "needs \"from\" and \"to\"");
    // Needs d.camera settled by the loop above, and s.camera filled by readCamera.
    if (s.camera.hasMatrix && d.camera != AnimationDesc::CameraValue::Fov) {
        r.fail(where, "the camera is placed by a \"matrix\": only its \"fov\" can be animated");
    }
    // The field of view runs between two plain numbers, while the other values run between points,
    // so a single number for "position" is refused by vec3.
    if (d.camera == AnimationDesc::CameraValue::Fov) {
        d.from = r.number(a, "from", where, 0.0);
        d.to = r.number(a, "to", where, 0.0);
    } else {
        d.fromPoint = r.vec3(a["from"], where + ".from");
        d.toPoint = r.vec3(a["to"], where + ".to");
    }
}

void readAnimations(const Reader& r, const Json& scene, SceneDescription& s) {
    if (!scene.contains("animate")) return;
    const Json& all = scene["animate"];
    if (!all.is_array()) r.fail("animate", "expected an array, got " + Reader::shown(all));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string where = "animate[" + std::to_string(i) + "]";
        const Json& a = all[i];
        r.requireObject(a, where);
        AnimationDesc d;
        // The presence of "camera" picks the kind of animation before the keys are checked, as
        // each kind has its own list.
        if (a.contains("camera")) {
            readCameraAnimation(r, a, where, s, d);
            s.animations.push_back(d);
            continue;
        }
        // An entry with "camera" never gets this far; the key stands in the list so that the
        // message about an unknown key names it as well.
        r.onlyKeys(a, where, {"texture", "parameter", "from", "to", "camera"});
        d.texture = r.text(a, "texture", where, "");
        d.parameter = r.text(a, "parameter", where, "");
        if (d.texture.empty() || d.parameter.empty()) {
            r.fail(where, "needs a \"texture\" and a \"parameter\" (or a \"camera\" value)");
        }
        // Tested on its own because number would take a missing end as 0.0 and animate towards a
        // value that nobody gave.
        if (!a.contains("from") || !a.contains("to")) r.fail(where, "needs \"from\" and \"to\"");
        d.from = r.number(a, "from", where, 0.0);
        d.to = r.number(a, "to", where, 0.0);
        s.animations.push_back(d);
    }
}

}  // namespace

// Splits at the first dot: "wood" gives texture "wood" and no output, "wood.alpha" gives both, and
// "a.b.c" gives texture "a" with output "b.c". "wood." and ".alpha" return false, as does an empty
// text. ref is written in either case, so its content counts only after true.
bool parseOutputRef(const std::string& text, OutputRef* ref) {
    const std::size_t dot = text.find('.');
    ref->texture = text.substr(0, dot);
    ref->output = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    return !ref->texture.empty() && (dot == std::string::npos || !ref->output.empty());
}

SceneDescription parseScene(const std::string& text, const std::string& source,
                            const std::string& baseFolder) {
    Reader r(source);
    // Tested before the parse, which would otherwise report a syntax error somewhere in the bytes
    // of an image or another binary file.
    if (looksBinary(text)) r.fail("", "this is a binary file, not a scene (JSON text)");
    Json scene;
    bool tooDeep = false;
    const Json::parser_callback_t depthLimit = [&tooDeep](int depth, Json::parse_event_t event,
                                                          Json&) {
        // The outermost value has depth 0, so 64 levels pass and the 65th is refused at its
        // opening bracket, before anything is built for it. Throwing ends the parse at once,
        // whereas returning false would only drop the value and go on.
        if (depth >= kMaxNesting && (event == Json::parse_event_t::object_start ||
                                     event == Json::parse_event_t::array_start)) {
            tooDeep = true;
            throw HostError("too deep");
        }
        return true;
    };
    try {
        scene = Json::parse(text, depthLimit);
    } catch (const HostError&) {
        // Only the exception of depthLimit is replaced by a message with the source in it; any
        // other HostError goes on as it is.
        if (!tooDeep) throw;
        r.fail("", "arrays and objects nested more than " + std::to_string(kMaxNesting) +
                       " deep (a scene needs far fewer)");
    } catch (const Json::exception& e) {
        // e.what() reads "[json.exception.parse_error.101] parse error at line 3, column 5: ...";
        // the bracketed id says nothing to a scene's author.
        if (e.id == kNumberOverflow) r.fail("", "malformed JSON: " + numberOverflow(text));
        std::string what = e.what();
        // Keeps what follows the first "] ", or the whole message if there is no such mark.
        const std::size_t close = what.find("] ");
        r.fail("",
               "malformed JSON: " + (close == std::string::npos ? what : what.substr(close + 2)));
    }
    // A bare number or an array is valid JSON as well, so a parse without errors does not yet mean
    // that there is an object to read.
    r.requireObject(scene, "");
    r.onlyKeys(scene, "",
               {"image", "render", "textureFolder", "colorSpaces", "colorConversion", "camera",
                "lighting", "uvwgens", "textures", "objects", "animate", "output"});
    SceneDescription s;
    s.source = source;
    readImage(r, scene, s);
    readRender(r, scene, s);
    s.textureFolder = resolvePath(r.text(scene, "textureFolder", "", ""), baseFolder);
    // resolvePath leaves an empty text empty, so a scene without "textureFolder" arrives here and
    // gets the scene's own folder.
    if (s.textureFolder.empty()) s.textureFolder = baseFolder;
    readColorSpaces(r, scene, s);
    // Must stay ahead of the four calls that follow on lighting, generators, textures and objects,
    // and of readAnimations: apart from readTextures they test hasCamera, and would take a scene
    // with a camera for a flat one.
    readCamera(r, scene, s);
    readLighting(r, scene, s);
    readUvwgens(r, scene, s);
    readTextures(r, scene, s);
    readObjects(r, scene, s, baseFolder);
    readAnimations(r, scene, s);
    s.output = resolvePath(r.text(scene, "output", "", ""), baseFolder);
    return s;
}

// Text of up to 60 characters is returned whole. appendPreview goes past that length when there is
// more, and the result is then cut to 57 characters and three dots.
std::string shownValue(const Json& v) {
    constexpr std::size_t kShown = 60;
    std::string s;
    appendPreview(v, s, kShown);
    return s.size() > kShown ? s.substr(0, kShown - 3) + "..." : s;
}

// The path "-" stands for standard input, which has no folder of its own, so relative paths in
// such a scene start from the current folder.
SceneDescription loadScene(const std::string& path) {
    if (path == "-") {
        std::ostringstream text;
        text << std::cin.rdbuf();
        return parseScene(text.str(), "<stdin>", ".");
    }
    std::error_code error;
    // Some platforms open a folder as a stream without an error and fail only on reading, so the
    // test of in below would not catch it. With the error code, a path that cannot be examined
    // gives false instead of an exception and is left to the open.
    if (std::filesystem::is_directory(path, error)) {
        throw HostError(path + ": is a folder, not a scene file");
    }
    // Opened as binary so that the bytes arrive unchanged and the line and column in messages
    // match the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HostError(path + ": cannot open the scene file");
    std::ostringstream text;
    text << in.rdbuf();
    // A bare "scene.json" has an empty parent path. Passing "." instead keeps textureFolder from
    // ending up empty when the scene gives none.
    const std::string base = std::filesystem::path(path).parent_path().string();
    return parseScene(text.str(), path, base.empty() ? "." : base);
}

}  // namespace refhost
