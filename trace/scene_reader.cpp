// Recursive-descent reader of ray files. Every rule either consumes what it expects or stops
// with a message saying what was expected after what, placed at the token that was found.
#include "trace/scene_reader.h"

#include "cli/cores.h"
#include "files/regular_file.h"
#include "trace/parallel.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <vector>

namespace {

enum class Token { End, Word, Number, Punct, Bad };

const char* const kOrdinals[] = {"first", "second", "third", "fourth"};

bool isWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isWordChar(char c) { return isWordStart(c) || (c >= '0' && c <= '9') || c == '-'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isPunctChar(int c) {
    switch (c) {
        case '(': case ')': case '{': case '}': case ',': case ';': case '=': return true;
        default: return false;
    }
}


// The scene's bytes as the reader asks for them, by their place in the whole text: a text
// already in memory, or a file read in pieces of which only what the reader may still look at
// again is kept. Past the end, or past the stop the reader sets, a byte reads as -1.
class Input {
public:
    explicit Input(const std::string& text)
        : data(text.data()), loadedEnd(text.size()), stop(text.size()), ended(true) {}
    Input(int fd, size_t piece) : fd(fd), piece(std::max<size_t>(piece, 1)) {
        storage.resize(2 * this->piece);
        data = storage.data();
    }

    // Called for every byte: kept inline, with the reading out of the way.
    __attribute__((always_inline)) int at(uint64_t pos) {
        if (__builtin_expect(pos < stop, 1)) return static_cast<unsigned char>(data[pos - base]);
        return slowAt(pos);
    }
    // The loaded bytes from pos on; valid until the next byte read past them.
    const char* from(uint64_t pos) const { return data + (pos - base); }
    // Nothing before pos is looked at again.
    void keepFrom(uint64_t pos) { keep = pos; }
    // Bytes from pos on read as the end: the reader's line cap.
    void stopAt(uint64_t pos) {
        limit = pos;
        stop = std::min(loadedEnd, limit);
    }
    // Reads on until the n bytes from pos are at hand, or the end or the stop comes first;
    // the bytes at hand from pos. The bytes from keepFrom on stay, so this may take n more.
    uint64_t ensure(uint64_t pos, uint64_t n) {
        while (loadedEnd < pos + n && !ended && loadedEnd < limit) readPiece(static_cast<size_t>(n));
        stop = std::min(loadedEnd, limit);
        return stop > pos ? stop - pos : 0;
    }
    bool stoppedShort() const { return hitLimit; }
    int readError() const { return error; }

private:
    __attribute__((noinline)) int slowAt(uint64_t pos) {
        if (pos >= limit) {
            hitLimit = true;
            return -1;
        }
        while (pos >= loadedEnd && !ended) readPiece(piece);
        stop = std::min(loadedEnd, limit);
        return pos < stop ? static_cast<unsigned char>(data[pos - base]) : -1;
    }

    void readPiece(size_t want) {
        if (fd < 0) {
            ended = true;
            return;
        }
        // What is still wanted moves to the front; the storage grows only for a token longer
        // than a piece (tokens end at the line cap) or for a mesh's bulk read.
        const size_t kept = static_cast<size_t>(loadedEnd - keep);
        std::memmove(storage.data(), storage.data() + (keep - base), kept);
        base = keep;
        const size_t room = std::max(want, piece);
        if (storage.size() < kept + room) storage.resize(kept + room);
        data = storage.data();
        ssize_t got;
        do {
            got = ::read(fd, storage.data() + kept, std::min(room, storage.size() - kept));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            ended = true;
            if (got < 0) error = errno;
            return;
        }
        loadedEnd += static_cast<uint64_t>(got);
    }

    const char* data = nullptr;
    std::vector<char> storage;
    uint64_t base = 0;       // the place of data[0]
    uint64_t loadedEnd = 0;  // one past the last byte read
    uint64_t keep = 0;
    uint64_t limit = UINT64_MAX;
    uint64_t stop = 0;       // min(loadedEnd, limit): below it a byte is at hand
    bool ended = false;
    bool hitLimit = false;
    int fd = -1;
    size_t piece = 0;
    int error = 0;
};

// A plain number of a bulk read, as the lexer would take it with nothing after it but ',' or
// ')': from_chars alone, anything strtod would be asked about refused.
bool plainNumber(const char*& p, const char* end, double& value) {
    if (p == end) return false;
    // Up to 15 digits with a point among them, as writers print: the digits as a whole number
    // and a power of ten are both exact doubles, so their quotient is the correctly rounded
    // value from_chars would give, for a fraction of its time.
    {
        static const double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const char* q = p + (*p == '-');
        uint64_t digits = 0;
        int count = 0, fraction = -1;
        for (; q < end && count <= 15; ++q) {
            if (isDigit(*q)) {
                digits = digits * 10 + static_cast<unsigned>(*q - '0');
                ++count;
                if (fraction >= 0) ++fraction;
            } else if (*q == '.' && fraction < 0) {
                fraction = 0;
            } else {
                break;
            }
        }
        if (count > 0 && count <= 15 && q < end && (*q == ',' || *q == ')')) {
            const double magnitude = static_cast<double>(digits) / kTens[fraction < 0 ? 0 : fraction];
            value = *p == '-' ? -magnitude : magnitude;
            p = q;
            return true;
        }
    }
    // A '+' or hexadecimal never passes: from_chars stops at it, short of the ',' or ')'.
    if (!(isDigit(*p) || *p == '.' || *p == '-')) return false;
    const std::from_chars_result parsed = std::from_chars(p, end, value);
    if (parsed.ec != std::errc() || parsed.ptr == end || (*parsed.ptr != ',' && *parsed.ptr != ')')) return false;
    if (value != 0 && std::fabs(value) < DBL_MIN) return false;
    if (!(std::fabs(value) <= FLT_MAX)) return false;  // also NaN
    p = parsed.ptr;
    return true;
}

// The points of text [begin, end), "(x,y,z)" joined by ',' with nothing else: how many were
// plain from the start, each put in points, and where the last of them ends.
const char* plainPoints(const char* begin, const char* end, std::vector<Vec3>& points) {
    const char* p = begin;
    const char* done = begin;
    while (p < end && *p == '(') {
        const char* q = p + 1;
        double n[3];
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            ok = plainNumber(q, end, n[i]) && *q == (i < 2 ? ',' : ')');
            ++q;
        }
        if (!ok) break;
        points.push_back({n[0], n[1], n[2]});
        done = q;
        if (q == end || *q != ',') break;
        p = q + 1;
    }
    return done;
}

// The faces of text [begin, end), "(i,j,k...)" of three or more plain whole indices below
// pointCount joined by ',' with nothing else: as plainPoints does for points.
const char* plainFaces(const char* begin, const char* end, size_t pointCount, MeshFaces& faces) {
    const char* p = begin;
    const char* done = begin;
    std::vector<int> face;
    while (p < end && *p == '(') {
        const char* q = p + 1;
        face.clear();
        bool ok = true;
        for (;;) {
            // Most indices are a few digits: read as such, the same whole number the rest
            // of the way would give.
            const char* digits = q;
            uint64_t whole = 0;
            while (q < end && isDigit(*q) && q - digits < 12) whole = whole * 10 + static_cast<unsigned>(*q++ - '0');
            if (q > digits && q < end && (*q == ',' || *q == ')')) {
                ok = whole < pointCount;
                if (!ok) break;
                face.push_back(static_cast<int>(whole));
            } else {
                q = digits;
                double index = 0;
                ok = plainNumber(q, end, index) && index == std::floor(index) && index >= 0 &&
                     index < static_cast<double>(pointCount);
                if (!ok) break;
                face.push_back(static_cast<int>(index));
            }
            if (*q == ')') break;
            ++q;  // the ','
        }
        if (!ok || face.size() < 3) break;
        ++q;  // the ')'
        faces.add(face.data(), face.size());
        done = q;
        if (q == end || *q != ',') break;
        p = q + 1;
    }
    return done;
}

// A bulk read's piece put after what is read already: the first piece taken whole.
void appendItems(std::vector<Vec3>& points, std::vector<Vec3>&& more) {
    if (points.empty())
        points = std::move(more);
    else
        points.insert(points.end(), more.begin(), more.end());
}
void appendItems(MeshFaces& faces, MeshFaces&& more) {
    if (faces.empty())
        faces = std::move(more);
    else
        faces.append(more);
}

struct BulkSettings {
    size_t bytes = 0;  // 0: off
    int threads = 1;
};

class Reader {
public:
    Reader(Input& input, uint64_t maxLine, SceneError& error, BulkSettings bulk = {})
        : input(input), maxLine(maxLine), error(error), bulk(bulk) {
        input.stopAt(maxLine + 1);
        next();
    }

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
        // The end the lexer saw may be the line cap's or a failed read's.
        if (input.stoppedShort() || input.readError() != 0) return fail("");
        if (!haveCamera) return fail("expected 'camera' before the end of the file");
        return true;
    }

private:
    // Where a token starts, for the messages.
    struct Place {
        long long line = 1;
        long long column = 1;
    };

