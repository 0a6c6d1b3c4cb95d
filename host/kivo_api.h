// Marks the functions that the host library kivo exports and plug-ins import.
#pragma once

#if defined(_WIN32)
#if defined(KIVO_BUILDING_LIBRARY)
#define KIVO_API __declspec(dllexport)
#else
#define KIVO_API __declspec(dllimport)
#endif
#else
#define KIVO_API __attribute__((visibility("default")))
#endif

// A class of kivo is exported whole where host, kivo and plug-ins share one C++ runtime (the
// Linux build and the mingw-w64 one): KIVO_CLASS_API on the class. In Microsoft's ABI, whose
// hosts are built against a C++ runtime of their own, only its members of plain C types are
// exported, each marked KIVO_MEMBER_API; members that pass the C++ library's types are inline
// (in the caller's module) or not exported at all there.
#if defined(_WIN32) && defined(_MSC_VER)
#define KIVO_CLASS_API
#define KIVO_MEMBER_API KIVO_API
#else
#define KIVO_CLASS_API KIVO_API
#define KIVO_MEMBER_API
#endif
