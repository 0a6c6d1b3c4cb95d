// The renderer's message log: messages of the plug-ins and of the host on standard error, one
// whole message at a time from any thread, with the progress line kept below them on a terminal.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "host/renderer.h"

namespace refhost {

// How the texture plug-in's line begins when it refuses a "bmpname" that would lead out of
// its bitmap folder.
constexpr char kRefusedNamePrefix[] = "[TexCustomBitmap] Refused \"bmpname\"";

class MessageLog : public KivoUtils::KivoMessageLog {
public:
    // stream may be null: messages are then only kept.
    explicit MessageLog(std::FILE* stream = stderr);

    // printf-style, as plug-ins call it; safe from any thread.
    void printArgs(const char* format, va_list args) override;
    // Logs text as it is; a missing final newline is added on the stream.
    void write(const std::string& text);
    // Every message logged so far, in order.
    std::vector<std::string> messages() const;
    // How many of them are the plug-in's refusals of a bitmap name: the lines that begin with
    // kRefusedNamePrefix.
    int refusedNames() const;

    // On a terminal, shows line as the progress line under the messages ("" clears it).
    // Does nothing when the stream is not a terminal.
    void setProgress(const std::string& line);
    bool onTerminal() const { return terminal; }

private:
    void clearProgressLocked();

    mutable std::mutex mutex;
    std::FILE* stream;
    bool terminal;
    std::string progress;
    std::vector<std::string> kept;
    int refused = 0;
};

}  // namespace refhost
