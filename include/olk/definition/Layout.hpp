#ifndef OLK_DEFINITION_LAYOUT_HPP
#define OLK_DEFINITION_LAYOUT_HPP

// Item and Node are laid out as the standard library lays out std::string
// and std::map, and that layout is part of the module's interface: a host
// compiled with other standard-library settings than the module links
// cleanly and then corrupts memory. So every compilation that includes
// Node.hpp compares its own settings (OLK_DEFINITION_HERE_*) with those the
// module was built with (OLK_DEFINITION_MODULE_*, in the LayoutRecord.hpp
// that the module's build generates) and stops with one message that names
// the setting when they differ. The module's own sources are checked the
// same way, so the record cannot differ from the module it describes.
//
// Settings that leave the layout alone (_GLIBCXX_ASSERTIONS, libc++'s
// assertions, the language standard, optimisation, clang++ or g++ against
// the same libstdc++) pass.

#include <string>  // defines the macros that identify the standard library

#define OLK_DEFINITION_STR_(x) #x
#define OLK_DEFINITION_STR(x) OLK_DEFINITION_STR_(x)
#define OLK_DEFINITION_CAT_(a, b) a##b
#define OLK_DEFINITION_CAT(a, b) OLK_DEFINITION_CAT_(a, b)

// The standard library: 1 libstdc++, 2 libc++, 3 Microsoft's, 0 another.
#if defined(_LIBCPP_VERSION)
#define OLK_DEFINITION_HERE_STDLIB 2
#elif defined(__GLIBCXX__)
#define OLK_DEFINITION_HERE_STDLIB 1
#elif defined(_MSVC_STL_VERSION) || defined(_CPPLIB_VER)
#define OLK_DEFINITION_HERE_STDLIB 3
#else
#define OLK_DEFINITION_HERE_STDLIB 0
#endif

// libstdc++: the std::string layout (1 the C++11 one, 0 copy-on-write) and
// the debug containers, whose std::map is larger.
#if defined(_GLIBCXX_USE_CXX11_ABI) && _GLIBCXX_USE_CXX11_ABI
#define OLK_DEFINITION_HERE_GLIBCXX_USE_CXX11_ABI 1
#else
#define OLK_DEFINITION_HERE_GLIBCXX_USE_CXX11_ABI 0
#endif
#if defined(_GLIBCXX_DEBUG)
#define OLK_DEFINITION_HERE_GLIBCXX_DEBUG 1
#else
#define OLK_DEFINITION_HERE_GLIBCXX_DEBUG 0
#endif

// libc++: the ABI version, which lays out std::string anew, and the inline
// namespace of std (std::__1 by default), which makes the standard types
// other types: a member that takes only Item or nothing links across it.
// The alternate string layout (_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT), which
// keeps the size of std::string and moves its characters, size and
// capacity; version 2 and the unstable ABI imply it. The unstable ABI
// (_LIBCPP_ABI_UNSTABLE: the next version's changes under version 1's
// number and namespace), which changes more than std::string. And the
// debug mode (_LIBCPP_DEBUG=1), which checks every iterator against a
// record of the containers that code so built has seen: a host in that
// mode aborts on the strings and maps the module made. (_LIBCPP_DEBUG=0,
// assertions only, is free to differ; libc++ 14's other ABI settings change
// neither std::string nor a std::map whose allocator is std::allocator.)
#if defined(_LIBCPP_VERSION)
#define OLK_DEFINITION_HERE_LIBCPP_ABI_VERSION _LIBCPP_ABI_VERSION
#define OLK_DEFINITION_HERE_LIBCPP_ABI_NAMESPACE OLK_DEFINITION_STR(_LIBCPP_ABI_NAMESPACE)
#if defined(_LIBCPP_ABI_UNSTABLE)
#define OLK_DEFINITION_HERE_LIBCPP_ABI_UNSTABLE 1
#else
#define OLK_DEFINITION_HERE_LIBCPP_ABI_UNSTABLE 0
#endif
#if defined(_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT)
#define OLK_DEFINITION_HERE_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT 1
#else
#define OLK_DEFINITION_HERE_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT 0
#endif
#if defined(_LIBCPP_DEBUG_LEVEL) && _LIBCPP_DEBUG_LEVEL >= 2
#define OLK_DEFINITION_HERE_LIBCPP_DEBUG 1
#else
#define OLK_DEFINITION_HERE_LIBCPP_DEBUG 0
#endif
#else
#define OLK_DEFINITION_HERE_LIBCPP_ABI_VERSION 0
#define OLK_DEFINITION_HERE_LIBCPP_ABI_NAMESPACE ""
#define OLK_DEFINITION_HERE_LIBCPP_ABI_UNSTABLE 0
#define OLK_DEFINITION_HERE_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT 0
#define OLK_DEFINITION_HERE_LIBCPP_DEBUG 0
#endif