    Input& input;
    const uint64_t maxLine;
    SceneError& error;
    const BulkSettings bulk;
    uint64_t at = 0;          // where the lexer goes on
    uint64_t tokenStart = 0;  // the current token
    uint64_t tokenEnd = 0;
    long long line = 1;       // the line the lexer is on, and where it starts
    uint64_t lineStart = 0;
    Place place;              // the current token's, or an earlier one a message is about
    Token kind = Token::End;
    char punct = 0;
    double value = 0;
    std::string numberProblem;  // set for a number token that is not a usable float
    std::string lastThing;      // what a wrapper read just before its shape
    // The token a point's quick read may go back to: the input keeps it while set.
    static constexpr uint64_t kNoMark = UINT64_MAX;
    uint64_t markAt = kNoMark;
    long long markLine = 1;
    uint64_t markLineStart = 0;

    // Lexer.
    void next() {
        for (;;) {
            // Blank runs of any length are read through and not kept.
            input.keepFrom(std::min(at, markAt));
            const int c = input.at(at);
            if (c == '\n') {
                ++at;
                ++line;
                lineStart = at;
                input.stopAt(lineStart + maxLine + 1);
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
                ++at;
            } else {
                break;
            }
        }
        tokenStart = at;
        input.keepFrom(std::min(tokenStart, markAt));
        place = {line, static_cast<long long>(tokenStart - lineStart) + 1};
        numberProblem.clear();
        const int c = input.at(at);
        if (c < 0) {
            kind = Token::End;
            tokenEnd = at;
            return;
        }
        if (isWordStart(static_cast<char>(c))) {
            while (wordCharAt(at)) ++at;
            kind = Token::Word;
        } else if (isDigit(static_cast<char>(c)) || c == '.' || ((c == '-' || c == '+') && startsNumberAfterSign())) {
            lexNumber();
        } else if (isPunctChar(c)) {
            kind = Token::Punct;
            punct = static_cast<char>(c);
            ++at;
        } else {
            kind = Token::Bad;
            ++at;
        }
        tokenEnd = at;
    }

