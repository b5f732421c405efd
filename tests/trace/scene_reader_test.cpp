/*
 * Checks the scene reader by handing it text, from memory and from files, and comparing the result
 * with an expected scene or error. Short string constants are joined into scenes, and fullScene
 * strings them into one text with its item ends kept, for the tests that respace it or cut it.
 * Texts expected to read go mostly through sceneOf, and those expected to fail through parseScene.
 * readSceneFile repeats such texts from disk under different SceneReadLimits, which may change
 * nothing except that a line over the cap is refused. offsetOf turns a reported line and column
 * into an offset, so that error places can be compared.
 */
#include "trace/scene_reader.h"

#include "support/scratch_folder.h"
#include "trace_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kHeader = "KLV-raytracer 1.0\n\n";
// A scene takes one camera, so a text holds this once; the malformed case that adds it again
// expects an error at the second.
const std::string kCamera = "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n\n";
const std::string kLight = "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n\n";
const std::string kMaterial = "material={\n    diffuse=(0.1,0.2,0.3);\n    ambient=(0.4,0.5,0.6);\n}\n";
// Leaves 'transform(' open after its fourth row: the caller adds the shape and the closing ')'.
// The matrix is the identity, so the shape inside keeps its place and size.
const std::string kIdentity = "transform(\n    (1,0,0,0),\n    (0,1,0,0),\n     (0,0,1,0),\n    (0,0,0,1),\n";

// Every production of the language, laid out as the writer lays it out; the entries end where
// the offsets say.
struct FullScene {
    std::string text;
    std::vector<size_t> itemEnds;  // just after each top-level item
};

// Header and camera form one item because neither reads as a scene without the other, so the first
// offset ends the shortest text that is whole. The shapes' order matters too: the first test takes
// them by index as box, cone, mesh and sphere.
FullScene fullScene() {
    FullScene s;
    auto add = [&](const std::string& item) {
        s.text += item;
        // Taken after the item is appended, so the offset includes its trailing line breaks; the
        // cut test trims them before comparing.
        s.itemEnds.push_back(s.text.size());
    };
    add(kHeader + kCamera);
    add(kLight);
    add("transform(\n    (1,0,0,1),\n    (0,1,0,2),\n     (0,0,1,3),\n    (0,0,0,1),\n"
        "scale(2,2,2,translate(0.5,0.5,0.5,box {\n" + kMaterial + "})))\n");
    // The '})' closes the cone's brace and then the transform that kIdentity left open. An item
    // with a scale inside needs one ')' more, as the sphere below has.
    add(kIdentity + "cone { height=2; bottom_radius=1; top_radius=0;\n" + kMaterial + "})\n");
    add(kIdentity + "polymesh { points=((0,0,0),(1,0,0),(0,1,0),(1,1,0)); faces=((0,1,2),(1,3,2,0));\n" + kMaterial +
        "})\n");
    add(kIdentity + "scale(1.8,1.8,1.8,sphere {\n" + kMaterial + "}))\n");
    return s;
}

size_t offsetOf(const std::string& text, int line, int column) {
    size_t at = 0;
    for (int l = 1; l < line && at < text.size(); ++at)
        if (text[at] == '\n') ++l;
    return at + static_cast<size_t>(column - 1);
}

