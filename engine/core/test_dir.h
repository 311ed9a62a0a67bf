// Test helper: a fresh temporary directory (mkdtemp), removed with its contents at the end.
#ifndef ORVANE_ENGINE_CORE_TEST_DIR_H_
#define ORVANE_ENGINE_CORE_TEST_DIR_H_

#include <string>

namespace orvane {

class TestDir {
 public:
  TestDir();
  ~TestDir();
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Writes `contents` to `path` (creating or replacing it); false on failure.
bool WriteFile(const std::string& path, const std::string& contents);
// The file's contents, or "<missing>" when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_TEST_DIR_H_