    bool wordCharAt(uint64_t pos) {
        const int c = input.at(pos);
        return c >= 0 && isWordChar(static_cast<char>(c));
    }
    bool startsNumberAfterSign() {
        const int c = input.at(at + 1);
        return c >= 0 && (isDigit(static_cast<char>(c)) || c == '.' || isWordStart(static_cast<char>(c)));
    }

    // Whatever strtod takes (decimal or hexadecimal, with exponent), then a C suffix f or l.
    // Plain decimals go through from_chars, which rounds as strtod does; strtod takes the rest
    // (a '+', hexadecimal, and the edges of the range, where it says ERANGE).
    void lexNumber() {
        kind = Token::Number;
        // The run strtod could take: it ends at the first byte no number holds.
        uint64_t runEnd = at;
        for (int c = input.at(runEnd); c >= 0 && (isWordChar(static_cast<char>(c)) || c == '.' || c == '+');
             c = input.at(runEnd))
            ++runEnd;
        if (runEnd - at >= 3 && input.at(runEnd) == '(') {
            const char* tail = input.from(runEnd - 3);
            if ((tail[0] | 0x20) == 'n' && (tail[1] | 0x20) == 'a' && (tail[2] | 0x20) == 'n') {
                uint64_t close = runEnd + 1;
                while (wordCharAt(close) && input.at(close) != '-') ++close;
                if (input.at(close) == ')') runEnd = close + 1;
            }
        }
        const char* begin = input.from(at);
        const size_t run = static_cast<size_t>(runEnd - at);
        size_t length = 0;
        bool rangeError = false;
        const bool plain = begin[0] != '+' && !(run >= 2 && begin[0] == '0' && (begin[1] | 0x20) == 'x') &&
                           !(run >= 3 && begin[0] == '-' && begin[1] == '0' && (begin[2] | 0x20) == 'x');
        const std::from_chars_result parsed =
            plain ? std::from_chars(begin, begin + run, value) : std::from_chars_result{begin, std::errc::invalid_argument};
        if (parsed.ec == std::errc() && !(value != 0 && std::fabs(value) < DBL_MIN)) {
            length = static_cast<size_t>(parsed.ptr - begin);
        } else {
            const std::string copy(begin, run);
            char* end = nullptr;
            errno = 0;
            value = std::strtod(copy.c_str(), &end);
            rangeError = errno == ERANGE;
            length = static_cast<size_t>(end - copy.c_str());
        }
        if (length == 0) {
            // A lone sign or dot: take the run of characters as one bad number.
            length = 1;
            while (wordCharAt(at + length)) ++length;
            at += length;
            numberProblem = "a malformed number";
            return;
        }
        at += length;
        const int suffix = input.at(at);
        if (suffix == 'f' || suffix == 'F' || suffix == 'l' || suffix == 'L') ++at;
        if (wordCharAt(at) || input.at(at) == '.') {
            while (wordCharAt(at) || input.at(at) == '.') ++at;
            numberProblem = "a malformed number";
        } else if (std::isnan(value) || (std::isinf(value) && !rangeError)) {
            numberProblem = "not a finite number";
        } else if (!(std::fabs(value) <= FLT_MAX)) {
            numberProblem = "out of float range";
        }
    }