// Microsoft's library: the iterator debug level changes every container.
#if defined(_ITERATOR_DEBUG_LEVEL)
#define OLK_DEFINITION_HERE_ITERATOR_DEBUG_LEVEL _ITERATOR_DEBUG_LEVEL
#else
#define OLK_DEFINITION_HERE_ITERATOR_DEBUG_LEVEL 0
#endif

// Defined only by the build step that writes the record, which reads the
// OLK_DEFINITION_HERE_* values above; every other compilation is checked.
#if !defined(OLK_DEFINITION_LAYOUT_PROBE)
#include <olk/definition/LayoutRecord.hpp>

// Whether the inline namespace of std is the module's: the record defines
// OLK_DEFINITION_MODULE_LIBCPP_ABI_NAMESPACE_IS_<the module's namespace> as
// "~, 1", so that the name formed from this compilation's namespace expands
// to a second argument 1 only when the two are the same, and the
// preprocessor compares the names without a constant expression.
#define OLK_DEFINITION_SECOND_(a, b, ...) b
#define OLK_DEFINITION_ONE_IF_PAIR_(...) OLK_DEFINITION_SECOND_(__VA_ARGS__, 0, )
#if OLK_DEFINITION_HERE_STDLIB == 2 && OLK_DEFINITION_MODULE_STDLIB == 2
#define OLK_DEFINITION_LIBCPP_ABI_NAMESPACE_MATCHES \
  OLK_DEFINITION_ONE_IF_PAIR_(                      \
      OLK_DEFINITION_CAT(OLK_DEFINITION_MODULE_LIBCPP_ABI_NAMESPACE_IS_, _LIBCPP_ABI_NAMESPACE))
#else
#define OLK_DEFINITION_LIBCPP_ABI_NAMESPACE_MATCHES 1
#endif

// Whether every named setting matches.
#if OLK_DEFINITION_HERE_STDLIB == OLK_DEFINITION_MODULE_STDLIB &&                               \
    OLK_DEFINITION_HERE_GLIBCXX_USE_CXX11_ABI == OLK_DEFINITION_MODULE_GLIBCXX_USE_CXX11_ABI && \
    OLK_DEFINITION_HERE_GLIBCXX_DEBUG == OLK_DEFINITION_MODULE_GLIBCXX_DEBUG &&                 \
    OLK_DEFINITION_HERE_LIBCPP_ABI_VERSION == OLK_DEFINITION_MODULE_LIBCPP_ABI_VERSION &&       \
    OLK_DEFINITION_LIBCPP_ABI_NAMESPACE_MATCHES &&                                              \
    OLK_DEFINITION_HERE_LIBCPP_ABI_UNSTABLE == OLK_DEFINITION_MODULE_LIBCPP_ABI_UNSTABLE &&     \
    OLK_DEFINITION_HERE_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT ==                                   \
        OLK_DEFINITION_MODULE_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT &&                             \
    OLK_DEFINITION_HERE_LIBCPP_DEBUG == OLK_DEFINITION_MODULE_LIBCPP_DEBUG &&                   \
    OLK_DEFINITION_HERE_ITERATOR_DEBUG_LEVEL == OLK_DEFINITION_MODULE_ITERATOR_DEBUG_LEVEL
