// An example host that loads the module at run time, calls nothing, and
// unloads it: loading runs only the language runtime's start-up, and
// unloading leaves nothing behind. Usage: olk_definition_loader [module]
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifndef OLK_DEFINITION_MODULE
#define OLK_DEFINITION_MODULE "libOlkDefinition.so"
#endif

int main(int argc, char** argv) {
  const char* szModule = argc > 1 ? argv[1] : OLK_DEFINITION_MODULE;
#if defined(_WIN32)
  HMODULE hModule = LoadLibraryA(szModule);
  if (hModule == nullptr) {
    std::fprintf(stderr, "cannot load %s: error %lu\n", szModule, GetLastError());
    return 1;
  }
  const bool boUnloaded = FreeLibrary(hModule) != 0;
#else
  void* pModule = dlopen(szModule, RTLD_NOW | RTLD_LOCAL);
  if (pModule == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", szModule, dlerror());
    return 1;
  }
  const bool boUnloaded = dlclose(pModule) == 0;
#endif
  std::printf("loaded and unloaded %s: %s\n", szModule, boUnloaded ? "ok" : "unload failed");
  return boUnloaded ? 0 : 1;
}
