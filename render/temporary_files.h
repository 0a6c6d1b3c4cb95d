// The temporary files of frames not yet renamed into place, removed by a signal that ends the
// program (SIGINT, SIGTERM, SIGHUP) before it ends it, so that a cancelled render leaves
// neither a partial frame nor its temporary file.
#pragma once

#include <string>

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

}  // namespace refhost