#define OLK_DEFINITION_LAYOUT_SETTINGS_MATCH 1
#else
#define OLK_DEFINITION_LAYOUT_SETTINGS_MATCH 0
#endif

namespace olk::definition::layout {
// Whether every named setting matches: only then are the sizes compared (at
// the end of Node.hpp), so that a mismatch is reported once.
inline constexpr bool kboSettingsMatch = OLK_DEFINITION_LAYOUT_SETTINGS_MATCH;
}  // namespace olk::definition::layout

// The module's own sources differ from the record only when a setting was
// given to the module's target alone; the message below names it.
#if defined(OLK_DEFINITION_BUILD) && !OLK_DEFINITION_LAYOUT_SETTINGS_MATCH
#error \
    "OlkDefinition: the module's sources are compiled with other standard-library settings than its build recorded in LayoutRecord.hpp; set them for the whole build (CMAKE_CXX_FLAGS), not for the module's target alone"
#endif

#define OLK_DEFINITION_STDLIB_0 "an unknown standard library"
#define OLK_DEFINITION_STDLIB_1 "libstdc++"
#define OLK_DEFINITION_STDLIB_2 "libc++"
#define OLK_DEFINITION_STDLIB_3 "Microsoft's standard library"
#define OLK_DEFINITION_STATE_0 "not defined"
#define OLK_DEFINITION_STATE_1 "defined"
#define OLK_DEFINITION_DEBUG_FIX_0 "without _GLIBCXX_DEBUG"
#define OLK_DEFINITION_DEBUG_FIX_1 "with -D_GLIBCXX_DEBUG"
#define OLK_DEFINITION_UNSTABLE_FIX_0 "without _LIBCPP_ABI_UNSTABLE"
#define OLK_DEFINITION_UNSTABLE_FIX_1 "with -D_LIBCPP_ABI_UNSTABLE"
#define OLK_DEFINITION_ALTERNATE_FIX_0 "without _LIBCPP_ABI_ALTERNATE_STRING_LAYOUT"
#define OLK_DEFINITION_ALTERNATE_FIX_1 "with -D_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT"
#define OLK_DEFINITION_LIBCPP_DEBUG_STATE_0 "off"
#define OLK_DEFINITION_LIBCPP_DEBUG_STATE_1 "on"
#define OLK_DEFINITION_LIBCPP_DEBUG_FIX_0 "without _LIBCPP_DEBUG=1"
#define OLK_DEFINITION_LIBCPP_DEBUG_FIX_1 "with -D_LIBCPP_DEBUG=1"

#define OLK_DEFINITION_HOW_TO_FIX \
  "build the host with the module's settings, or rebuild the module with the host's"

// Each mismatch is found by the preprocessor and reported by a static_assert
// on the literal false: unlike #error, its message can hold the values, and
// clang and g++ print that message alone (on any other condition clang
// prints the condition first, "due to requirement '2 == 1'", and g++ adds a
// note on a comparison).
// clang-format off
#if OLK_DEFINITION_HERE_STDLIB != OLK_DEFINITION_MODULE_STDLIB
static_assert(false,
              "OlkDefinition: the module was built with "
              OLK_DEFINITION_CAT(OLK_DEFINITION_STDLIB_, OLK_DEFINITION_MODULE_STDLIB)
              " but this host compiles with "
              OLK_DEFINITION_CAT(OLK_DEFINITION_STDLIB_, OLK_DEFINITION_HERE_STDLIB)
              "; " OLK_DEFINITION_HOW_TO_FIX);
#endif