TEST(SceneReader, ReadsEveryShapeWithItsTransformsMaterialCameraAndLight) {
    const Scene scene = sceneOf(fullScene().text);
    EXPECT_EQ(scene.camera.fov, 30);
    // The comparison is exact, not within a tolerance: the text 0.8 must become the very double
    // the compiler makes of the literal 0.8.
    EXPECT_EQ(scene.camera.position, (Vec3{0, 0.8, 5}));
    EXPECT_EQ(scene.camera.direction, (Vec3{0, -0.8, -5}));
    ASSERT_EQ(scene.lights.size(), 1u);
    EXPECT_EQ(scene.lights[0].direction, (Vec3{-1, -2, -1}));
    EXPECT_EQ(scene.lights[0].color, (Vec3{0.7, 0.7, 0.7}));
    // An ASSERT, since the objects are taken by index from here on and a missing one would be read
    // out of bounds.
    ASSERT_EQ(scene.objects.size(), 4u);

    // transform, then scale, then translate: the unit box's corners land at (1,2,3) and (3,4,5).
    const SceneObject& box = scene.objects[0];
    EXPECT_EQ(box.kind, ShapeKind::Box);
    // Innermost first: -0.5 + 0.5 = 0, times 2 is 0, plus (1,2,3). Scaling before translating
    // would give -0.5 x 2 + 0.5 = -0.5 and so (0.5,1.5,2.5), which is how a wrong order shows.
    EXPECT_EQ(box.toWorld.point({-0.5, -0.5, -0.5}), (Vec3{1, 2, 3}));
    EXPECT_EQ(box.toWorld.point({0.5, 0.5, 0.5}), (Vec3{3, 4, 5}));
    EXPECT_EQ(box.material, (SceneMaterial{{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}}));

    const SceneObject& cone = scene.objects[1];
    EXPECT_EQ(cone.kind, ShapeKind::Cone);
    EXPECT_EQ(cone.height, 2);
    EXPECT_EQ(cone.bottomRadius, 1);
    EXPECT_EQ(cone.topRadius, 0);

    const SceneObject& mesh = scene.objects[2];
    EXPECT_EQ(mesh.kind, ShapeKind::Mesh);
    EXPECT_EQ(mesh.points, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
    // A triangle followed by a quad, so the faces' lengths have to survive as well as their
    // indices.
    EXPECT_EQ(mesh.faces, (MeshFaces{{0, 1, 2}, {1, 3, 2, 0}}));

    EXPECT_EQ(scene.objects[3].kind, ShapeKind::Sphere);
    // Identity times scaling has to leave 1.8 untouched, so the matrices can be compared exactly.
    EXPECT_EQ(scene.objects[3].toWorld, scaling(1.8, 1.8, 1.8));
}

// A mesh's faces kept flat give back each face as it was added, triangles only or mixed with
// polygons wherever the first polygon comes, and joined from pieces of either kind.
TEST(SceneReader, MeshFacesGiveBackEachFaceAsAdded) {
    using Lists = std::vector<std::vector<int>>;
    const auto built = [](const Lists& lists) {
        MeshFaces faces;
        for (const std::vector<int>& face : lists) faces.add(face.data(), face.size());
        return faces;
    };
    // Turns the faces back into plain lists by iterating, and checks on the way that indexing
    // gives the same faces, so both ways of reading are covered wherever this is called.
    const auto lists = [](const MeshFaces& faces) {
        Lists out;
        for (const MeshFace face : faces) out.emplace_back(face.begin(), face.end());
        for (size_t i = 0; i < faces.size(); ++i) EXPECT_EQ(std::vector<int>(faces[i].begin(), faces[i].end()), out[i]);
        return out;
    };
    const Lists triangles = {{0, 1, 2}, {2, 1, 3}, {3, 4, 5}};
    const Lists mixed = {{0, 1, 2}, {1, 3, 2, 0}, {4, 5, 6}, {6, 5, 4, 3, 2}};
    const Lists quadFirst = {{0, 1, 2, 3}, {3, 2, 1}};
    // Each of the four lists is built alone and then joined with each of the four, itself and the
    // empty one included: 16 pairs, covering triangles joined to polygons, polygons to triangles,
    // and nothing to either.
    for (const Lists& given : {Lists{}, triangles, mixed, quadFirst}) {
        EXPECT_EQ(lists(built(given)), given);
        EXPECT_EQ(built(given).size(), given.size());
        for (const Lists& more : {Lists{}, triangles, mixed, quadFirst}) {
            MeshFaces joined = built(given);
            joined.append(built(more));
            Lists both = given;
            both.insert(both.end(), more.begin(), more.end());
            EXPECT_EQ(lists(joined), both);
            // Equality must depend on the faces alone, not on whether they came one by one or
            // through append.
            EXPECT_TRUE(joined == built(both));
        }
    }
    // The same indices split otherwise are other faces.
    EXPECT_FALSE(built({{0, 1, 2, 3, 4, 5}}) == built({{0, 1, 2}, {3, 4, 5}}));
    // Here the number of faces and the number of indices agree, two and eight, and only the
    // boundary differs: 4 + 4 against 5 + 3. Comparing counts and flat indices would call them
    // equal.
    EXPECT_FALSE(built({{0, 1, 2, 3}, {4, 5, 6, 7}}) == built({{0, 1, 2, 3, 4}, {5, 6, 7}}));
}

TEST(SceneReader, NumbersInAnyCNotation) {
    // Every spelling is 30: 300e-1 is 300 / 10, 0x1E is 16 + 14, and 0x3.cp3 is 3.75 x 8. In 0x1E
    // the E is a digit, while in 3.0E+1 it starts an exponent.
    for (const char* fov : {"30", "30.", "30.0", "+30", "3e1", "3.0E+1", "300e-1", ".3e2", "30.0f", "30F", "30l",
                            "0x1E", "0x1Ep0", "0x3.cp3"}) {
        SCOPED_TRACE(fov);
        const Scene scene =
            sceneOf(kHeader + "camera { fov=" + fov + "; position=(-0,0,5); direction=(0,0,-1); }");
        EXPECT_EQ(scene.camera.fov, 30);
    }
}

TEST(SceneReader, WhitespaceAnywhereBetweenTokensOrNone) {
    const std::string text = fullScene().text;
    std::string spread, packed;
    for (char c : text) {
        // Each punctuation mark gets whitespace of several kinds on both sides, while words and
        // numbers stay in one piece, since a break inside one would make two tokens of it.
        if (std::string("(){},;=").find(c) != std::string::npos) {
            spread += std::string("\n\t ") + c + " \r\n\f\v";
        } else {
            spread += c;
        }
        // Space and line break are the only whitespace fullScene writes, so dropping these two
        // leaves none at all.
        if (c != ' ' && c != '\n') packed += c;
    }
    packed.insert(packed.find("1.0") + 3, " ");  // the header's words need their spaces
    // Together the two insertions turn "KLV-raytracer1.0camera{" into "KLV-raytracer 1.0 camera{".
    // The version is the first "1.0" in the text, so find lands on the same place both times.
    packed.insert(packed.find("1.0"), " ");
    const Scene original = sceneOf(text);
    EXPECT_TRUE(sceneOf(spread) == original);
    EXPECT_TRUE(sceneOf(packed) == original);
}

// Numbers at the edges of double and float range read as strtod reads them, or fail as before.
TEST(SceneReader, NumbersAtTheEdgesOfTheRangeReadAsStrtodReadsThem) {
    // Too small a number is no error: 1e-400 reads as 0, as strtod gives it. 9007199254740993 is
    // 2^53 + 1, which no double holds, so it must round the way strtod rounds it, to
    // 9007199254740992.
    for (const char* x : {"3.4028234e38", "-3.40282346638528859811704183484516925440e+38", "1.17549435e-38",
                          "1.4e-45", "4.9406564584124654e-324", "2.2250738585072011e-308", "1e-400", "-1e-400",
                          "0.000000000000000000000000000000000000000000000000001", "123456789012345678901234567890",
                          "0x1.fffffep+127", "0x1p-1074", "+1e-310", "-0", "9007199254740993"}) {
        SCOPED_TRACE(x);
        const Scene scene = sceneOf(kHeader + "camera { fov=30; position=(" + x + ",0,5); direction=(0,0,-1); }");
        EXPECT_EQ(scene.camera.position.x, std::strtod(x, nullptr));
        // 0 and -0 compare equal, so the sign needs its own check; "-0" and "-1e-400" depend on
        // it.
        EXPECT_EQ(std::signbit(scene.camera.position.x), std::signbit(std::strtod(x, nullptr)));
    }
}

// A mesh's points and faces read in bulk, on several threads and in windows of any size, are
// the ones read one at a time, whatever each is written as; a bad one fails where it fails alone.
TEST(SceneReader, MeshPointsAndFacesReadInBulkAreTheOnesReadOneByOne) {
    // Valid points in less plain spellings: inner blanks, a suffix, a plus sign, hexadecimal, a
    // tiny value, a line break. One must read the same whether it falls inside a window or at its
    // edge.
    const char* forms[] = {"(1.5,-2,3e2)", "(0.1,0.2,0.3)", "( 1,2,3)", "(1,2,3f)", "(+1,2,3)", "(0x1p3,1,2)",
                           "(1e-310,1,1)", "(-0,.5,5.)", "(123456789.123456789,1,1)", "(3.4e38,1,1)",
                           "(1,\n2,3)", "(-1.25e-5,7,8)", "(9,9,9)"};
    std::string points;
    for (int i = 0; i < 3000; ++i) {
        if (i > 0) points += ",";
        // Long runs of plain points, with the other forms among them.
        points += i % 97 < 85 ? "(" + std::to_string(i) + ".25," + std::to_string(-i) + ",1e-3)" : forms[i % 13];
    }
    // An index may be written in any notation as long as its value is whole: 1.0, 1e0 and 0x1 are
    // all 1, and -0 is 0.
    const char* faceForms[] = {"(0,1,2,3)", "( 0,1,2)", "(0x1,2,3)", "(1.0,2,3)", "(1e0,2,3)", "(0,1,2f)",
                               "(-0,5,6)", "(7,8,9,10,11)"};
    std::string faces;
    // The count stops at 2990 so that the largest index, 2989 + 2 = 2991, stays below the 3000
    // points. Each full round of 89 ends with nine faces taken from the eight forms, so each form
    // turns up in it.
    for (int i = 0; i < 2990; ++i) {
        if (i > 0) faces += ",";
        faces += i % 89 < 80 ? "(" + std::to_string(i) + "," + std::to_string(i + 1) + "," + std::to_string(i + 2) + ")"
                             : faceForms[i % 8];
    }
    const auto scene = [&](const std::string& pointList, const std::string& faceList) {
        return kHeader + kCamera + "polymesh { points=(" + pointList + "); faces=(" + faceList + "); " + kMaterial +
               "}\n";
    };
    ScratchFolder folder;
    const std::string path = folder.path("mesh.ray");
    // In order: bytes read at a time, longest line allowed, bytes per bulk window, threads. The
    // windows of 512, 1500 and 5000 bytes end at different places in the lists, and pieces of 7
    // bytes split points and faces between reads.
    const std::vector<SceneReadLimits> settings = {
        {1 << 20, 1 << 20, 512, 4}, {7, 1 << 20, 1500, 3}, {1 << 20, 1 << 20, 5000, 8}};
    writeFile(path, scene(points, faces));
    const Scene alone = sceneOf(scene(points, faces));
    // Fixes the counts first; otherwise two readings that both lost the same elements would still
    // compare equal.
    ASSERT_EQ(alone.objects.at(0).points.size(), 3000u);
    ASSERT_EQ(alone.objects.at(0).faces.size(), 2990u);
    for (const SceneReadLimits& limits : settings) {
        SCOPED_TRACE(std::to_string(limits.bulkBytes) + " bytes at a time on " + std::to_string(limits.bulkThreads));
        Scene read;
        std::string error;
        ASSERT_TRUE(readSceneFile(path, read, error, limits)) << error;
        EXPECT_TRUE(read == alone);
    }
    // Puts bad in front of the element that starts with before. That element has to be one of the
    // plain ones, or find returns npos and insert throws: 2600 % 97 is 78, below 85, so point 2600
    // is written "(2600.25,".
    const auto with = [](std::string list, const char* before, const char* bad) {
        return list.insert(list.find(before), bad);
    };
    // A word for a number, a number beyond float range, an index one past the last point (2999), a
    // fractional index and a face of two points. Each stands deep in its list, with many good
    // elements before it.
    for (const std::string& text : {scene(with(points, "(2600.25,", "(1,2,x),"), faces),
                                    scene(with(points, "(2200.25,", "(1,3.5e38,1),"), faces),
                                    scene(points, with(faces, "(2000,", "(1,2,3000),")),
                                    scene(points, with(faces, "(2500,", "(1,2.5,3),")),
                                    scene(points, with(faces, "(1500,", "(1,2),"))}) {
        writeFile(path, text);
        Scene read;
        SceneError where;
        // The error found in the text in memory is the reference. The file must give the same
        // message at the same place, although some points hold a line break, so the line count has
        // to be carried across windows.
        ASSERT_FALSE(parseScene(text, read, where));
        for (const SceneReadLimits& limits : settings) {
            SCOPED_TRACE(where.message + ", " + std::to_string(limits.bulkBytes) + " bytes at a time");
            std::string error;
            EXPECT_FALSE(readSceneFile(path, read, error, limits));
            EXPECT_EQ(error, path + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " +
                                 where.message);
        }
    }
}

TEST(SceneReader, AFileIsReadUpToTheLineCap) {
    ScratchFolder folder;
    const std::string path = folder.path("scene.ray");
    // Five bytes at a time with a cap of 64, so a line reaches the cap only over many reads.
    const SceneReadLimits limits{5, 64};
    const std::string head = kHeader + "camera { fov=30; position=(0,0,5); direction=(0,0,-1); }\n";
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // empty: read
    };
    // The words take 57 bytes, and the 7 blanks fill the line to exactly 64; the ASSERT below
    // guards that sum.
    const std::string line64 = "sphere { " + std::string(64 - 57, ' ') + "material={ diffuse=(1,1,1); ambient=(1,1,1); } }";
    ASSERT_EQ(line64.size(), 64u);
    // The cap is reported at column 65, the first byte too many, even when only blanks stand
    // there. In the last case the '@' at column 8 is met first, so its error wins over the cap
    // further along.
    const std::vector<Case> cases = {
        {"a line of 64 bytes", head + line64 + "\n", ""},
        {"the same at the end", head + line64, ""},
        {"one byte more", head + " " + line64 + "\n", ":4:65: a line longer than 64 bytes, the longest this reader takes"},
        {"blanks past the cap after a whole scene", head + std::string(100, ' '),
         ":4:65: a line longer than 64 bytes, the longest this reader takes"},
        {"a word past the cap", head + std::string(70, 'x'),
         ":4:65: a line longer than 64 bytes, the longest this reader takes"},
        {"an error before the cap", head + "sphere @" + std::string(100, ' '), ":4:8: expected '{' after 'sphere'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.text);
        Scene scene;
        std::string error;
        const bool read = readSceneFile(path, scene, error, limits);
        EXPECT_EQ(read, c.error.empty()) << error;
        if (read) {
            EXPECT_TRUE(scene == sceneOf(c.text));
        } else {
            EXPECT_EQ(error, path + c.error);
            // A failed read must not hand over objects.
            EXPECT_TRUE(scene.objects.empty());
        }
    }
}

// Anything but a regular file is refused at once: a folder, a device that never ends, a FIFO
// no one writes to.
TEST(SceneReader, OnlyRegularFilesAreRead) {
    ScratchFolder folder;
    // Opening a FIFO to read normally waits for a writer, and none comes here, so a reader that
    // simply opened it would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(folder.path("fifo.ray").c_str(), 0600), 0);
    for (const auto& [path, reason] : std::vector<std::pair<std::string, std::string>>{
             {folder.root(), "Is a directory"}, {"/dev/zero", "not a regular file"},
             {folder.path("fifo.ray"), "not a regular file"}}) {
        Scene scene;
        std::string error;
        EXPECT_FALSE(readSceneFile(path, scene, error));
        EXPECT_EQ(error, path + ": cannot read: " + reason);
    }
}

// Each case marks with '|' where the error must be reported.
struct Malformed {
    const char* what;
    std::string text;
    std::string message;
};

TEST(SceneReader, MalformedScenesGiveLocatedErrors) {
    ScratchFolder folder;
    // Writes over the same file for each case and returns its path, so the expected message always
    // starts with that one path.
    const auto file = [&](const std::string& text) {
        writeFile(folder.path("scene.ray"), text);
        return folder.path("scene.ray");
    };
    const std::string head = kHeader + kCamera;
    const std::string sphere = "sphere { " + kMaterial + " }";
    // Stops inside the first face, just after its '(': each case adds the indices and closes the
    // lists itself. The mesh has points 0 to 2, so 3 is the first index out of range.
    const std::string triangle = "polymesh { points=((0,0,0),(1,0,0),(0,1,0)); faces=((";
    // Opens as many transforms as are allowed; the case that uses it adds one more and expects the
    // error at that one.
    const std::string nested64 = [] {
        std::string s;
        for (int i = 0; i < kMaxNesting; ++i) s += "scale(1,1,1,";
        return s;
    }();
    std::string hugeScales;
    // Each 3e38 is within float range by itself, but ten multiplied give about 6e384, beyond even
    // a double. Ten levels are far below the nesting limit, so only the product can be at fault.
    for (int i = 0; i < 10; ++i) hugeScales += "scale(3e38,3e38,3e38,";
    // A wrong or missing token is reported where the expected one should have stood, a bad number
    // at its first character, and a zero direction at the field's name. The NUL is added as a
    // std::string because a literal would end at it.
    const std::vector<Malformed> cases = {
        {"empty file", "|", "expected 'KLV-raytracer' at the start of the file"},
        {"other header", "|KLV 1.0\n", "expected 'KLV-raytracer' at the start of the file"},
        {"other version", "KLV-raytracer |2.0\n", "expected version 1.0 after 'KLV-raytracer'"},
        {"no camera", kHeader + kLight + "|", "expected 'camera' before the end of the file"},
        {"second camera", head + "|" + kCamera, "a second camera: the scene has one already"},
        {"wrong keyword", head + "|sphre { " + kMaterial + " }", "expected 'camera', 'directional_light' or a shape after the camera"},
        {"wrong field", kHeader + "camera { |fav=30;", "expected 'fov' after 'camera {'"},
        {"cut in the camera", kHeader + "camera { fov=30; position=(0,0|", "expected ',' after the second number of the camera's position"},
        {"row without its ')'", head + "transform((1,0,0,0),(0,1,0,0),(0,0,1,0|,(0,0,0,1)," + sphere + ")", "expected ')' after the third row"},
        {"row cut short", head + "transform((1,0,0,0),(0,1|),", "expected ',' after the second number of the second row"},
        {"transform without its ')'", head + "transform((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1)," + sphere + "|", "expected ')' after the shape in 'transform('"},
        {"projective fourth row", head + "transform((1,0,0,0),(0,1,0,0),(0,0,1,0),|(0,0,1,1)," + sphere + ")", "the fourth row must be (0,0,0,1): only affine transforms are taken"},
        {"no shape", head + "scale(1,1,1,|)", "expected a shape ('sphere', 'box', 'cone', 'polymesh', 'transform', 'scale' or 'translate') after the numbers of 'scale('"},
        {"scale without its ')'", head + "scale(1,1,1," + sphere + "|", "expected ')' after the shape in 'scale('"},
        {"no material", head + "sphere { |}", "expected 'material' after 'sphere {'"},
        {"cone field missing", head + "cone { height=1; |top_radius=1;", "expected 'bottom_radius' after the cone's height"},
        {"huge number", kHeader + "camera { fov=|1e999;", "'1e999' is out of float range"},
        {"beyond float", kHeader + "camera { fov=30; position=(|3.5e38,0,0);", "'3.5e38' is out of float range"},
        {"NaN", kHeader + "camera { fov=|nan;", "'nan' is not a finite number"},
        {"signed NaN", kHeader + "camera { fov=|-NaN;", "'-NaN' is not a finite number"},
        {"infinity", kHeader + "camera { fov=30; position=(0,|inf,0);", "'inf' is not a finite number"},
        {"malformed number", kHeader + "camera { fov=|1.0.0;", "'1.0.0' is a malformed number"},
        {"number run into a word", kHeader + "camera { fov=|30deg;", "'30deg' is a malformed number"},
        {"stray character", head + "transform|@", "expected '(' after 'transform'"},
        {"a NUL byte", kHeader + "camera { fov=|" + std::string(1, '\0') + ";", "expected a number after 'fov='"},
        {"a NUL byte after a number", kHeader + "camera { fov=30|" + std::string(1, '\0') + ";", "expected ';' after the value of 'fov'"},
        {"zero field of view", kHeader + "camera { fov=|0;", "the field of view must lie between 0 and 180 degrees"},
        {"camera looking nowhere", kHeader + "camera { fov=30; position=(0,0,5); |direction=(0,0,0); }", "the camera's direction is zero"},
        {"light shining nowhere", head + "directional_light { |direction=(0,-0,0); color=(1,1,1); }", "the light's direction is zero"},
        {"face index past the points", head + triangle + "0,1,|3)); " + kMaterial + "}", "point index 3 is out of range: the mesh has 3 points"},
        {"negative face index", head + triangle + "|-1,1,2)); " + kMaterial + "}", "point index -1 is out of range: the mesh has 3 points"},
        {"fractional face index", head + triangle + "0,|1.5,2)); " + kMaterial + "}", "point index '1.5' is not a whole number"},
        {"face of two points", head + triangle + "0,1|)); " + kMaterial + "}", "expected ',' after index 1 of face 0"},
        {"no points", head + "polymesh { points=(|); faces=((0,1,2));", "expected '(' after 'points=('"},
        {"nested too deep", head + nested64 + "|scale(1,1,1," + sphere + ")", "more than 64 transforms round one shape"},
        {"scales multiplying out of range", head + hugeScales + "|" + sphere + std::string(10, ')'),
         "the transforms round this shape multiply out of range"},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.what);
        // Taking the mark out shifts only what follows it, so its offset is also the error's
        // offset in the cleaned text.
        const size_t mark = c.text.find('|');
        ASSERT_NE(mark, std::string::npos);
        const std::string text = c.text.substr(0, mark) + c.text.substr(mark + 1);
        Scene scene;
        SceneError error;
        ASSERT_FALSE(parseScene(text, scene, error));
        EXPECT_EQ(error.message, c.message);
        // Compared as offsets, so that the table needs no line and column numbers; those reported
        // are printed when the check fails.
        EXPECT_EQ(offsetOf(text, error.line, error.column), mark) << "at " << error.line << ":" << error.column;
        EXPECT_TRUE(scene.objects.empty());
        // From a file read three bytes at a time, so that tokens straddle the pieces, and with a
        // mesh's points read in bulk a few at a time: the same.
        for (const SceneReadLimits& limits : {SceneReadLimits{3, 1 << 20, 0, 1}, SceneReadLimits{3, 1 << 20, 24, 3}}) {
            std::string fileError;
            ASSERT_FALSE(readSceneFile(file(text), scene, fileError, limits));
            EXPECT_EQ(fileError, folder.path("scene.ray") + ":" + std::to_string(error.line) + ":" +
                                     std::to_string(error.column) + ": " + c.message);
        }
    }
}

