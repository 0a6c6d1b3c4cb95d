// glTF 2.0 files (.gltf, .glb), parsed by tinygltf. tinygltf trusts the file: it neither checks
// an accessor against its buffer nor keeps to the glTF's own folder, and it reads images. So
// before tinygltf sees the file, this reader splits a .glb container itself, checks the buffer
// files that the JSON names, and removes the images; tinygltf's file access goes through
// callbacks that reach only those buffer files; and every accessor is checked here before it
// is read.
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "render/engine/host_error.h"
#include "render/geometry/mesh_checks.h"
#include "render/geometry/mesh_file_formats.h"
#include "render/images/bitmap_limits.h"

namespace refhost {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Where is the path alone or the path followed by a part of the file, such as an accessor or a
// node, so that the message starts with the file.
[[noreturn]] void fail(const std::string& where, const std::string& problem) {
    throw HostError(where + ": " + problem);
}

std::string quoted(const std::string& text) { return "\"" + oneLine(text) + "\""; }

// The caller must have checked that four bytes exist from at on. The cast to unsigned char keeps a
// byte of 0x80 or more from being sign-extended over the higher bytes, and the shifts make the
// result independent of the machine's byte order.
std::uint32_t littleEndian32(const std::string& bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// The inverse of littleEndian32: 12 is appended as the bytes 0C 00 00 00.
void appendLittleEndian32(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Written as littleEndian32 reads them: the first letter, J or 0x4A, is the lowest byte.
constexpr std::uint32_t kChunkJson = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kChunkBin = 0x004E4942;   // "BIN\0"

// The JSON and binary chunks of a .glb container, checked against the file's length.
struct GlbChunks {
    std::string json;
    // Counted from the start of the whole file, not of the chunk: the binary data is not copied
    // here, so the file's bytes must be kept for joinGlb.
    std::size_t binOffset = 0, binSize = 0;
    bool hasBin = false;
};

// Walks the container from front to back and checks each size before anything at that place is
// read. The limit is the header's length, not the size of the file, so that bytes after that
// length are ignored.
GlbChunks splitGlb(const std::string& path, const std::string& bytes) {
    // Twelve bytes hold the "glTF" mark, the version and the length. The size is tested first, so
    // the reads at 4 and 8 below lie within the file.
    if (bytes.size() < 12 || bytes.compare(0, 4, "glTF") != 0) {
        fail(path, "not a binary glTF file (no \"glTF\" header)");
    }
    const std::uint32_t version = littleEndian32(bytes, 4);
    if (version != 2) fail(path, "binary glTF version " + std::to_string(version) + ", not 2");
    const std::size_t length = littleEndian32(bytes, 8);
    if (length > bytes.size()) {
        fail(path, "truncated: its header gives a length of " + std::to_string(length) +
                       " bytes, the file has " + std::to_string(bytes.size()));
    }
    // Twenty bytes are the header of 12 and the JSON chunk's own header of 8. This also keeps the
    // subtraction of 20 below from wrapping round.
    if (length < 20) fail(path, "truncated: it ends before its JSON chunk");
    const std::size_t jsonLength = littleEndian32(bytes, 12);
    if (littleEndian32(bytes, 16) != kChunkJson) fail(path, "its first chunk is not JSON");
    if (jsonLength > length - 20) {
        fail(path, "truncated: its JSON chunk of " + std::to_string(jsonLength) +
                       " bytes runs past the end of the file");
    }
    GlbChunks chunks;
    chunks.json = bytes.substr(20, jsonLength);
    // With a JSON chunk of 100 bytes, next is 120: the second chunk's length is at 120, its type
    // at 124 and its data from 128 on. A second chunk of another type is passed over and leaves
    // hasBin false.
    const std::size_t next = 20 + jsonLength;
    if (next + 8 <= length && littleEndian32(bytes, next + 4) == kChunkBin) {
        const std::size_t binLength = littleEndian32(bytes, next);
        // The condition above has shown that next + 8 is at most length, so the subtraction cannot
        // wrap.
        if (binLength > length - next - 8) {
            fail(path, "truncated: its binary chunk of " + std::to_string(binLength) +
                           " bytes runs past the end of the file");
        }
        chunks.hasBin = true;
        chunks.binOffset = next + 8;
        chunks.binSize = binLength;
    } else if (next != length && next + 8 > length) {
        // Between one and seven bytes follow the JSON chunk, too few for another chunk header.
        fail(path, "truncated: it ends inside a chunk header");
    }
    return chunks;
}

// A container for tinygltf of json and the original binary chunk, laid out as glTF requires
// (chunks padded to 4 bytes), whatever the file's padding was.
std::string joinGlb(const std::string& json, const std::string& bytes, const GlbChunks& chunks) {
    std::string paddedJson = json;
    // Rounds up to a multiple of 4: 13 bytes become 16, and 16 stay 16. JSON ignores trailing
    // spaces, so the padding does not change what is parsed.
    paddedJson.resize((json.size() + 3) / 4 * 4, ' ');
    const std::size_t paddedBin = (chunks.binSize + 3) / 4 * 4;
    // With 16 bytes of padded JSON and 5 bytes of binary data, padded to 8, the total is 12 + 8 +
    // 16 + 8 + 8 = 52.
    const std::size_t total = 12 + 8 + paddedJson.size() + (chunks.hasBin ? 8 + paddedBin : 0);
    std::string glb;
    glb.reserve(total);
    glb += "glTF";
    appendLittleEndian32(glb, 2);
    // The narrowing to 32 bits relies on the size check that parsedModel makes before it calls
    // this.
    appendLittleEndian32(glb, static_cast<std::uint32_t>(total));
    appendLittleEndian32(glb, static_cast<std::uint32_t>(paddedJson.size()));
    appendLittleEndian32(glb, kChunkJson);
    glb += paddedJson;
    if (chunks.hasBin) {
        appendLittleEndian32(glb, static_cast<std::uint32_t>(paddedBin));
        appendLittleEndian32(glb, kChunkBin);
        glb.append(bytes, chunks.binOffset, chunks.binSize);
        // Everything but the padding is in place, so growing to total adds just the zero bytes
        // that round the binary chunk up to 4.
        glb.resize(total, '\0');
    }
    return glb;
}

// A buffer's file name from its URI, as tinygltf decodes it ('+' is a space, %XX a byte).
std::string decodedUri(const std::string& uri) {
    // A character that is no hexadecimal digit counts as 0 instead of being an error: "%4G" gives
    // the byte 0x40.
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    std::string name;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '+') {
            name += ' ';
        } else if (uri[i] == '%' && uri.size() > i + 2) {
            name += static_cast<char>(hex(uri[i + 1]) << 4 | hex(uri[i + 2]));
            i += 2;
        } else {
            // A percent sign with fewer than two characters after it also comes here and is kept
            // as it is, so "a%4" stays "a%4".
            name += uri[i];
        }
    }
    return name;
}

// The buffer files that tinygltf may read, each no larger than the largest byteLength that
// names it; the file-system callbacks below see nothing else.
struct BufferFiles {
    // Absolute paths in the form that normalPath gives; a lookup has to bring its path into the
    // same form first.
    std::set<std::string> paths;
    // One limit for all the files: the largest byteLength among the buffers that name a file.
    std::size_t maxBytes = 0;
};

// Works on the text of the path without looking at the disk, so that "dir/./a.bin" and "dir/a.bin"
// become the same key. Both checkBuffers, which fills the set, and bufferFileExists, which
// searches it, go through here.
std::string normalPath(const std::string& path) {
    return fs::path(path).lexically_normal().string();
}

// The untyped pointer is the BufferFiles of parsedModel, handed over with the callbacks; it must
// be alive for as long as the loader may call them.
bool bufferFileExists(const std::string& path, void* files) {
    return static_cast<const BufferFiles*>(files)->paths.count(normalPath(path)) != 0;
}

// Leaves out the expansion of "~" and variables that a path could otherwise get: an expanded path
// would no longer match the one that checkBuffers recorded.
std::string sameFilePath(const std::string& path, void*) { return path; }

bool readBufferFile(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                    void* files) {
    // Asked again here, so that a read does not depend on tinygltf having called the existence
    // callback first.
    if (!bufferFileExists(path, files)) {
        *err = "not a buffer file of the glTF file";
        return false;
    }
    // A problem has to go back to tinygltf as a text and false, the form its callbacks use. An
    // exception from the file reader is therefore turned into that form, and parsedModel makes a
    // HostError of it again from the loader's error text.
    try {
        const std::string bytes = readWholeMeshFile(path);
        // checkBuffers has compared the file's size with its byteLength already; this bounds what
        // is taken over if the file has grown in between.
        if (bytes.size() > static_cast<const BufferFiles*>(files)->maxBytes) {
            *err = "larger than its buffer";
            return false;
        }
        out->assign(bytes.begin(), bytes.end());
        return true;
    } catch (const HostError& e) {
        *err = e.what();
        return false;
    }
}

// Fills the place of the write callback. Loading has no need to write, so an attempt is reported
// as a failure.
bool writeNoFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    *err = "the mesh reader writes no files";
    return false;
}

