// Runs the fuzz target over files and folders of inputs without libFuzzer,
// so that any compiler replays the corpus as an ordinary test.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize);

namespace {

void vReplay(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  const std::vector<char> vecData((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(vecData.data()), vecData.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t uInputs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (!entry.is_regular_file()) continue;
        vReplay(entry.path());
        ++uInputs;
      }
    } else {
      vReplay(path);
      ++uInputs;
    }
  }
  std::printf("replayed %zu inputs\n", uInputs);
  return uInputs == 0 ? 1 : 0;
}
