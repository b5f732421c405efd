/*
 * Looks for the texture images on disk, in the current folder and then relative to the running
 * executable, and separately holds the folder chosen by the program in one process-wide string
 * that the lookups neither read nor write.
 */
#include "bee/bee_textures.h"

#include "files/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace {

bool isFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string& textureFolderSetting() {
    static std::string folder;
    return folder;
}

}  // namespace

bool holdsAnyBeeTexture(const std::string& folder) {
    return std::any_of(std::begin(kBeeTextureFiles), std::end(kBeeTextureFiles),
                       [&](const char* name) { return isFile(folder + "/" + name); });
}

std::optional<std::string> installedTextureFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
    // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
    // is refused as possibly truncated.
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) return std::nullopt;
    path.resize(static_cast<size_t>(length));
    // For a program in /opt/x/bin this gives /opt/x/bin/../share/armaton.
    const std::string installed = folderOf(path) + "/../share/armaton";
    if (!holdsAnyBeeTexture(installed)) return std::nullopt;
    return installed;
}

std::string defaultTextureFolder() {
    if (holdsAnyBeeTexture(".")) return ".";
    return installedTextureFolder().value_or(".");
}

void setBeeTextureFolder(const std::string& folder) { textureFolderSetting() = folder; }

const std::string& beeTextureFolder() { return textureFolderSetting(); }
