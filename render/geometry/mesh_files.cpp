/*
 * Chooses the reader for a mesh file by the extension of its path alone, without looking at the
 * content, and holds the two helpers that the readers share. One loads a whole file into memory
 * with its size checked before the allocation; the other flattens a message to fit one error line.
 */
#include "render/geometry/mesh_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "render/engine/host_error.h"
#include "render/geometry/mesh_file_formats.h"
#include "render/images/bitmap_limits.h"

namespace refhost {

namespace {

std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "v1.2/part" has no extension, while
    // "v1.2/Part.GLB" gives ".glb".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Closes a file descriptor when the read leaves, by a throw or not.
struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    // A copy would close the same descriptor a second time.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

}  // namespace

std::string oneLine(const std::string& text) {
    constexpr std::size_t kMaxLength = 240;
    std::string line;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            // The space that ends "; " stops a second separator, so "a\r\n\nb" becomes "a; b", and
            // breaks at the start add nothing.
            if (!line.empty() && line.back() != ' ') line += "; ";
        } else {
            line += c;
        }
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
    if (line.size() > kMaxLength) line = line.substr(0, kMaxLength) + "...";
    return line;
}

std::string readWholeMeshFile(const std::string& path) {
    const std::string irregular = irregularFileReason(path);
    if (!irregular.empty()) throw HostError(path + ": " + irregular);
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        // Saved first, because building the message may itself change errno.
        const int error = errno;
        throw HostError(path + (error == ENOENT
                                    ? std::string(": no such file")
                                    : ": cannot open it: " + std::string(std::strerror(error))));
    }
    struct stat status {};
    // Asks the open descriptor, not the path, which may name another file since the check before
    // the open.
    if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        throw HostError(path + ": not a regular file");
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size > kMaxMeshFileBytes) {
        throw HostError(path + ": is " + byteSizeText(size) + ", larger than the " +
                        byteSizeText(kMaxMeshFileBytes) + " that a mesh file may be");
    }
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(file.fd, &bytes[done], size - done);
        // A signal interrupted the read before any byte arrived, so the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            throw HostError(path + ": cannot read it: " + std::string(std::strerror(errno)));
        }
        if (n == 0) break;  // the file shrank since fstat
        done += static_cast<std::size_t>(n);
    }
    // Cuts the unread zero bytes off if the file shrank. Bytes appended after fstat are not read,
    // as the loop stops at size.
    bytes.resize(done);
    return bytes;
}

std::vector<MeshObject> readMeshFile(const std::string& path) {
    const std::string extension = lowerExtension(path);
    if (extension == ".gltf") return readGltfFile(path, false);
    if (extension == ".glb") return readGltfFile(path, true);
    if (extension == ".obj") return readObjFile(path);
    throw HostError(path + ": unknown mesh format " +
                    (extension.empty() ? std::string("(no extension)") : "\"" + extension + "\"") +
                    " (known: .gltf, .glb, .obj)");
}

}  // namespace refhost
