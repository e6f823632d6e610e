// Every test program runs with HOME and the XDG folders pointing into a fresh
// temporary folder, so no test can write into the real home folder.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct IsolatedHome {
  std::filesystem::path root;

  IsolatedHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brasvel-home-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) std::abort();
    root = buf.data();
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  }
  ~IsolatedHome() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

const IsolatedHome isolated_home;

}  // namespace
