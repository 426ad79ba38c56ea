#include "marked_pictures.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace kdscreen_test {

bool LayMarkedPictures(const std::string& root, std::string* error)
{
    const fs::path from = fs::path(KDSCREEN_MARKED_ROOT) / "mnt";
    std::error_code failed;
    if (!fs::is_directory(from, failed)) {
        *error = "no marked pictures in " + from.string() + " (the kdscreen_marked_pictures target makes them)";
        return false;
    }
    // Copies, not links: a test may change or remove a picture on its board.
    fs::copy(from, fs::path(root) / "mnt", fs::copy_options::recursive | fs::copy_options::overwrite_existing, failed);
    if (failed) {
        *error = "the marked pictures were not copied onto " + root + ": " + failed.message();
        return false;
    }
    return true;
}

}  // namespace kdscreen_test