// Reports success without decoding anything, because a false would count as a failed image and
// fail the load. The parameters are unnamed since none is looked at.
bool loadNoImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                 const unsigned char*, int, void*) {
    return true;
}

// The byte count that a base64 data URI's payload decodes to.
std::size_t base64Bytes(const std::string& uri) {
    const std::size_t comma = uri.find(',');
    // Without a comma there is no payload and n is 0, which also keeps the loop below from using
    // the "not found" position as an index.
    std::size_t n = comma == std::string::npos ? 0 : uri.size() - comma - 1;
    std::size_t padding = 0;
    // The last character of the payload is at comma + n, so the loop walks back over at most two
    // padding signs.
    while (n > 0 && padding < 2 && uri[comma + n] == '=') {
        --n;
        ++padding;
    }
    // Four characters carry three bytes. The payload "QUI=" has n = 3 after its padding sign is
    // dropped, and 3 * 3 / 4 gives 2 bytes.
    return n * 3 / 4;
}

// Checks the buffers that the JSON of the glTF file at path names and collects the files among
// them, in folder (the glTF file's, absolute) or below it.
BufferFiles checkBuffers(const std::string& path, const Json& root, const std::string& folder,
                         const GlbChunks* glb) {
    BufferFiles files;
    const auto buffers = root.find("buffers");
    // An empty result means that the file callbacks refuse every path.
    if (buffers == root.end() || !buffers->is_array()) return files;
    for (std::size_t i = 0; i < buffers->size(); ++i) {
        const Json& buffer = (*buffers)[i];
        const std::string where = "buffer " + std::to_string(i);
        if (!buffer.is_object()) fail(path, where + " is not a JSON object");
        const auto lengthAt = buffer.find("byteLength");
        // The JSON library keeps negative numbers and fractions as other kinds of number, so -1
        // and 12.0 are refused along with strings. The conversion to std::size_t below then has no
        // sign to lose.
        if (lengthAt == buffer.end() || !lengthAt->is_number_unsigned()) {
            fail(path, where + " has no byteLength that is a whole number");
        }
        const auto byteLength = lengthAt->get<std::size_t>();
        // glTF requires at least 1; tinygltf would index the first byte of an empty one.
        if (byteLength == 0) fail(path, where + " has a byteLength of 0");
        const auto uriAt = buffer.find("uri");
        if (uriAt == buffer.end()) {
            if (glb == nullptr) fail(path, where + " has no uri");
            // In glTF only the first buffer may stand for the binary chunk; a later buffer without
            // a uri has no data to refer to.
            if (i != 0 || !glb->hasBin) fail(path, where + " has no uri and no binary chunk");
            // A smaller byteLength is accepted, because the chunk may end in padding: 13 bytes of
            // data take a chunk of 16.
            if (byteLength > glb->binSize) {
                fail(path, where + " claims " + std::to_string(byteLength) +
                               " bytes, but the binary chunk has " + std::to_string(glb->binSize));
            }
            continue;
        }
        if (!uriAt->is_string()) fail(path, where + "'s uri is not a string");
        const auto& uri = uriAt->get_ref<const std::string&>();
        if (uri.compare(0, 5, "data:") == 0) {
            // 37 and 36 are the lengths of the two prefixes up to and including the comma, after
            // which the payload starts.
            if (uri.compare(0, 37, "data:application/octet-stream;base64,") != 0 &&
                uri.compare(0, 36, "data:application/gltf-buffer;base64,") != 0) {
                fail(path, where +
                               " has a data URI that is not base64 of "
                               "application/octet-stream or application/gltf-buffer");
            }
            // Must match exactly: unlike the binary chunk, a data URI has no padding beyond the
            // signs that base64Bytes already leaves out.
            if (base64Bytes(uri) != byteLength) {
                fail(path, where + "'s data URI holds " + std::to_string(base64Bytes(uri)) +
                               " bytes, but its byteLength is " + std::to_string(byteLength));
            }
            continue;
        }
        // Decoded before the folder checks, so that "%2E%2E/a.bin" is judged as "../a.bin", the
        // name that would be opened.
        const std::string name = decodedUri(uri);
        // Normalising moves any remaining ".." to the front, where a look at the first part finds
        // it: "a/../../b.bin" becomes "../b.bin" and is refused, while "a/../b.bin" becomes
        // "b.bin" and may stay.
        const fs::path relative = fs::path(name).lexically_normal();
        if (name.empty() || uri.find("://") != std::string::npos || relative.is_absolute() ||
            (!relative.empty() && *relative.begin() == "..")) {
            fail(path, where + " names " + quoted(uri) +
                           ", which is not a file in the glTF file's folder");
        }
        // Built from the same folder string that the loader gets as its base, so that the path
        // tinygltf later asks for normalises to this key.
        const std::string file = normalPath((fs::path(folder) / name).string());
        std::error_code error;
        const fs::file_status status = fs::status(file, error);
        // Tested apart from the other problems to give a missing file its own message. The error
        // code is not looked at here; a file whose state cannot be read goes on to the checks
        // below.
        if (status.type() == fs::file_type::not_found) {
            fail(path, where + " names " + quoted(uri) + ", which is missing");
        }
        const std::string irregular = irregularFileReason(file);
        if (!irregular.empty()) {
            std::string problem = where + " names " + quoted(uri);
            problem += ", ";
            problem += irregular;
            fail(path, problem);
        }
        // The overload with an error code does not throw. On failure its size is meaningless, so
        // error is tested before size is compared or printed.
        const std::uintmax_t size = fs::file_size(file, error);
        if (error || size != byteLength) {
            fail(path, where + " names " + quoted(uri) + " of " +
                           (error ? std::string("unknown size") : std::to_string(size) + " bytes") +
                           ", but its byteLength is " + std::to_string(byteLength));
        }
        files.paths.insert(file);
        // Two buffer files of 100 and 400 bytes leave a limit of 400 for both.
        files.maxBytes = std::max(files.maxBytes, byteLength);
    }
    return files;
}

