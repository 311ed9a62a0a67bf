// Test helper: Markdown files shipped by the system's packages (written by no one here), for
// tests that read real material.
#ifndef ORVANE_ENGINE_STUDY_TESTING_MARKDOWN_FILES_H_
#define ORVANE_ENGINE_STUDY_TESTING_MARKDOWN_FILES_H_

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace orvane {

// Up to `max` .md files under /usr/share/doc, sorted by path; none when there are none.
inline std::vector<std::filesystem::path> SystemMarkdownFiles(size_t max) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it("/usr/share/doc", error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error) && it->path().extension() == ".md") files.push_back(it->path());
    if (files.size() >= max) break;
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The first `max_bytes` of the file at `path` ("" when it cannot be read).
inline std::string ReadFilePrefix(const std::filesystem::path& path, size_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string text(max_bytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace orvane

#endif  // ORVANE_ENGINE_STUDY_TESTING_MARKDOWN_FILES_H_
