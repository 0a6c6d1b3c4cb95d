// Mesh files that a scene places objects from: glTF 2.0 (.gltf, .glb) and Wavefront OBJ
// (.obj), read into the objects they hold, each a checked triangle mesh with its transform.
#pragma once

#include <string>
#include <vector>

#include "render/geometry/mesh.h"

namespace refhost {

// The objects of the mesh file at path, chosen by its extension (case insensitive): .gltf and
// .glb are read as glTF 2.0, .obj as Wavefront OBJ. Every mesh has passed checkMesh
// (mesh_checks.h) with "PATH: node ..." or "PATH: group ..." for where, so its triangles
// without area are dropped and counted. Throws HostError "PATH: problem" (one line) for an
// unknown extension, a file that is missing, not a regular file, unreadable, larger than 4 GiB
// or malformed, and for a file with no object in it.
//
// glTF: the default scene's nodes (all root nodes when the file names no default scene) and
// their children. Each node with a mesh is one object, named after the node ("node N", N its
// index in the file, when it has no name), its transform the node's (its matrix, or
// translation * rotation * scale) with its parents' applied after it; a transform that
// flattens space (determinant 0) is refused. The node's "extras", when an object, are the
// object's attributes, in the file's order. Nodes that use one glTF mesh share one
// TriangleMesh. A mesh's primitives, all of which must be triangle lists, are merged into that
// one mesh, in its rest pose (skins and morph targets are not applied); it has normals, and UV
// set 0 or 1 (TEXCOORD_0, TEXCOORD_1), only when every primitive has them. glTF's v runs down
// the image; the mesh holds 1 - v, which runs up. Every accessor is checked against its buffer
// view and buffer before it is read, and the file's meshes together may have no more vertices
// and triangles than one mesh may (kMaxMeshVertices, kMaxMeshTriangles), since accessors can
// share bytes. No file is read but the glTF file and the buffer files that it names, which
// must lie in its folder or below it; images are never read.
//
// OBJ: each group or object ("g", "o") is one object named after it ("group N", N its index
// among the file's groups from 0, when it has no name), with the identity transform and no
// attributes. Faces of more than three corners are triangulated. Positions, normals ("vn") and
// texture coordinates ("vt", UV set 0; their v already runs up) are indexed separately in OBJ:
// the mesh has one vertex for each distinct combination that its faces use. A group has
// normals only when every corner of every face names one, and UV set 0 only when every corner
// names a "vt"; otherwise what some faces give is left out. Materials ("mtllib") are not read.
// Lines and points ("l", "p") are refused: they are not surfaces.
std::vector<MeshObject> readMeshFile(const std::string& path);

}  // namespace refhost