// The extensions that change how geometry is stored; a file that requires one cannot be read.
void refuseGeometryExtensions(const std::string& path, const Json& root) {
    // Looks at the required extensions alone. One that is merely listed as used is no obstacle,
    // since glTF then expects the file to be readable without it.
    const auto required = root.find("extensionsRequired");
    if (required == root.end() || !required->is_array()) return;
    for (const Json& name : *required) {
        if (!name.is_string()) continue;
        const auto& text = name.get_ref<const std::string&>();
        if (text == "KHR_draco_mesh_compression" || text == "KHR_mesh_quantization" ||
            text == "EXT_meshopt_compression") {
            fail(path, "requires the extension " + text + ", which is not supported");
        }
    }
}

// The file parsed by tinygltf, with the file's own JSON in *root: tinygltf keeps a node's
// extras in a map, which loses the order of their members.
tinygltf::Model parsedModel(const std::string& path, bool binary, Json* root) {
    // The steps depend on their order: the container is split before its JSON is parsed, the JSON
    // is checked before the loader is set up, and the buffers are checked before the loader may
    // open them. These bytes must last until joinGlb has copied the binary chunk out of them.
    const std::string bytes = readWholeMeshFile(path);
    GlbChunks glb;
    if (binary) glb = splitGlb(path, bytes);
    // A reference to one of the two strings, not a copy; both live to the end of the function.
    const std::string& jsonText = binary ? glb.json : bytes;
    try {
        *root = Json::parse(jsonText);
    } catch (const Json::exception& e) {
        std::string why = e.what();
        // The JSON library's messages start with a tag in square brackets, such as
        // "[json.exception.parse_error.101] ". The text after it is what tells a user something.
        const std::size_t tag = why.find("] ");
        if (why.compare(0, 1, "[") == 0 && tag != std::string::npos) why = why.substr(tag + 2);
        fail(path, "malformed JSON: " + oneLine(why));
    }
    if (!root->is_object()) fail(path, "not a glTF file: its JSON is not an object");
    const auto asset = root->find("asset");
    // Points into *root, which is not changed below.
    const Json* version = nullptr;
    if (asset != root->end() && asset->is_object() && asset->contains("version")) {
        version = &(*asset)["version"];
    }
    if (version == nullptr || !version->is_string()) {
        fail(path, "not a glTF file: it has no asset version");
    }
    // The point belongs to the test: "2.0" and "2.1" pass, while "20.0" and a bare "2" do not.
    if (version->get_ref<const std::string&>().compare(0, 2, "2.") != 0) {
        fail(path, "glTF version " + quoted(version->get<std::string>()) + ", not 2.x");
    }
    refuseGeometryExtensions(path, *root);
    // Made absolute, so that the recorded paths and those the loader forms from this folder agree
    // even when path was given relative to the working directory.
    const std::string folder =
        fs::absolute(fs::path(path)).parent_path().lexically_normal().string();
    // Declared before the loader and kept to the end of the function, because the loader's
    // callbacks hold a pointer to it.
    BufferFiles files = checkBuffers(path, *root, folder, binary ? &glb : nullptr);

    // Images are never read: without them tinygltf opens no image file.
    std::string tinyText;
    if (root->contains("images")) {
        // The images are taken out of a copy: *root goes back to the caller, who reads the nodes'
        // extras from it. The copy is made only for files that have images, and the others are
        // passed on in their own text.
        Json stripped = *root;
        stripped.erase("images");
        tinyText = stripped.dump();
    }
    // An empty tinyText means that nothing was stripped. The dump of a JSON object has at least
    // its two braces, so it cannot be mistaken for that.
    const std::string& text = tinyText.empty() ? jsonText : tinyText;
    // tinygltf takes lengths of 32 bits; the container it is given adds padding at most.
    if (text.size() + (binary ? 28 + glb.binSize + 6 : 0) > kMaxMeshFileBytes) {
        // For a container, 28 is its header of 12 bytes plus two chunk headers of 8, and 6 allows
        // up to 3 bytes of padding for each chunk.
        fail(path, "is too large for the glTF reader");
    }

    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&loadNoImage, nullptr);
    // The order of the members is fixed by tinygltf: exists, expand path, read whole file, write
    // whole file, and last the pointer handed to each of them.
    loader.SetFsCallbacks(
        {&bufferFileExists, &sameFilePath, &readBufferFile, &writeNoFile, &files});
    tinygltf::Model model;
    std::string err, warn;
    bool ok = false;
    // tinygltf reports what it finds in err, but a few of its checks are std::vector::at.
    try {
        if (binary) {
            // Built anew rather than passing the file's bytes, since text may be the JSON without
            // its images and then has another length.
            const std::string glbBytes = joinGlb(text, bytes, glb);
            ok = loader.LoadBinaryFromMemory(
                &model, &err, &warn, reinterpret_cast<const unsigned char*>(glbBytes.data()),
                static_cast<unsigned int>(glbBytes.size()), folder);
        } else {
            ok = loader.LoadASCIIFromString(&model, &err, &warn, text.data(),
                                            static_cast<unsigned int>(text.size()), folder);
        }
    } catch (const std::exception& e) {
        fail(path, "not a valid glTF file (" + oneLine(e.what()) + ")");
    }
    // An error text counts as a failure even when the loader returned true. Warnings are collected
    // because the interface asks for them, and are not reported.
    if (!ok || !err.empty()) {
        fail(path, err.empty() ? std::string("not a valid glTF file") : oneLine(err));
    }
    return model;
}

