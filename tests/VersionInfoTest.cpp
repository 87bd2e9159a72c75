// The version record of the Windows module, read back the way Windows
// tools read it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Looks up one named string in a loaded version block and returns it as a copy, because the
// pointer the query yields points into vecInfo. A failed lookup or an empty value comes back as
// "<missing>", so the caller's comparison fails with readable text.
std::string strVersionValue(const std::vector<char>& vecInfo, const char* szName) {
  void* pValue = nullptr;
  UINT uLength = 0;
  const std::string strPath = std::string("\\StringFileInfo\\040904B0\\") + szName;
  if (!VerQueryValueA(vecInfo.data(), strPath.c_str(), &pValue, &uLength) || uLength == 0) return "<missing>";
  return std::string(static_cast<const char*>(pValue));
}

TEST(VersionInfo, ModuleCarriesItsVersionRecord) {
  DWORD dwHandle = 0;
  const DWORD dwSize = GetFileVersionInfoSizeA("OlkDefinition.dll", &dwHandle);
  // Zero means failure, so the test stops before it sizes a buffer from it.
  ASSERT_GT(dwSize, 0u) << "no version record, error " << GetLastError();
  std::vector<char> vecInfo(dwSize);
  ASSERT_TRUE(GetFileVersionInfoA("OlkDefinition.dll", 0, dwSize, vecInfo.data()));
  EXPECT_EQ(strVersionValue(vecInfo, "FileDescription"), "Definition");
  EXPECT_EQ(strVersionValue(vecInfo, "FileVersion"), "20.0.2023.1110");
  EXPECT_EQ(strVersionValue(vecInfo, "ProductVersion"), "20");

  VS_FIXEDFILEINFO* pFixed = nullptr;
  UINT uLength = 0;
  ASSERT_TRUE(VerQueryValueA(vecInfo.data(), "\\", reinterpret_cast<void**>(&pFixed), &uLength));
  // Each DWORD packs two 16-bit parts, high part first: 20.0 gives 1310720 here, and 2023.1110
  // gives 132580438 below.
  EXPECT_EQ(pFixed->dwFileVersionMS, (20u << 16) | 0u);
  EXPECT_EQ(pFixed->dwFileVersionLS, (2023u << 16) | 1110u);
}

}  // namespace
