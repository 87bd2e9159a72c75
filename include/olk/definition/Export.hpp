#ifndef OLK_DEFINITION_EXPORT_HPP
#define OLK_DEFINITION_EXPORT_HPP

// OLK_DEFINITION_API marks the members that cross the module boundary.
// The module is built with OLK_DEFINITION_BUILD defined; callers leave it
// undefined. OLK_DEFINITION_STATIC drops the marking for a static build.
#if defined(OLK_DEFINITION_STATIC)
#define OLK_DEFINITION_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(OLK_DEFINITION_BUILD)
#define OLK_DEFINITION_API __declspec(dllexport)
#else
#define OLK_DEFINITION_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define OLK_DEFINITION_API __attribute__((visibility("default")))
#else
#define OLK_DEFINITION_API
#endif

#endif
