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