// ---------------------------------------------------------------------------------------------
// Accessors

std::size_t componentBytes(int componentType) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return 2;
        case TINYGLTF_COMPONENT_TYPE_INT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return 4;
        case TINYGLTF_COMPONENT_TYPE_DOUBLE:
            return 8;
        default:
            // checkedElements asks for a size only after the component type has matched its rule,
            // so that this 0 reaches neither its strides nor its division.
            return 0;
    }
}

const char* componentName(int componentType) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
            return "byte";
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return "unsigned byte";
        case TINYGLTF_COMPONENT_TYPE_SHORT:
            return "short";
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return "unsigned short";
        case TINYGLTF_COMPONENT_TYPE_INT:
            return "int";
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
            return "unsigned int";
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return "float";
        case TINYGLTF_COMPONENT_TYPE_DOUBLE:
            return "double";
        default:
            return "unknown";
    }
}

// Also names the matrix types, which no rule accepts, because a refusal tells which type the
// accessor has.
const char* typeName(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR:
            return "SCALAR";
        case TINYGLTF_TYPE_VEC2:
            return "VEC2";
        case TINYGLTF_TYPE_VEC3:
            return "VEC3";
        case TINYGLTF_TYPE_VEC4:
            return "VEC4";
        case TINYGLTF_TYPE_MAT2:
            return "MAT2";
        case TINYGLTF_TYPE_MAT3:
            return "MAT3";
        case TINYGLTF_TYPE_MAT4:
            return "MAT4";
        default:
            return "unknown";
    }
}

// What each attribute and the indices may be stored as.
struct AccessorRule {
    // Serves in the messages and, for the texture coordinates, also as the attribute name that
    // checkedPrimitive looks up.
    const char* role;  // "POSITION", "indices", ...
    int type;
    std::array<int, 3> componentTypes;  // 0 for none
    bool normalizedIntegers;            // integer components must be normalised
};

constexpr AccessorRule kPositionRule{
    "POSITION", TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT, 0, 0}, false};
constexpr AccessorRule kNormalRule{
    "NORMAL", TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT, 0, 0}, false};
