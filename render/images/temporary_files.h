// The temporary files of frames not yet renamed into place: removed by a signal that ends the
// program (SIGINT, SIGTERM, SIGHUP) before it ends it, and by an exit from inside a library
// (libjpeg's error handler calls exit), so that a cancelled render leaves neither a partial
// frame nor its temporary file; and those that runs ended harder (SIGKILL, a crash, a power
// cut) left behind, removed by a later run over the same frames.
#pragma once

#include <string>
#include <vector>

namespace refhost {

// Installs the handlers that remove the registered files; once per program.
void removeTemporaryFilesOnSignals();

// Registers path, from the one thread that registers files; without the handlers it is only
// kept until releaseTemporaryFiles. Throws std::bad_alloc.
void addTemporaryFile(const std::string& path);
// Forgets path: the caller has renamed or removed it.
void forgetTemporaryFile(const std::string& path);
// Frees what the registrations took; only while no other thread of the program runs.
void releaseTemporaryFiles();

// Marks, while it lives, the frame file being written: should the image library end the
// program meanwhile, the exit handler names it in an error line of its own. One at a time.
class WritingFile {
public:
    explicit WritingFile(const std::string& path);
    WritingFile(const WritingFile&) = delete;
    WritingFile& operator=(const WritingFile&) = delete;
    ~WritingFile();
};

// Removes from the folders of framePaths the temporary and trial files of those frames
// (temporaryPath's ".NAME.tmp-PID.EXT" and ".NAME.probe-PID.EXT") that no run can still be
// writing: no process on this machine has that id, or the one that has it started after the
// file last changed (so the id was reused); and no process holds the file's lock, which every
// run holds on its files while they exist (on a folder that other machines share too, where
// the id says nothing). Others of the folder, and files it cannot open, are left alone.
void removeStaleTemporaryFiles(const std::vector<std::string>& framePaths);

}  // namespace refhost
