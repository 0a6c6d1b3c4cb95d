// The files of an animation's frames: the name of each frame from the output pattern, and the
// temporary name beside it that a frame is written to before it is renamed into place, so
// that a frame file is whole or absent, never half written.
#pragma once

#include <string>

namespace refhost {

// The file of frame number (1 to frameCount, as numbered in the whole animation) for pattern.
// In the file name (not in its folders), every run of '#' becomes the number zero-padded to
// the run's length, and every "%d" or "%0Nd" the number as printf writes it. Without a
// pattern, an animation of several frames gets "_0001" and so on before the extension, and a
// single frame keeps the name as given.
std::string framePath(const std::string& pattern, int number, int frameCount);

// Whether pattern holds a frame-number pattern ('#' or "%d"/"%0Nd") in its file name.
bool hasFramePattern(const std::string& pattern);

// The temporary file for path in the same folder: ".NAME.tmp-PID.EXT" (with another kind in
// place of "tmp" when given), hidden, with path's extension kept, so that OpenImageIO picks the
// same format for it.
std::string temporaryPath(const std::string& path, long processId, const char* kind = "tmp");

// The other way round, for a file name without folders: whether name is the temporary or
// trial file name (kind "tmp" or "probe") of some frame file, with that frame's file name in
// *frameName and the process id in *processId.
bool parseTemporaryName(const std::string& name, std::string* frameName, long* processId);

}  // namespace refhost