// The place in the array is the number of the texture coordinate set, which is also its place in
// PrimitiveData::uvs and TriangleMesh::uvs.
constexpr AccessorRule kUvRules[2] = {
    {"TEXCOORD_0",
     TINYGLTF_TYPE_VEC2,
     {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
      TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
     true},
    {"TEXCOORD_1",
     TINYGLTF_TYPE_VEC2,
     {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
      TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
     true}};
constexpr AccessorRule kIndexRule{
    "indices",
    TINYGLTF_TYPE_SCALAR,
    {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
     TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
    false};

// An accessor's elements, checked to lie within its buffer view and the view within its
// buffer: element i starts at first + i * stride.
struct Elements {
    // Points into a buffer of the tinygltf model, which must outlive this. Stays null when count
    // is 0.
    const unsigned char* first = nullptr;
    std::size_t count = 0, stride = 0;
    int componentType = 0;

    // Component k of element i as a number; normalised integers map to [0, 1].
    double component(std::size_t i, int k) const {
        // For floats 12 bytes apart, component 1 of element 2 is at 2 * 12 + 1 * 4 = 28. Neither i
        // nor k is checked. The value is returned as it is stored, so a byte of 255 gives 255 and
        // normalizedComponent does the division.
        const unsigned char* p = first + i * stride + k * componentBytes(componentType);
        switch (componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return *p;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                std::uint16_t v = 0;
                // Copied byte by byte because an offset from the file need not be aligned for the
                // type, and reading through a cast pointer would need that.
                std::memcpy(&v, p, sizeof v);
                return v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                std::uint32_t v = 0;
                std::memcpy(&v, p, sizeof v);
                return v;
            }
            // Float is what remains: checkedElements lets through the types that the rules name,
            // and the other three have their cases above.
            default: {
                float v = 0;
                std::memcpy(&v, p, sizeof v);
                return v;
            }
        }
    }
    // The way through double loses nothing, since a double holds every 32-bit integer exactly.
    std::uint32_t index(std::size_t i) const { return static_cast<std::uint32_t>(component(i, 0)); }
    // A byte of 51 gives 51 / 255 = 0.2 and a short of 65535 gives 1. Floats pass unchanged and
    // may lie outside 0 to 1, as texture coordinates that repeat an image do.
    float normalizedComponent(std::size_t i, int k) const {
        const double v = component(i, k);
        switch (componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return static_cast<float>(v / 255.0);
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
                return static_cast<float>(v / 65535.0);
            default:
                return static_cast<float>(v);
        }
    }
};

int componentCount(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR:
            return 1;
        case TINYGLTF_TYPE_VEC2:
            return 2;
        case TINYGLTF_TYPE_VEC3:
            return 3;
        default:
            // Not reached from checkedElements: the type has matched a rule by then, and the rules
            // ask for SCALAR, VEC2 or VEC3.
            return 4;
    }
}

// The elements of accessor `index`, which `user` (e.g. "mesh 0 primitive 1") names for rule's
// role; HostError "PATH: accessor N (ROLE of USER): problem" when it does not fit.
Elements checkedElements(const std::string& path, const tinygltf::Model& model, int index,
                         const AccessorRule& rule, const std::string& user) {
    // The sign is tested before the cast, which would turn -1 into a huge index. The checks below
    // follow the chain from accessor to buffer view to buffer, each index being tested before it
    // is used.
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size()) {
        fail(path, user + " names accessor " + std::to_string(index) + " for its " + rule.role +
                       ", but the file has " + std::to_string(model.accessors.size()));
    }
    const std::string where =
        path + ": accessor " + std::to_string(index) + " (" + rule.role + " of " + user + ")";
    const tinygltf::Accessor& accessor = model.accessors[static_cast<std::size_t>(index)];
    // A sparse accessor replaces some of its elements with values stored elsewhere, which reading
    // by first and stride would miss.
    if (accessor.sparse.isSparse) fail(where, "is sparse, which is not supported");
    if (accessor.type != rule.type) {
        fail(where, std::string("is ") + typeName(accessor.type) + ", not " + typeName(rule.type));
    }
    bool allowed = false;
    for (const int t : rule.componentTypes)
        allowed = allowed || (t != 0 && t == accessor.componentType);
    if (!allowed) {
        fail(where, std::string("has components of type ") + componentName(accessor.componentType) +
                        ", which " + rule.role + " cannot have");
    }
    // Without the flag a stored 255 would mean the number 255, while normalizedComponent divides
    // integers by their largest value. Floats need no flag.
    if (rule.normalizedIntegers && accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT &&
        !accessor.normalized) {
        fail(where, "has integer components that are not normalised");
    }
    // An accessor that names no buffer view has -1 here and is refused too.
    if (accessor.bufferView < 0 ||
        static_cast<std::size_t>(accessor.bufferView) >= model.bufferViews.size()) {
        fail(where, "names buffer view " + std::to_string(accessor.bufferView) +
                        ", but the file has " + std::to_string(model.bufferViews.size()));
    }
    const tinygltf::BufferView& view =
        model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    const std::string viewName = "buffer view " + std::to_string(accessor.bufferView);
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size()) {
        fail(where, viewName + " names buffer " + std::to_string(view.buffer) +
                        ", but the file has " + std::to_string(model.buffers.size()));
    }
    const std::vector<unsigned char>& buffer =
        model.buffers[static_cast<std::size_t>(view.buffer)].data;
    // The length is compared with what is left after the offset, so that no sum can overflow: in a
    // buffer of 100 bytes a view of 70 from byte 40 is refused, as 70 is more than 60.
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) {
        fail(where, viewName + " (" + std::to_string(view.byteLength) + " bytes from byte " +
                        std::to_string(view.byteOffset) + ") runs past the end of buffer " +
                        std::to_string(view.buffer) + " (" + std::to_string(buffer.size()) +
                        " bytes)");
    }
    const std::size_t elementBytes =
        componentCount(accessor.type) * componentBytes(accessor.componentType);
    // A stride of 0 means that the elements are packed: 12 bytes for a VEC3 of floats. A larger
    // one skips over the data of other attributes between them.
    const std::size_t stride = view.byteStride != 0 ? view.byteStride : elementBytes;
    if (stride < elementBytes) {
        fail(where, viewName + "'s stride of " + std::to_string(stride) +
                        " bytes is smaller than its elements of " + std::to_string(elementBytes));
    }
    Elements elements;
    elements.count = accessor.count;
    elements.stride = stride;
    elements.componentType = accessor.componentType;
    // Nothing is read from an empty accessor, so its offset is not checked and first stays null.
    if (accessor.count == 0) return elements;
    // Element count - 1 starts at byteOffset + (count - 1) * stride and must end in the view;
    // the count is compared with what fits rather than multiplied, which could overflow.
    const std::size_t fits =
        accessor.byteOffset > view.byteLength ||
                elementBytes > view.byteLength - accessor.byteOffset
            ? 0
            : (view.byteLength - accessor.byteOffset - elementBytes) / stride + 1;
    // With a view of 100 bytes, an offset of 4 and elements of 12 bytes every 16, (100 - 4 - 12) /
    // 16 + 1 gives 6. The sixth starts at 84 and ends at 96; a seventh would start at 100. The
    // last element needs only its own bytes, not a whole stride.
    if (accessor.count > fits) {
        fail(where, "claims " + std::to_string(accessor.count) + " elements of " +
                        std::to_string(elementBytes) + " bytes every " + std::to_string(stride) +
                        " from byte " + std::to_string(accessor.byteOffset) + ", but " + viewName +
                        " (" + std::to_string(view.byteLength) + " bytes) holds " +
                        std::to_string(fits));
    }
    elements.first = buffer.data() + view.byteOffset + accessor.byteOffset;
    return elements;
}

// ---------------------------------------------------------------------------------------------
// Meshes

// One primitive's checked accessors.
struct PrimitiveData {
    // These refer to the model's buffers and copy nothing, so the model has to outlive the
    // primitive's data.
    Elements positions, normals, uvs[2], indices;
    // Kept apart from the counts, since an attribute that is there may have no elements.
    bool hasNormals = false, hasUvs[2] = {false, false}, indexed = false;
    // The division leaves no remainder once checkedPrimitive has accepted the data.
    std::size_t triangles() const { return (indexed ? indices.count : positions.count) / 3; }
};

