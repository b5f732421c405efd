// Recursive-descent reader of ray files. Every rule either consumes what it expects or stops
// with a message saying what was expected after what, placed at the token that was found.
#include "trace/scene_reader.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <vector>

namespace {

enum class Token { End, Word, Number, Punct, Bad };

const char* const kOrdinals[] = {"first", "second", "third", "fourth"};

bool isWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isWordChar(char c) { return isWordStart(c) || (c >= '0' && c <= '9') || c == '-'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Reader {
public:
    Reader(const std::string& text, SceneError& error) : text(text), error(error) { next(); }

    bool scene(Scene& scene) {
        if (!word("KLV-raytracer", "at the start of the file")) return false;
        if (kind != Token::Number || !numberProblem.empty() || value != 1.0)
            return fail("expected version 1.0 after 'KLV-raytracer'");
        next();
        bool haveCamera = false;
        const char* after = "the header";
        while (kind != Token::End) {
            if (isWord("camera")) {
                if (haveCamera) return fail("a second camera: the scene has one already");
                if (!camera(scene.camera)) return false;
                haveCamera = true;
                after = "the camera";
            } else if (isWord("directional_light")) {
                DirectionalLight light;
                if (!directionalLight(light)) return false;
                scene.lights.push_back(light);
                after = "the light";
            } else if (startsShape()) {
                SceneObject object;
                if (!shape(object, Affine(), 0)) return false;
                scene.objects.push_back(std::move(object));
                after = "the object";
            } else {
                return fail("expected 'camera', 'directional_light' or a shape after " + std::string(after));
            }
        }
        if (!haveCamera) return fail("expected 'camera' before the end of the file");
        return true;
    }

private:
    const std::string& text;
    SceneError& error;
    size_t at = 0;           // where the lexer goes on
    size_t tokenStart = 0;   // the current token
    size_t tokenEnd = 0;
    Token kind = Token::End;
    char punct = 0;
    double value = 0;
    std::string numberProblem;  // set for a number token that is not a usable float
    std::string lastThing;      // what a wrapper read just before its shape

    // Lexer.
    void next() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r' ||
                                    text[at] == '\v' || text[at] == '\f'))
            ++at;
        tokenStart = at;
        numberProblem.clear();
        if (at >= text.size()) {
            kind = Token::End;
            tokenEnd = at;
            return;
        }
        const char c = text[at];
        if (isWordStart(c)) {
            while (at < text.size() && isWordChar(text[at])) ++at;
            kind = Token::Word;
        } else if (isDigit(c) || c == '.' ||
                   ((c == '-' || c == '+') && at + 1 < text.size() && (isDigit(text[at + 1]) || text[at + 1] == '.' ||
                                                                       isWordStart(text[at + 1])))) {
            lexNumber();
        } else if (c != '\0' && std::strchr("(){},;=", c) != nullptr) {
            kind = Token::Punct;
            punct = c;
            ++at;
        } else {
            kind = Token::Bad;
            ++at;
        }
        tokenEnd = at;
    }

    // Whatever strtod takes (decimal or hexadecimal, with exponent), then a C suffix f or l.
    void lexNumber() {
        kind = Token::Number;
        // strtod needs a terminated string; the text's own terminator ends it at the latest.
        const char* begin = text.c_str() + at;
        char* end = nullptr;
        errno = 0;
        value = std::strtod(begin, &end);
        size_t length = static_cast<size_t>(end - begin);
        if (length == 0) {
            // A lone sign or dot: take the run of characters as one bad number.
            length = 1;
            while (at + length < text.size() && isWordChar(text[at + length])) ++length;
            at += length;
            numberProblem = "a malformed number";
            return;
        }
        at += length;
        if (at < text.size() && text[at] != '\0' && std::strchr("fFlL", text[at]) != nullptr) ++at;
        if (at < text.size() && (isWordChar(text[at]) || text[at] == '.')) {
            while (at < text.size() && (isWordChar(text[at]) || text[at] == '.')) ++at;
            numberProblem = "a malformed number";
        } else if (std::isnan(value) || (std::isinf(value) && errno != ERANGE)) {
            numberProblem = "not a finite number";
        } else if (!(std::fabs(value) <= FLT_MAX)) {
            numberProblem = "out of float range";
        }
    }

    std::string tokenText() const {
        std::string t = text.substr(tokenStart, std::min<size_t>(tokenEnd - tokenStart, 24));
        for (char& c : t)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
        return t;
    }

    bool fail(const std::string& message) {
        error.line = 1;
        error.column = 1;
        for (size_t i = 0; i < tokenStart && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++error.line;
                error.column = 1;
            } else {
                ++error.column;
            }
        }
        error.message = message;
        return false;
    }

    bool isWord(const char* w) const {
        return kind == Token::Word && text.compare(tokenStart, tokenEnd - tokenStart, w) == 0;
    }
    bool isPunct(char c) const { return kind == Token::Punct && punct == c; }
    bool startsShape() const {
        return isWord("transform") || isWord("scale") || isWord("translate") || isWord("sphere") || isWord("box") ||
               isWord("cone") || isWord("polymesh");
    }

    bool word(const char* w, const std::string& after) {
        if (!isWord(w)) {
            const std::string where = after.compare(0, 3, "at ") == 0 ? after : "after " + after;
            return fail("expected '" + std::string(w) + "' " + where);
        }
        next();
        return true;
    }

    bool expect(char c, const std::string& after) {
        if (!isPunct(c)) return fail(std::string("expected '") + c + "' after " + after);
        next();
        return true;
    }

    bool number(double& out, const std::string& after) {
        if (kind == Token::Number) {
            if (!numberProblem.empty()) return fail("'" + tokenText() + "' is " + numberProblem);
            out = value;
            next();
            return true;
        }
        if (kind == Token::Word) {
            // What strtod would take for a number: say why it is not one.
            std::string w = text.substr(tokenStart, tokenEnd - tokenStart);
            for (char& c : w) c = static_cast<char>(c | 0x20);
            if (w == "nan" || w == "inf" || w == "infinity") return fail("'" + tokenText() + "' is not a finite number");
        }
        return fail("expected a number after " + after);
    }

    // "(" n "," n "," n ")" for a thing named what ("the position", "the second row").
    bool numbers(double* out, int count, const std::string& opener, const std::string& what) {
        if (!expect('(', opener)) return false;
        for (int i = 0; i < count; ++i) {
            if (i > 0 && !expect(',', "the " + std::string(kOrdinals[i - 1]) + " number of " + what)) return false;
            if (!number(out[i], i == 0 ? "'(' of " + what : "',' in " + what)) return false;
        }
        return expect(')', what);
    }

    bool vec3(Vec3& v, const std::string& opener, const std::string& what) {
        double n[3];
        if (!numbers(n, 3, opener, what)) return false;
        v = {n[0], n[1], n[2]};
        return true;
    }

    // name "=" then the value, then ";".
    bool field(const char* name, const std::string& after) {
        if (!word(name, after)) return false;
        return expect('=', "'" + std::string(name) + "'");
    }

    bool numberField(const char* name, double& out, const std::string& after) {
        if (!field(name, after)) return false;
        if (!number(out, "'" + std::string(name) + "='")) return false;
        return expect(';', "the value of '" + std::string(name) + "'");
    }

    bool vec3Field(const char* name, Vec3& v, const std::string& after, const std::string& what) {
        if (!field(name, after)) return false;
        if (!vec3(v, "'" + std::string(name) + "='", what)) return false;
        return expect(';', what);
    }

    bool camera(SceneCamera& camera) {
        next();
        if (!expect('{', "'camera'")) return false;
        if (!field("fov", "'camera {'")) return false;
        const size_t fovAt = tokenStart;
        if (!number(camera.fov, "'fov='")) return false;
        if (!(camera.fov > 0 && camera.fov < 180)) {
            tokenStart = fovAt;
            return fail("the field of view must lie between 0 and 180 degrees");
        }
        if (!expect(';', "the value of 'fov'")) return false;
        if (!vec3Field("position", camera.position, "the field of view", "the camera's position")) return false;
        const size_t directionAt = tokenStart;
        if (!vec3Field("direction", camera.direction, "the camera's position", "the camera's direction")) return false;
        if (camera.direction == Vec3{}) {
            tokenStart = directionAt;
            return fail("the camera's direction is zero");
        }
        return expect('}', "the camera's direction");
    }

    bool directionalLight(DirectionalLight& light) {
        next();
        if (!expect('{', "'directional_light'")) return false;
        const size_t directionAt = tokenStart;
        if (!vec3Field("direction", light.direction, "'directional_light {'", "the light's direction")) return false;
        if (light.direction == Vec3{}) {
            tokenStart = directionAt;
            return fail("the light's direction is zero");
        }
        if (!vec3Field("color", light.color, "the light's direction", "the light's color")) return false;
        return expect('}', "the light's color");
    }

    bool material(SceneMaterial& material, const std::string& after) {
        if (!word("material", after)) return false;
        if (!expect('=', "'material'")) return false;
        if (!expect('{', "'material='")) return false;
        if (!vec3Field("diffuse", material.diffuse, "'material={'", "the diffuse colour")) return false;
        if (!vec3Field("ambient", material.ambient, "the diffuse colour", "the ambient colour")) return false;
        return expect('}', "the ambient colour");
    }

    // One shape, placed by the transforms it sits in (outer first).
    bool shape(SceneObject& object, const Affine& outer, int depth) {
        if ((isWord("transform") || isWord("scale") || isWord("translate")) && depth >= kMaxNesting)
            return fail("more than " + std::to_string(kMaxNesting) + " transforms round one shape");
        if (isWord("transform")) return transform(object, outer, depth);
        if (isWord("scale") || isWord("translate")) return scaleOrTranslate(object, outer, depth);
        for (double m : outer.m)
            if (!std::isfinite(m)) return fail("the transforms round this shape multiply out of range");
        object.toWorld = outer;
        if (isWord("sphere") || isWord("box")) {
            const bool sphere = isWord("sphere");
            object.kind = sphere ? ShapeKind::Sphere : ShapeKind::Box;
            const std::string name = sphere ? "'sphere'" : "'box'";
            next();
            if (!expect('{', name)) return false;
            if (!material(object.material, sphere ? "'sphere {'" : "'box {'")) return false;
            return expect('}', "the material of " + name);
        }
        if (isWord("cone")) {
            object.kind = ShapeKind::Cone;
            next();
            if (!expect('{', "'cone'")) return false;
            if (!numberField("height", object.height, "'cone {'")) return false;
            if (!numberField("bottom_radius", object.bottomRadius, "the cone's height")) return false;
            if (!numberField("top_radius", object.topRadius, "the cone's bottom radius")) return false;
            if (!material(object.material, "the cone's top radius")) return false;
            return expect('}', "the material of 'cone'");
        }
        if (isWord("polymesh")) return polymesh(object);
        return fail("expected a shape ('sphere', 'box', 'cone', 'polymesh', 'transform', 'scale' or 'translate') "
                    "after " + lastThing);
    }

    bool transform(SceneObject& object, const Affine& outer, int depth) {
        next();
        if (!expect('(', "'transform'")) return false;
        double rows[4][4];
        for (int r = 0; r < 4; ++r) {
            const std::string row = "the " + std::string(kOrdinals[r]) + " row";
            const size_t rowAt = tokenStart;
            if (!numbers(rows[r], 4, r == 0 ? std::string("'transform('") : "the " + std::string(kOrdinals[r - 1]) + " row",
                         row))
                return false;
            if (r == 3 && (rows[3][0] != 0 || rows[3][1] != 0 || rows[3][2] != 0 || rows[3][3] != 1)) {
                tokenStart = rowAt;
                return fail("the fourth row must be (0,0,0,1): only affine transforms are taken");
            }
            if (!expect(',', row)) return false;
        }
        Affine local;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) local.m[r * 4 + c] = rows[r][c];
        lastThing = "the fourth row";
        if (!shape(object, outer * local, depth + 1)) return false;
        return expect(')', "the shape in 'transform('");
    }

    bool scaleOrTranslate(SceneObject& object, const Affine& outer, int depth) {
        const bool isScale = isWord("scale");
        const std::string name = isScale ? "'scale('" : "'translate('";
        next();
        if (!expect('(', isScale ? "'scale'" : "'translate'")) return false;
        double n[3];
        for (int i = 0; i < 3; ++i) {
            if (!number(n[i], i == 0 ? name : "the " + std::string(kOrdinals[i - 1]) + " ',' of " + name)) return false;
            if (!expect(',', "the " + std::string(kOrdinals[i]) + " number of " + name)) return false;
        }
        lastThing = "the numbers of " + name;
        const Affine local = isScale ? scaling(n[0], n[1], n[2]) : translation(n[0], n[1], n[2]);
        if (!shape(object, outer * local, depth + 1)) return false;
        return expect(')', "the shape in " + name);
    }

    bool polymesh(SceneObject& object) {
        object.kind = ShapeKind::Mesh;
        next();
        if (!expect('{', "'polymesh'")) return false;
        if (!field("points", "'polymesh {'")) return false;
        if (!expect('(', "'points='")) return false;
        // Each point and face is pushed as it is read, so what is kept never outgrows the text.
        // A mesh is most of a big scene: its plain points and indices are read without building
        // the messages a mistake would need, and anything else by the rules that say what is wrong.
        for (;;) {
            Vec3 p;
            if (!plainPoint(p)) {
                const std::string what = "point " + std::to_string(object.points.size());
                if (!vec3(p, object.points.empty() ? std::string("'points=('") : "',' in the points", what)) return false;
            }
            object.points.push_back(p);
            if (isPunct(',')) {
                next();
                continue;
            }
            if (!expect(')', "point " + std::to_string(object.points.size() - 1))) return false;
            break;
        }
        if (!expect(';', "the points")) return false;
        if (!field("faces", "the points")) return false;
        if (!expect('(', "'faces='")) return false;
        for (;;) {
            const size_t faceNumber = object.faces.size();
            auto what = [faceNumber] { return "face " + std::to_string(faceNumber); };
            if (!isPunct('(')) return expect('(', object.faces.empty() ? std::string("'faces=('") : "',' in the faces");
            next();
            std::vector<int> face;
            face.reserve(4);
            for (;;) {
                if (kind == Token::Number && numberProblem.empty() && value == std::floor(value) && value >= 0 &&
                    value < static_cast<double>(object.points.size())) {
                    face.push_back(static_cast<int>(value));
                    next();
                } else if (!faceIndex(object, face, what())) {
                    return false;
                }
                if (face.size() < 3) {
                    if (isPunct(',')) {
                        next();
                        continue;
                    }
                    return expect(',', "index " + std::to_string(face.size() - 1) + " of " + what());
                }
                if (isPunct(',')) {
                    next();
                    continue;
                }
                if (isPunct(')')) {
                    next();
                    break;
                }
                return expect(')', "index " + std::to_string(face.size() - 1) + " of " + what());
            }
            object.faces.push_back(std::move(face));
            if (isPunct(',')) {
                next();
                continue;
            }
            if (!expect(')', what())) return false;
            break;
        }
        if (!expect(';', "the faces")) return false;
        if (!material(object.material, "the faces")) return false;
        return expect('}', "the material of 'polymesh'");
    }

    // "(x,y,z)" of three usable numbers, read; anything else leaves the reader where it was.
    bool plainPoint(Vec3& p) {
        if (!isPunct('(')) return false;
        const size_t start = tokenStart;
        double n[3];
        next();
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                if (!isPunct(',')) return backTo(start);
                next();
            }
            if (kind != Token::Number || !numberProblem.empty()) return backTo(start);
            n[i] = value;
            next();
        }
        if (!isPunct(')')) return backTo(start);
        next();
        p = {n[0], n[1], n[2]};
        return true;
    }

    // The reader as it was with the token at start current (lexed again), and false.
    bool backTo(size_t start) {
        at = start;
        next();
        return false;
    }

    // One index of a face that is not plainly a point's, with what is wrong with it.
    bool faceIndex(const SceneObject& object, std::vector<int>& face, const std::string& what) {
        const size_t indexAt = tokenStart;
        const std::string indexText = tokenText();
        double index = 0;
        if (!number(index, face.empty() ? "'(' of " + what : "',' in " + what)) return false;
        if (index != std::floor(index)) {
            tokenStart = indexAt;
            return fail("point index '" + indexText + "' is not a whole number");
        }
        if (index < 0 || index >= static_cast<double>(object.points.size())) {
            tokenStart = indexAt;
            std::ostringstream message;
            message << "point index " << index << " is out of range: the mesh has " << object.points.size()
                    << " point" << (object.points.size() == 1 ? "" : "s");
            return fail(message.str());
        }
        face.push_back(static_cast<int>(index));
        return true;
    }
};

}  // namespace

bool parseScene(const std::string& text, Scene& scene, SceneError& error) {
    scene = Scene();
    error = SceneError();
    Reader reader(text, error);
    if (reader.scene(scene)) return true;
    scene = Scene();
    return false;
}

bool readSceneFile(const std::string& path, Scene& scene, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    // A folder opens like a file and then reads as nothing: say so rather than call it empty.
    // Read in blocks, so a scene too large for memory is reported, never cut short.
    std::string text;
    errno = 0;
    try {
        std::vector<char> block(1 << 20);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
            text.append(block.data(), static_cast<size_t>(in.gcount()));
    } catch (const std::bad_alloc&) {
        error = path + ": out of memory reading the scene";
        return false;
    }
    if (in.bad() || errno == EISDIR) {
        error = path + ": cannot read: " + std::strerror(errno == 0 ? EIO : errno);
        return false;
    }
    SceneError where;
    if (parseScene(text, scene, where)) return true;
    error = path + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " + where.message;
    return false;
}