#if OLK_DEFINITION_HERE_STDLIB == 1 && OLK_DEFINITION_MODULE_STDLIB == 1
#if OLK_DEFINITION_HERE_GLIBCXX_USE_CXX11_ABI != OLK_DEFINITION_MODULE_GLIBCXX_USE_CXX11_ABI
static_assert(false,
              "OlkDefinition: _GLIBCXX_USE_CXX11_ABI is "
              OLK_DEFINITION_STR(OLK_DEFINITION_HERE_GLIBCXX_USE_CXX11_ABI)
              " in this host but "
              OLK_DEFINITION_STR(OLK_DEFINITION_MODULE_GLIBCXX_USE_CXX11_ABI)
              " in the module, so std::string is laid out differently; build the host with"
              " -D_GLIBCXX_USE_CXX11_ABI=" OLK_DEFINITION_STR(OLK_DEFINITION_MODULE_GLIBCXX_USE_CXX11_ABI)
              " like the module, or rebuild the module with"
              " -D_GLIBCXX_USE_CXX11_ABI=" OLK_DEFINITION_STR(OLK_DEFINITION_HERE_GLIBCXX_USE_CXX11_ABI)
              " like the host");
#endif
#if OLK_DEFINITION_HERE_GLIBCXX_DEBUG != OLK_DEFINITION_MODULE_GLIBCXX_DEBUG
static_assert(false,
              "OlkDefinition: _GLIBCXX_DEBUG is "
              OLK_DEFINITION_CAT(OLK_DEFINITION_STATE_, OLK_DEFINITION_HERE_GLIBCXX_DEBUG)
              " in this host but "
              OLK_DEFINITION_CAT(OLK_DEFINITION_STATE_, OLK_DEFINITION_MODULE_GLIBCXX_DEBUG)
              " in the module, so std::map is laid out differently; build the host "
              OLK_DEFINITION_CAT(OLK_DEFINITION_DEBUG_FIX_, OLK_DEFINITION_MODULE_GLIBCXX_DEBUG)
              " like the module, or rebuild the module "
              OLK_DEFINITION_CAT(OLK_DEFINITION_DEBUG_FIX_, OLK_DEFINITION_HERE_GLIBCXX_DEBUG)
              " like the host");
#endif
#endif

// libc++: another ABI version implies another namespace and the alternate
// string layout, and the unstable ABI that layout, so each of those is
// reported only when what implies it matches.
#if OLK_DEFINITION_HERE_STDLIB == 2 && OLK_DEFINITION_MODULE_STDLIB == 2
#if OLK_DEFINITION_HERE_LIBCPP_ABI_VERSION != OLK_DEFINITION_MODULE_LIBCPP_ABI_VERSION
static_assert(false,
              "OlkDefinition: _LIBCPP_ABI_VERSION is "
              OLK_DEFINITION_STR(OLK_DEFINITION_HERE_LIBCPP_ABI_VERSION)
              " in this host but "
              OLK_DEFINITION_STR(OLK_DEFINITION_MODULE_LIBCPP_ABI_VERSION)
              " in the module, so std::string is laid out differently; build the host with"
              " -D_LIBCPP_ABI_VERSION=" OLK_DEFINITION_STR(OLK_DEFINITION_MODULE_LIBCPP_ABI_VERSION)
              " like the module, or rebuild the module with"
              " -D_LIBCPP_ABI_VERSION=" OLK_DEFINITION_STR(OLK_DEFINITION_HERE_LIBCPP_ABI_VERSION)
              " like the host");
#else
#if !OLK_DEFINITION_LIBCPP_ABI_NAMESPACE_MATCHES
static_assert(false,
              "OlkDefinition: _LIBCPP_ABI_NAMESPACE is "
              OLK_DEFINITION_HERE_LIBCPP_ABI_NAMESPACE
              " in this host but "
              OLK_DEFINITION_MODULE_LIBCPP_ABI_NAMESPACE
              " in the module, so the standard library's types are other types; build the host with"
              " -D_LIBCPP_ABI_NAMESPACE=" OLK_DEFINITION_MODULE_LIBCPP_ABI_NAMESPACE
              " like the module, or rebuild the module with"
              " -D_LIBCPP_ABI_NAMESPACE=" OLK_DEFINITION_HERE_LIBCPP_ABI_NAMESPACE
              " like the host");