const char* modeName(int mode) {
    switch (mode) {
        case TINYGLTF_MODE_POINTS:
            return "points";
        case TINYGLTF_MODE_LINE:
            return "lines";
        case TINYGLTF_MODE_LINE_LOOP:
            return "a line loop";
        case TINYGLTF_MODE_LINE_STRIP:
            return "a line strip";
        case TINYGLTF_MODE_TRIANGLE_STRIP:
            return "a triangle strip";
        case TINYGLTF_MODE_TRIANGLE_FAN:
            return "a triangle fan";
        default:
            return "unknown";
    }
}

// Positions come first, because their count is the measure for everything else: normals and
// texture coordinates must have as many elements, and each index must be below it. mergedMesh
// relies on all of this and copies without further checks.
PrimitiveData checkedPrimitive(const std::string& path, const tinygltf::Model& model,
                               const tinygltf::Primitive& primitive, const std::string& user) {
    // A mode of -1 is read as triangles too, the mode that glTF gives to a primitive without one.
    if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != -1) {
        fail(path, user + " has mode " + std::to_string(primitive.mode) + " (" +
                       modeName(primitive.mode) + "); only triangles (mode 4) are read");
    }
    PrimitiveData data;
    const auto attribute = [&](const char* name) {
        const auto found = primitive.attributes.find(name);
        // An absent attribute gives -2, so that it is not confused with an index of -1, which
        // checkedElements refuses with a message.
        return found == primitive.attributes.end() ? -2 : found->second;
    };
    const int position = attribute("POSITION");
    if (position == -2) fail(path, user + " has no POSITION");
    data.positions = checkedElements(path, model, position, kPositionRule, user);
    const std::size_t vertices = data.positions.count;
    // mergedMesh reads normals and texture coordinates with the position's number, so a shorter
    // list would be read past its end.
    const auto sameCount = [&](const Elements& e, const char* role) {
        if (e.count != vertices) {
            fail(path, user + " has " + std::to_string(e.count) + " " + role + " for " +
                           std::to_string(vertices) + " positions");
        }
    };
    if (const int normal = attribute("NORMAL"); normal != -2) {
        data.normals = checkedElements(path, model, normal, kNormalRule, user);
        sameCount(data.normals, "normals");
        data.hasNormals = true;
    }
    for (int set = 0; set < 2; ++set) {
        if (const int uv = attribute(kUvRules[set].role); uv != -2) {
            data.uvs[set] = checkedElements(path, model, uv, kUvRules[set], user);
            sameCount(data.uvs[set], kUvRules[set].role);
            data.hasUvs[set] = true;
        }
    }
    data.indexed = primitive.indices >= 0;
    if (data.indexed) {
        data.indices = checkedElements(path, model, primitive.indices, kIndexRule, user);
        // The index is tested against its own primitive's vertices, before mergedMesh shifts it:
        // afterwards one that is too large could land on a vertex of the next primitive unnoticed.
        // Index number 7 is reported as belonging to triangle 7 / 3 = 2.
        for (std::size_t i = 0; i < data.indices.count; ++i) {
            const std::uint32_t v = data.indices.index(i);
            if (v >= vertices) {
                fail(path, user + ": triangle " + std::to_string(i / 3) + " uses vertex " +
                               std::to_string(v) + ", but the primitive has " +
                               std::to_string(vertices) + " vertices");
            }
        }
    }
    const std::size_t cornerCount = data.indexed ? data.indices.count : vertices;
    // Comes after the other checks, so that an index out of range is reported first. Zero corners
    // pass.
    if (cornerCount % 3 != 0) {
        fail(path, user + " has " + std::to_string(cornerCount) +
                       (data.indexed ? " indices" : " vertices") + ", not three per triangle");
    }
    return data;
}

// The file's meshes together may not take more than one mesh may: accessors can share bytes,
// so that a small file could otherwise name any number of large meshes.
struct MeshBudget {
    // Counted up by mergedMesh over all the meshes it builds. A mesh shown by several nodes is
    // built once and counts once.
    std::size_t vertices = 0, triangles = 0;
};

// Makes one mesh of all the primitives in two passes: the first checks each and adds it to the
// budget, the second copies. Memory for the result is thus reserved only after the limits have
// held. The caller must have checked meshIndex.
TriangleMesh mergedMesh(const std::string& path, const tinygltf::Model& model, int meshIndex,
                        MeshBudget& budget) {
    const tinygltf::Mesh& gltfMesh = model.meshes[static_cast<std::size_t>(meshIndex)];
    std::vector<PrimitiveData> primitives;
    // The merged mesh has one list of normals and one per texture coordinate set for all its
    // vertices, so each is kept only when every primitive has it. If two primitives of three have
    // normals, the mesh gets none.
    bool everyNormal = true, everyUv[2] = {true, true};
    for (std::size_t p = 0; p < gltfMesh.primitives.size(); ++p) {
        const std::string user =
            "mesh " + std::to_string(meshIndex) + " primitive " + std::to_string(p);
        primitives.push_back(checkedPrimitive(path, model, gltfMesh.primitives[p], user));
        const PrimitiveData& data = primitives.back();
        everyNormal = everyNormal && data.hasNormals;
        for (int set = 0; set < 2; ++set) everyUv[set] = everyUv[set] && data.hasUvs[set];
        budget.vertices += data.positions.count;
        budget.triangles += data.triangles();
        // Tested after each primitive rather than at the end, so that the file is refused at the
        // first one that goes over the limit and that one can be named.
        if (budget.vertices > kMaxMeshVertices || budget.triangles > kMaxMeshTriangles) {
            fail(path, "its meshes have more than the " + std::to_string(kMaxMeshVertices) +
                           " vertices or " + std::to_string(kMaxMeshTriangles) +
                           " triangles that one mesh may have (at " + user + ")");
        }
    }
    // The flags start true, so a mesh without primitives would otherwise claim normals; the
    // texture coordinate flags get the same treatment below.
    everyNormal = everyNormal && !primitives.empty();

    TriangleMesh mesh;
    std::size_t vertices = 0, corners = 0;
    for (const PrimitiveData& data : primitives) {
        vertices += data.positions.count;
        corners += 3 * data.triangles();
    }
    mesh.positions.reserve(3 * vertices);
    if (everyNormal) mesh.normals.reserve(3 * vertices);
    for (int set = 0; set < 2; ++set) {
        everyUv[set] = everyUv[set] && !primitives.empty();
        if (everyUv[set]) mesh.uvs[set].reserve(2 * vertices);
    }
    mesh.indices.reserve(corners);
    for (const PrimitiveData& data : primitives) {
        // Taken before this primitive's positions are added. After a first primitive of 24
        // vertices the base is 24, and index 0 of the second becomes 24.
        const auto base = static_cast<std::uint32_t>(mesh.vertexCount());
        for (std::size_t i = 0; i < data.positions.count; ++i) {
            for (int k = 0; k < 3; ++k) {
                mesh.positions.push_back(static_cast<float>(data.positions.component(i, k)));
                if (everyNormal) {
                    mesh.normals.push_back(static_cast<float>(data.normals.component(i, k)));
                }
            }
            for (int set = 0; set < 2; ++set) {
                if (!everyUv[set]) continue;
                // glTF's v runs down the image, the mesh's up.
                mesh.uvs[set].push_back(data.uvs[set].normalizedComponent(i, 0));
                mesh.uvs[set].push_back(1.0f - data.uvs[set].normalizedComponent(i, 1));
            }
        }
        if (data.indexed) {
            for (std::size_t i = 0; i < data.indices.count; ++i) {
                mesh.indices.push_back(base + data.indices.index(i));
            }
        } else {
            // Without indices each three positions in a row form a triangle, so the corners are
            // simply numbered on from base.
            for (std::size_t i = 0; i < data.positions.count; ++i) {
                mesh.indices.push_back(base + static_cast<std::uint32_t>(i));
            }
        }
    }
    return mesh;
}

