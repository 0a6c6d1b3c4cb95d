// The one error type of the reference host: a problem with a scene, a plug-in library, a file
// or the command line, with a message that names it. Rendering itself never throws.
#pragma once

#include <stdexcept>

namespace refhost {

class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace refhost