#endif
#if OLK_DEFINITION_HERE_LIBCPP_ABI_UNSTABLE != OLK_DEFINITION_MODULE_LIBCPP_ABI_UNSTABLE
static_assert(false,
              "OlkDefinition: _LIBCPP_ABI_UNSTABLE is "
              OLK_DEFINITION_CAT(OLK_DEFINITION_STATE_, OLK_DEFINITION_HERE_LIBCPP_ABI_UNSTABLE)
              " in this host but "
              OLK_DEFINITION_CAT(OLK_DEFINITION_STATE_, OLK_DEFINITION_MODULE_LIBCPP_ABI_UNSTABLE)
              " in the module, so std::string and libc++'s other types follow another ABI on each"
              " side; build the host "
              OLK_DEFINITION_CAT(OLK_DEFINITION_UNSTABLE_FIX_, OLK_DEFINITION_MODULE_LIBCPP_ABI_UNSTABLE)
              " like the module, or rebuild the module "
              OLK_DEFINITION_CAT(OLK_DEFINITION_UNSTABLE_FIX_, OLK_DEFINITION_HERE_LIBCPP_ABI_UNSTABLE)
              " like the host");
#elif OLK_DEFINITION_HERE_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT != \
    OLK_DEFINITION_MODULE_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT
static_assert(false,
              "OlkDefinition: _LIBCPP_ABI_ALTERNATE_STRING_LAYOUT is "
              OLK_DEFINITION_CAT(OLK_DEFINITION_STATE_,
                                 OLK_DEFINITION_HERE_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT)
              " in this host but "
              OLK_DEFINITION_CAT(OLK_DEFINITION_STATE_,
                                 OLK_DEFINITION_MODULE_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT)
              " in the module, so std::string is laid out differently; build the host "
              OLK_DEFINITION_CAT(OLK_DEFINITION_ALTERNATE_FIX_,
                                 OLK_DEFINITION_MODULE_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT)
              " like the module, or rebuild the module "
              OLK_DEFINITION_CAT(OLK_DEFINITION_ALTERNATE_FIX_,
                                 OLK_DEFINITION_HERE_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT)
              " like the host");
#endif
#endif
#if OLK_DEFINITION_HERE_LIBCPP_DEBUG != OLK_DEFINITION_MODULE_LIBCPP_DEBUG
static_assert(false,
              "OlkDefinition: libc++'s debug mode (_LIBCPP_DEBUG=1) is "
              OLK_DEFINITION_CAT(OLK_DEFINITION_LIBCPP_DEBUG_STATE_, OLK_DEFINITION_HERE_LIBCPP_DEBUG)
              " in this host but "
              OLK_DEFINITION_CAT(OLK_DEFINITION_LIBCPP_DEBUG_STATE_, OLK_DEFINITION_MODULE_LIBCPP_DEBUG)
              " in the module, so iterators into the strings and maps that one side made fail the"
              " checks of the other; build the host "
              OLK_DEFINITION_CAT(OLK_DEFINITION_LIBCPP_DEBUG_FIX_, OLK_DEFINITION_MODULE_LIBCPP_DEBUG)
              " like the module, or rebuild the module "
              OLK_DEFINITION_CAT(OLK_DEFINITION_LIBCPP_DEBUG_FIX_, OLK_DEFINITION_HERE_LIBCPP_DEBUG)
              " like the host");
#endif
#endif

// Microsoft's library: one comparison, which no build of this project's own
// checks compiles (they use libstdc++ and libc++ only).
#if OLK_DEFINITION_HERE_STDLIB == 3 && OLK_DEFINITION_MODULE_STDLIB == 3 && \
    OLK_DEFINITION_HERE_ITERATOR_DEBUG_LEVEL != OLK_DEFINITION_MODULE_ITERATOR_DEBUG_LEVEL
static_assert(false,
              "OlkDefinition: _ITERATOR_DEBUG_LEVEL is "
              OLK_DEFINITION_STR(OLK_DEFINITION_HERE_ITERATOR_DEBUG_LEVEL)
              " in this host but "
              OLK_DEFINITION_STR(OLK_DEFINITION_MODULE_ITERATOR_DEBUG_LEVEL)
              " in the module; " OLK_DEFINITION_HOW_TO_FIX);
#endif
// clang-format on

#endif  // !OLK_DEFINITION_LAYOUT_PROBE

#endif
