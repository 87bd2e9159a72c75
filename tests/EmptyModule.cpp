// A C++ shared library with the same dependencies as the module (the C++
// runtime, its unwinder, the C library) and no content of its own: the
// baseline for what loading and unloading leave behind.
#include <stdexcept>
#include <string>

__attribute__((visibility("default"))) void olkEmptyModuleFail(const std::string& str) {
  throw std::length_error(str);
}