TEST(SceneReader, SixtyFourTransformsRoundAShapeAreRead) {
    // The deepest nesting allowed, the counterpart of the case one level deeper that fails. Each
    // translate adds 1 to x, so a dropped or repeated level shows in the origin's final place.
    std::string text = kHeader + kCamera;
    for (int i = 0; i < kMaxNesting; ++i) text += "translate(1,0,0,";
    text += "sphere { " + kMaterial + " }" + std::string(kMaxNesting, ')');
    const Scene scene = sceneOf(text);
    ASSERT_EQ(scene.objects.size(), 1u);
    EXPECT_EQ(scene.objects[0].toWorld.point({}), (Vec3{kMaxNesting, 0, 0}));
}

// Cut anywhere, the text either ends after a whole item or fails at its last token or end,
// never earlier in the part that was whole.
TEST(SceneReader, CutAnywhereFailsAtTheCut) {
    const FullScene full = fullScene();
    for (size_t length = 0; length < full.text.size(); ++length) {
        const std::string text = full.text.substr(0, length);
        SCOPED_TRACE("cut after " + std::to_string(length) + " bytes: ..." + text.substr(text.size() > 30 ? text.size() - 30 : 0));
        Scene scene;
        SceneError error;
        if (parseScene(text, scene, error)) {
            // Blanks after an item do not matter: a cut right after the camera's '}' and one after
            // the line break behind it are the same whole scene.
            size_t end = length;
            while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\n')) --end;
            bool whole = false;
            for (size_t itemEnd : full.itemEnds) {
                size_t trimmed = itemEnd;
                while (trimmed > 0 && full.text[trimmed - 1] == '\n') --trimmed;
                whole = whole || trimmed == end;
            }
            EXPECT_TRUE(whole) << "a cut scene was read whole";
            continue;
        }
        // The last token starts after the last blank or punctuation mark. Cut at "fov=3" the
        // number is whole and the error comes at the end; cut at "fo" the word is wrong and the
        // error comes at its start. Both places lie in the range checked below.
        const size_t lastBreak = text.find_last_of(" \n(){},;=");
        const size_t tokenStart = lastBreak == std::string::npos ? 0 : lastBreak + 1;
        const size_t at = offsetOf(text, error.line, error.column);
        EXPECT_GE(at, std::min(tokenStart, length)) << error.message;
        EXPECT_LE(at, length) << error.message;
    }
}

}  // namespace