    std::string tokenText() const {
        std::string t(input.from(tokenStart), std::min<uint64_t>(tokenEnd - tokenStart, 24));
        for (char& c : t)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
        return t;
    }

    bool fail(const std::string& message) {
        if (input.readError() != 0) {
            error.message = std::string("cannot read: ") + std::strerror(input.readError());
            error.line = error.column = 0;
            return false;
        }
        if (input.stoppedShort()) {
            // Whatever was expected, the line got too long first.
            error.line = line;
            error.column = static_cast<long long>(maxLine) + 1;
            error.message = "a line longer than " + std::to_string(maxLine) + " bytes, the longest this reader takes";
            return false;
        }
        error.line = place.line;
        error.column = place.column;
        error.message = message;
        return false;
    }

    bool isWord(const char* w) const {
        const size_t length = static_cast<size_t>(tokenEnd - tokenStart);
        return kind == Token::Word && std::strlen(w) == length && std::memcmp(input.from(tokenStart), w, length) == 0;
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
            std::string w(input.from(tokenStart), static_cast<size_t>(tokenEnd - tokenStart));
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
        const Place fovAt = place;
        if (!number(camera.fov, "'fov='")) return false;
        if (!(camera.fov > 0 && camera.fov < 180)) {
            place = fovAt;
            return fail("the field of view must lie between 0 and 180 degrees");
        }
        if (!expect(';', "the value of 'fov'")) return false;
        if (!vec3Field("position", camera.position, "the field of view", "the camera's position")) return false;
        const Place directionAt = place;
        if (!vec3Field("direction", camera.direction, "the camera's position", "the camera's direction")) return false;
        if (camera.direction == Vec3{}) {
            place = directionAt;
            return fail("the camera's direction is zero");
        }
        return expect('}', "the camera's direction");
    }

