// Between readMeshFile (mesh_files.h) and its readers by format: the whole-file read that they
// share, and the readers themselves. Their contracts are readMeshFile's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "render/geometry/mesh.h"

namespace refhost {

// The largest mesh file read: tinygltf takes a file's length as 32 bits.
constexpr std::size_t kMaxMeshFileBytes = 0xFFFFFFFFu;

// The bytes of the regular file at path, at most kMaxMeshFileBytes of them. Throws HostError
// "PATH: problem" for a path that names nothing, a folder or another file that is not regular
// (a FIFO would block the read for ever), a file that cannot be opened or read, or a larger one.
std::string readWholeMeshFile(const std::string& path);

// A reader's message (its lines ending in newlines, whole data URIs quoted in it) as one line
// of at most about 240 characters.
std::string oneLine(const std::string& text);

std::vector<MeshObject> readGltfFile(const std::string& path, bool binary);
std::vector<MeshObject> readObjFile(const std::string& path);

}  // namespace refhost
