// Frames written through OpenImageIO, in the format that the file name's extension says:
// PNG, JPEG and WebP with 8 bits, TIFF with 16 bits, OpenEXR and Radiance HDR with 32-bit
// floats, other formats that OpenImageIO writes with 8 bits, each in its colour space
// (color_spaces.h); alpha wherever the format can hold it. A frame goes to a temporary file
// beside its own name, every write of it checked, and is renamed over that name only once it
// is whole and on the disk.
#pragma once

#include <string>

#include "render/engine/frame_renderer.h"

namespace refhost {

// Throws HostError when OpenImageIO has no format for path's extension. Touches nothing on
// disk.
void checkOutputFormat(const std::string& path);

// Throws HostError, before anything is rendered, when frames cannot be written to path: its
// folder cannot be made or written to (the message names path and gives the system's reason),
// or its format cannot hold the frames' channels. It creates the missing folders, then writes
// one pixel to a trial file beside path (".NAME.probe-PID.EXT") and removes it again.
void checkOutputWritable(const std::string& path);

// One frame file on its way: created at once as its temporary file beside path
// (temporaryPath of this process), locked for as long as it exists and registered with
// temporary_files.h, so that a cancelled or failed run leaves nothing behind and a later run
// can tell a leftover from a file being written. What is not committed is removed when the
// object goes. Every operation throws HostError naming path and the reason.
class FrameFile {
public:
    // kind is temporaryPath's: "tmp" for frames, "probe" for the trial.
    explicit FrameFile(std::string path, const char* kind = "tmp");
    FrameFile(const FrameFile&) = delete;
    FrameFile& operator=(const FrameFile&) = delete;
    ~FrameFile();

    // Writes image (linear colour) to the temporary file, encoded for space: empty for the
    // default of the file's format, sRGB for 8-bit and 16-bit formats, linear for float ones.
    // 8-bit and 16-bit files hold straight colour rounded to the nearest step, float files the
    // frame's premultiplied floats. Returns once the file is whole on the disk (synced).
    void write(const FrameImage& image, const std::string& space);
    // Renames the written file over path, then syncs the folder so that the new name lasts.
    void commit();

    const std::string& path() const { return path_; }
    const std::string& temporary() const { return temporary_; }

private:
    friend void checkOutputWritable(const std::string& path);

    std::string path_, temporary_;
    int fd_ = -1;  // open and locked until commit or removal
};

// Writes image to path as a FrameFile does and commits it: path holds the whole frame or is
// left as it was.
void writeImage(const std::string& path, const FrameImage& image, const std::string& space);

}  // namespace refhost