    bool directionalLight(DirectionalLight& light) {
        next();
        if (!expect('{', "'directional_light'")) return false;
        const Place directionAt = place;
        if (!vec3Field("direction", light.direction, "'directional_light {'", "the light's direction")) return false;
        if (light.direction == Vec3{}) {
            place = directionAt;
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
            const Place rowAt = place;
            if (!numbers(rows[r], 4, r == 0 ? std::string("'transform('") : "the " + std::string(kOrdinals[r - 1]) + " row",
                         row))
                return false;
            if (r == 3 && (rows[3][0] != 0 || rows[3][1] != 0 || rows[3][2] != 0 || rows[3][3] != 1)) {
                place = rowAt;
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
        uint64_t nextTry = bulk.bytes > 0 ? 0 : UINT64_MAX;
        for (;;) {
            const size_t taken =
                bulkItems(object.points, nextTry, [](const char* b, const char* e, std::vector<Vec3>& out) {
                    out.reserve(static_cast<size_t>(e - b) / 8);
                    return plainPoints(b, e, out);
                });
            if (taken == 0) {
                Vec3 p;
                if (!plainPoint(p)) {
                    const std::string what = "point " + std::to_string(object.points.size());
                    if (!vec3(p, object.points.empty() ? std::string("'points=('") : "',' in the points", what))
                        return false;
                }
                object.points.push_back(p);
            }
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
        nextTry = bulk.bytes > 0 ? 0 : UINT64_MAX;
        const size_t pointCount = object.points.size();
        std::vector<int> face;  // the one being read, one index at a time
        for (;;) {
            const size_t taken = bulkItems(object.faces, nextTry, [pointCount](const char* b, const char* e, MeshFaces& out) {
                out.reserveIndices(static_cast<size_t>(e - b) / 4);
                return plainFaces(b, e, pointCount, out);
            });
            if (taken > 0) {
                if (isPunct(',')) {
                    next();
                    continue;
                }
                if (!expect(')', "face " + std::to_string(object.faces.size() - 1))) return false;
                break;
            }
            const size_t faceNumber = object.faces.size();
            auto what = [faceNumber] { return "face " + std::to_string(faceNumber); };
            if (!isPunct('(')) return expect('(', object.faces.empty() ? std::string("'faces=('") : "',' in the faces");
            next();
            face.clear();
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
            object.faces.add(face.data(), face.size());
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

    // The plain items (points or faces) of the next bulk.bytes of the file, read in pieces on
    // bulk.threads threads by readPlain(begin, end, items): what the rules would read one at a
    // time, up to the first that is not plain. The window is shorter where the file or the
    // line cap ends first (a big list's tail is most of a scene's last megabytes), and is read
    // on fewer threads then. None when the first item is not plain (it is then read alone).
    // nextTry: where to try again; after a window that was less than half plain, its end, so
    // no list is read twice over.
    template <typename Items, typename ReadPlain>
    size_t bulkItems(Items& items, uint64_t& nextTry, ReadPlain readPlain) {
        if (!isPunct('(') || markAt != kNoMark || tokenStart < nextTry) return 0;
        const uint64_t start = tokenStart;
        size_t window = static_cast<size_t>(std::min<uint64_t>(input.ensure(start, bulk.bytes), bulk.bytes));
        const char* text = input.from(start);
        // A list ends at the ';' after it: a small mesh's window is its list, not the scene's rest.
        if (const void* semicolon = std::memchr(text, ';', window))
            window = static_cast<size_t>(static_cast<const char*>(semicolon) - text);
        // Up to the last "),(" of the window: the items after it are the next window's.
        size_t end = window;
        while (end >= 3 && !(text[end - 3] == ')' && text[end - 2] == ',' && text[end - 1] == '(')) --end;
        if (end < 3) return 0;
        end -= 2;  // just after that ')'
        size_t firstEnd = 0;
        while (!(text[firstEnd] == ')' && text[firstEnd + 1] == ',' && text[firstEnd + 2] == '(')) ++firstEnd;
        ++firstEnd;
        Items probe;
        if (readPlain(text, text + firstEnd, probe) != text + firstEnd) return 0;
        const size_t threads = static_cast<size_t>(std::max(1, bulk.threads));
        const int pieces = static_cast<int>(std::max<size_t>(1, (threads * window + bulk.bytes - 1) / bulk.bytes));
        std::vector<size_t> cuts{0};
        for (int k = 1; k < pieces; ++k) {
            size_t at = std::max(cuts.back() + 1, end * static_cast<size_t>(k) / static_cast<size_t>(pieces));
            while (at + 2 < end && !(text[at] == ')' && text[at + 1] == ',' && text[at + 2] == '(')) ++at;
            if (at + 2 >= end) break;
            cuts.push_back(at + 2);  // the next piece's '('
        }
        cuts.push_back(end + 1);
        const int used = static_cast<int>(cuts.size()) - 1;
        std::vector<Items> read(used);
        std::vector<const char*> ends(used);
        std::atomic<bool> outOfMemory{false};
        const auto readPiece = [&](int k) {
            // Out of memory on a worker is the reader's failure, reported on its own thread.
            try {
                ends[k] = readPlain(text + cuts[k], text + cuts[k + 1] - 1, read[k]);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        };
        // One piece (a small list) is read here rather than on a thread started for it.
        if (used == 1)
            readPiece(0);
        else
            parallelForTiles(used, 1, 1, used, [&](int, const TileRange& tile) { readPiece(tile.x0); }, [](double) {});
        if (outOfMemory) throw std::bad_alloc();
        size_t count = 0;
        const char* last = text;
        for (int k = 0; k < used && !read[k].empty(); ++k) {
            count += read[k].size();
            appendItems(items, std::move(read[k]));
            last = ends[k];
            if (ends[k] != text + cuts[k + 1] - 1) break;  // the rest follows an item that is not plain
        }
        if (count == 0) return 0;
        if (static_cast<size_t>(last - text) * 2 < end) nextTry = start + window;
        // The items lie on one line: the place goes on along it.
        at = start + static_cast<uint64_t>(last - text);
        next();
        return count;
    }

    // "(x,y,z)" of three usable numbers, read; anything else leaves the reader where it was.
    bool plainPoint(Vec3& p) {
        if (!isPunct('(')) return false;
        markAt = tokenStart;
        markLine = line;
        markLineStart = lineStart;
        double n[3];
        next();
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                if (!isPunct(',')) return backToMark();
                next();
            }
            if (kind != Token::Number || !numberProblem.empty()) return backToMark();
            n[i] = value;
            next();
        }
        if (!isPunct(')')) return backToMark();
        markAt = kNoMark;
        next();
        p = {n[0], n[1], n[2]};
        return true;
    }

    // The reader as it was with the marked token current (lexed again), and false.
    bool backToMark() {
        at = markAt;
        line = markLine;
        lineStart = markLineStart;
        input.stopAt(lineStart + maxLine + 1);
        markAt = kNoMark;
        next();
        return false;
    }

    // One index of a face that is not plainly a point's, with what is wrong with it.
    bool faceIndex(const SceneObject& object, std::vector<int>& face, const std::string& what) {
        const Place indexAt = place;
        const std::string indexText = tokenText();
        double index = 0;
        if (!number(index, face.empty() ? "'(' of " + what : "',' in " + what)) return false;
        if (index != std::floor(index)) {
            place = indexAt;
            return fail("point index '" + indexText + "' is not a whole number");
        }
        if (index < 0 || index >= static_cast<double>(object.points.size())) {
            place = indexAt;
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
    Input input(text);
    // A text already in memory has no line cap: its lines cost nothing more to read.
    Reader reader(input, UINT64_MAX / 2, error);
    if (reader.scene(scene)) return true;
    scene = Scene();
    return false;
}

bool readSceneFile(const std::string& path, Scene& scene, std::string& error, const SceneReadLimits& limits) {
    const RegularFile file(path.c_str());
    if (!file.isOpen()) {
        // A name that opens but is no file to read (a folder, a pipe, a device) cannot be read.
        const bool opened = file.isFolder() || file.reason() == "not a regular file";
        error = path + (opened ? ": cannot read: " : ": cannot open: ") + file.reason();
        return false;
    }
    const int fd = file.descriptor();
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    SceneError where;
    bool read = false;
    try {
        Input input(fd, limits.pieceBytes);
        scene = Scene();
        BulkSettings bulk;
        bulk.bytes = limits.bulkBytes;
        bulk.threads = limits.bulkThreads > 0 ? limits.bulkThreads : coresThisProcessMayUse();
        Reader reader(input, limits.maxLineBytes, where, bulk);
        read = reader.scene(scene);
    } catch (const std::bad_alloc&) {
        scene = Scene();
        error = path + ": out of memory reading the scene";
        return false;
    }
    if (read) return true;
    scene = Scene();
    if (where.line == 0)
        error = path + ": " + where.message;
    else
        error = path + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " + where.message;
    return false;
}
