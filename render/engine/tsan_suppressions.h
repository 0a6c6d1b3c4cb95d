// Under ThreadSanitizer: reports whose frames lie in OpenImageIO or the image libraries it
// drives are left out. Those libraries are not built with the sanitizer, so it cannot see the
// synchronisation of their own worker pool. Include in exactly one file of a program.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libOpenImageIO_Util.so\n"
           "race:libOpenImageIO.so\n"
           "race:libtiff.so\n"
           "race:libpng16.so\n"
           "race:libjpeg.so\n"
           "race:libOpenEXR\n"
           // OpenEXR's thread pool, which OpenImageIO resizes as it opens a file while other
           // threads read theirs.
           "race:libIlmThread\n";
}
#endif
