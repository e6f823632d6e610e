// Every test program runs with HOME and the XDG folders pointing into a fresh
// temporary folder, so no test can write into the real home folder.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Set for the processes a test program starts (death tests run the program
// again): they share its folder instead of leaving one of their own behind.
constexpr const char* kSharedHome = "BRASVEL_TEST_HOME";

struct IsolatedHome {
  std::filesystem::path root;
  bool owner = false;

  IsolatedHome() {
    if (const char* shared = std::getenv(kSharedHome); shared && *shared) {
      root = shared;
      return;
    }
    owner = true;
    std::string pattern = (std::filesystem::temp_directory_path() / "brasvel-home-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) std::abort();
    root = buf.data();
    ::setenv(kSharedHome, root.c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  }
  ~IsolatedHome() {
    if (!owner) return;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

const IsolatedHome isolated_home;

}  // namespace