// ---------------------------------------------------------------------------------------------
// Nodes

bool allFinite(const std::vector<double>& values) {
    for (const double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// A node's own transform: its matrix (column by column in the file), or translation *
// rotation * scale.
Transform localTransform(const std::string& path, const tinygltf::Node& node, std::size_t n) {
    const std::string where = path + ": node " + std::to_string(n);
    Transform local;
    // A matrix takes precedence: when there is one, translation, rotation and scale are not looked
    // at.
    if (!node.matrix.empty()) {
        if (node.matrix.size() != 16 || !allFinite(node.matrix)) {
            fail(where, "its matrix is not 16 finite numbers");
        }
        for (int row = 0; row < 3; ++row) {
            // The file's list runs down the columns, so row 1 of column 3, the translation in y,
            // is number 4 * 3 + 1 = 13.
            for (int col = 0; col < 4; ++col) local.m[row][col] = node.matrix[4 * col + row];
        }
        // Numbers 3, 7, 11 and 15 are the bottom row, which was not copied above. The comparison
        // is exact: a matrix with a last number of 0.9999 is refused.
        if (node.matrix[3] != 0 || node.matrix[7] != 0 || node.matrix[11] != 0 ||
            node.matrix[15] != 1) {
            fail(where, "its matrix is not affine (its last row is not 0, 0, 0, 1)");
        }
        return local;
    }
    // Tells whether the node gives the property. An empty list means that it does not, and the
    // caller keeps its default; a list of the wrong length or with a NaN ends the reading.
    const auto sized = [&](const std::vector<double>& values, std::size_t size, const char* name) {
        if (!values.empty() && (values.size() != size || !allFinite(values))) {
            fail(where, "its " + std::string(name) + " is not " + std::to_string(size) +
                            " finite numbers");
        }
        return !values.empty();
    };
    double x = 0, y = 0, z = 0, w = 1;
    if (sized(node.rotation, 4, "rotation")) {
        const double norm =
            std::sqrt(node.rotation[0] * node.rotation[0] + node.rotation[1] * node.rotation[1] +
                      node.rotation[2] * node.rotation[2] + node.rotation[3] * node.rotation[3]);
        // The first test also catches a NaN, the second a sum of squares that has overflowed to
        // infinity. Either would spoil the division below.
        if (!(norm > 0) || !std::isfinite(norm)) fail(where, "its rotation quaternion is 0");
        x = node.rotation[0] / norm;
        y = node.rotation[1] / norm;
        z = node.rotation[2] / norm;
        w = node.rotation[3] / norm;
    }
    // Holds for a quaternion of length 1, hence the division above; another length would scale or
    // distort the result. The defaults give the identity. A quarter turn about z has z = w =
    // 0.7071, and the first column becomes (0, 1, 0): x turns into y.
    const double rotation[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
        {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
        {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    double scale[3] = {1, 1, 1};
    if (sized(node.scale, 3, "scale")) {
        for (int k = 0; k < 3; ++k) scale[k] = node.scale[static_cast<std::size_t>(k)];
    }
    const bool translated = sized(node.translation, 3, "translation");
    for (int row = 0; row < 3; ++row) {
        // Multiplying the columns applies the scale first, along the node's own axes, and the
        // rotation after it. A scale of (2, 1, 1) doubles the first column only.
        for (int col = 0; col < 3; ++col) local.m[row][col] = rotation[row][col] * scale[col];
        local.m[row][3] = translated ? node.translation[static_cast<std::size_t>(row)] : 0.0;
    }
    return local;
}

// The nodes that the file shows: its default scene's, or every node that is no node's child.
std::vector<int> rootNodes(const std::string& path, const tinygltf::Model& model) {
    const std::size_t nodes = model.nodes.size();
    // Counts the parents of each node over the whole file, whatever the scene shows. As every
    // child number is checked on the way, readGltfFile may use them as indices without testing
    // them again.
    std::vector<int> parents(nodes, 0);
    for (std::size_t n = 0; n < nodes; ++n) {
        for (const int child : model.nodes[n].children) {
            if (child < 0 || static_cast<std::size_t>(child) >= nodes) {
                fail(path, "node " + std::to_string(n) + " has child " + std::to_string(child) +
                               ", but the file has " + std::to_string(nodes) + " nodes");
            }
            if (++parents[static_cast<std::size_t>(child)] > 1) {
                fail(path, "node " + std::to_string(child) + " is the child of two nodes");
            }
        }
    }
    std::vector<int> roots;
    // Negative when the file names no default scene.
    if (model.defaultScene >= 0) {
        if (static_cast<std::size_t>(model.defaultScene) >= model.scenes.size()) {
            fail(path, "its default scene " + std::to_string(model.defaultScene) +
                           " does not exist (the file has " + std::to_string(model.scenes.size()) +
                           " scenes)");
        }
        // Nodes that have a parent are not refused here. Should a scene list both a node and its
        // child, readGltfFile notices that the child is reached twice.
        roots = model.scenes[static_cast<std::size_t>(model.defaultScene)].nodes;
        for (const int root : roots) {
            if (root < 0 || static_cast<std::size_t>(root) >= nodes) {
                fail(path, "scene " + std::to_string(model.defaultScene) + " has node " +
                               std::to_string(root) + ", but the file has " +
                               std::to_string(nodes) + " nodes");
            }
        }
    } else {
        for (std::size_t n = 0; n < nodes; ++n) {
            // Nodes that form a ring each have a parent, so none of them becomes a root and the
            // ring is left out.
            if (parents[n] == 0) roots.push_back(static_cast<int>(n));
        }
    }
    return roots;
}

// An unnamed node gets its number, such as "node 3". Names from the file are taken as they are, so
// two objects may share one.
std::string nodeName(const tinygltf::Model& model, int n) {
    const std::string& name = model.nodes[static_cast<std::size_t>(n)].name;
    return name.empty() ? "node " + std::to_string(n) : name;
}

}  // namespace

// Parses the file, finds the root nodes and walks the tree from them, carrying each parent's
// transform along. Each node with a mesh becomes one object, with its world transform and the
// members of its extras; a mesh is merged and checked when the first such node asks for it. Any
// problem ends the reading with a HostError, so no partial list is returned.
std::vector<MeshObject> readGltfFile(const std::string& path, bool binary) {
    Json root;
    const tinygltf::Model model = parsedModel(path, binary, &root);
    const Json* jsonNodes = root.contains("nodes") ? &root["nodes"] : nullptr;

    std::vector<MeshObject> objects;
    // One place per mesh of the file, null until a node first uses it. Later nodes share the same
    // mesh, and meshes that no visited node uses are neither merged nor checked.
    std::vector<std::shared_ptr<const TriangleMesh>> meshes(model.meshes.size());
    MeshBudget budget;
    std::vector<bool> visited(model.nodes.size(), false);
    // Depth first, without recursion: a file may nest its nodes as deep as it likes.
    std::vector<std::pair<int, Transform>> pending;
    const std::vector<int> roots = rootNodes(path, model);
    // The list is used as a stack, from which the last entry is taken first. Pushing in reverse
    // makes the first root come out first, which keeps the objects in the file's order.
    for (auto r = roots.rbegin(); r != roots.rend(); ++r) pending.emplace_back(*r, Transform());
    while (!pending.empty()) {
        // A copy, not a reference: pop_back destroys the entry, and the pushes below may move the
        // others.
        const auto [n, parent] = pending.back();
        pending.pop_back();
        const auto index = static_cast<std::size_t>(n);
        // One parent per node does not rule out a ring: nodes 0 and 1 may be each other's child
        // while the scene lists node 0. Without this test the walk would then never end.
        if (visited[index]) {
            fail(path, "node " + std::to_string(n) + " is reached twice from its scene");
        }
        visited[index] = true;
        const tinygltf::Node& node = model.nodes[index];
        // A point goes through the node's own transform first and its parent's after that. This is
        // done before the test for a mesh, as a node without one still passes its transform on to
        // its children.
        const Transform world = parent * localTransform(path, node, index);
        // Reversed like the roots: of the children 4 and 5, node 4 comes out first, with
        // everything below it before node 5.
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c) {
            pending.emplace_back(*c, world);
        }
        if (node.mesh < 0) continue;

        MeshObject object;
        object.name = nodeName(model, n);
        const std::string where = path + ": node \"" + object.name + "\"";
        if (static_cast<std::size_t>(node.mesh) >= model.meshes.size()) {
            fail(where, "names mesh " + std::to_string(node.mesh) + ", but the file has " +
                            std::to_string(model.meshes.size()));
        }
        // Taken from the world transform, so that a scale of 0 in any ancestor is noticed too. A
        // negative determinant, as mirroring gives, is accepted.
        const double determinant = world.determinant();
        if (determinant == 0.0 || !std::isfinite(determinant)) {
            std::ostringstream text;
            text << determinant;
            fail(where, "its transform flattens space (its determinant is " + text.str() + ")");
        }
        std::shared_ptr<const TriangleMesh>& shared = meshes[static_cast<std::size_t>(node.mesh)];
        if (!shared) {
            TriangleMesh mesh = mergedMesh(path, model, node.mesh, budget);
            // Done before the mesh is stored for sharing. The message names the node that used the
            // mesh first, since later ones take the stored mesh without this check.
            checkMesh(mesh, where + " (mesh " + std::to_string(node.mesh) + ")");
            shared = std::make_shared<const TriangleMesh>(std::move(mesh));
        }
        object.mesh = shared;
        object.transform = world;
        // The JSON's node list and the model's run in the same order, so index fits both; the size
        // is tested all the same before it is used.
        if (jsonNodes != nullptr && jsonNodes->is_array() && index < jsonNodes->size()) {
            const Json& jsonNode = (*jsonNodes)[index];
            const auto extras = jsonNode.find("extras");
            // Extras may be any JSON value, but only an object has named members to turn into
            // attributes. Others are ignored without an error.
            if (extras != jsonNode.end() && extras->is_object()) {
                for (auto member = extras->begin(); member != extras->end(); ++member) {
                    object.attributes.emplace_back(member.key(), member.value());
                }
            }
        }
        objects.push_back(std::move(object));
    }
    // Also reached by a file without nodes or with an empty scene, so that a caller gets at least
    // one object.
    if (objects.empty()) fail(path, "its scene has no node with a mesh");
    return objects;
}

}  // namespace refhost
