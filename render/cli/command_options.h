// The options of the kivo_render command, read from its command line. A usage error (an
// unknown option, a bad value, two scenes, options that contradict each other) is a
// UsageError, which the command reports with exit status 2.
#pragma once

#include <stdexcept>
#include <string>

#include "render/engine/render_session.h"

namespace refhost {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandOptions {
    enum class Action { Render, Help, Version, Describe, ListFrames };
    Action action = Action::Render;
    std::string helpText;  // for Action::Help
    std::string scene;     // "-": standard input
    std::string output;    // empty: the scene's
    std::string plugin;
    RenderOverrides overrides;
    int width = -1;  // -r WxH; -1 keeps the scene's
    int height = -1;
    int samples = -1;  // -s N
    bool quiet = false;
    bool strict = false;
    bool json = false;  // --describe --json
};

// Reads argv; defaultPlugin is the plug-in library used without -p. Throws UsageError.
CommandOptions parseCommandLine(int argc, const char* const* argv,
                                const std::string& defaultPlugin);

}  // namespace refhost
