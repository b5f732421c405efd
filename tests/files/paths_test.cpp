// The output's extension, by which the programs pick a file's kind: any letter case, and only
// the file name's own dot counts.
#include "files/paths.h"

#include <gtest/gtest.h>

TEST(Paths, ExtensionIsTheFileNamesLastDotLowerCased) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"out/f_####.PNG", ".png"}, {"bee.Gltf", ".gltf"},   {"a.tar.GLB", ".glb"},
        {"frames.d/bee", ""},       {"plain", ""},           {"/tmp/x.y/z.Ray", ".ray"},
    };
    for (const auto& c : cases) EXPECT_EQ(extensionOf(c.path), c.extension) << c.path;
}
