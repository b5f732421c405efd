// texture_painter OUTPUT_DIR: paints the bee's five textures from code and writes them there.
// Each texel is painted by where it lands on the bee: its texture coordinates are turned
// into the quadric sphere's direction and then through the part's own rotations.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bee/bee_textures.h"
#include "files/bmp.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// One power-of-two size for all five; twice as wide as tall, as s spans a full turn and t half.
constexpr int kWidth = 512;
constexpr int kHeight = 256;

double radians(double degrees) { return degrees * kPi / 180.0; }
double degrees(double radians) { return radians * 180.0 / kPi; }

struct Colour {
    double r, g, b;  // 0..1
};

Colour mix(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Direction {
    double x, y, z;
};

// Where GLU's sphere puts texture coordinate (s, t): t runs from the -z pole (0) to the +z
// pole (1); s runs once around z, 1 at +y, 0.75 at +x, 0.5 at -y, 0.25 at -x.
Direction sphereDirection(double s, double t) {
    const double phi = (1.0 - s) * 2.0 * kPi;
    const double theta = (1.0 - t) * kPi;
    return {std::sin(phi) * std::sin(theta), std::cos(phi) * std::sin(theta), std::cos(theta)};
}

Direction rotateZ(const Direction& d, double angleDegrees) {
    const double c = std::cos(radians(angleDegrees));
    const double s = std::sin(radians(angleDegrees));
    return {c * d.x - s * d.y, s * d.x + c * d.y, d.z};
}

// Angles of a direction in the head's frame (x forward, y up, z to the bee's right):
// azimuth positive toward the right, elevation positive upward, both in degrees.
struct Bearing {
    double azimuth;
    double elevation;
};

Bearing bearingOf(const Direction& d) {
    return {degrees(std::atan2(d.z, d.x)), degrees(std::asin(std::fmax(-1.0, std::fmin(1.0, d.y))))};
}

// A repeatable grain so the flat colours do not look like plastic.
double grain(int i, int j) {
    unsigned h = static_cast<unsigned>(i) * 374761393u + static_cast<unsigned>(j) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xffff) / 65535.0;
}

class Picture {
public:
    Picture() : pixels(static_cast<size_t>(kWidth) * kHeight * 3) {}

    // paint(s, t, i, j) gives the colour of the texel whose centre is at (s, t).
    template <typename Paint>
    void fill(Paint paint) {
        for (int j = 0; j < kHeight; ++j) {
            for (int i = 0; i < kWidth; ++i) {
                const Colour c = paint((i + 0.5) / kWidth, (j + 0.5) / kHeight, i, j);
                // Row 0 is t = 0: packed images start at the bottom row, as glTexImage2D reads.
                unsigned char* p = &pixels[(static_cast<size_t>(j) * kWidth + i) * 3];
                p[0] = toByte(c.r);
                p[1] = toByte(c.g);
                p[2] = toByte(c.b);
            }
        }
    }

    bool save(const std::string& path) const {
        return writeBMP(path.c_str(), kWidth, kHeight, pixels.data()) == SaveResult::Saved;
    }

private:
    static unsigned char toByte(double v) {
        return static_cast<unsigned char>(std::lround(std::fmax(0.0, std::fmin(1.0, v)) * 255.0));
    }
    std::vector<unsigned char> pixels;
};

const Colour kYellow{1.0, 0.86, 0.08};
const Colour kBlack{0.09, 0.07, 0.05};
const Colour kWhite{1.0, 1.0, 1.0};
const Colour kFaceYellow{1.0, 1.0, 1.0};  // the face's yellow material does the colouring
const Colour kMouthRed{0.55, 0.05, 0.05};
const Colour kInk{0.05, 0.04, 0.03};
const Colour kCheek{1.0, 0.45, 0.45};

// Body: under glRotated(90, 0, 1, 0) and a stretch along z, the sphere's z axis becomes the
// body's long axis, so rings of constant t are bands around it. u is the position along the
// body from the tail (-1) to the head (+1).
Colour paintBody(double s, double t, int i, int j) {
    const double u = sphereDirection(s, t).z;
    // Yellow thorax at the head end, then stripes, then a black tail tip.
    const double edges[] = {0.60, 0.34, 0.06, -0.22, -0.47, -0.70, -0.86};
    int band = 0;
    for (double edge : edges) {
        if (u < edge) ++band;
    }
    const Colour base = band % 2 == 0 ? kYellow : kBlack;
    return mix(base, kBlack, 0.18 * grain(i, j));
}

// Eye: the eye sphere is turned by 22.5 + 90 degrees about z (Rz(22.5) outside, Rz(90)
// inside), so the pupil is painted where that rotation takes it to the head's forward axis.
Colour paintEye(double s, double t, int, int) {
    const Direction head = rotateZ(sphereDirection(s, t), 22.5 + 90.0);
    const double fromForward = degrees(std::acos(std::fmax(-1.0, std::fmin(1.0, head.x))));
    const Bearing b = bearingOf(head);
    const double highlight = std::hypot(b.azimuth + 0.0, b.elevation - 16.0);
    if (highlight < 7.0) return kWhite;
    if (fromForward < 26.0) return kInk;
    if (fromForward < 40.0) return Colour{0.30, 0.18, 0.06};
    if (fromForward < 43.0) return kInk;
    return kWhite;
}

enum class Expression { Happy, Sad, Surprise };

// Distance in degrees from a bearing to the curve elevation = centre + bend * azimuth^2,
// measured along the elevation (good enough for the thin lines of a cartoon face).
double fromCurve(const Bearing& b, double centre, double bend) {
    return std::fabs(b.elevation - (centre + bend * b.azimuth * b.azimuth));
}

// Faces: the face sphere is turned by 90 degrees about z (85 when sad, 95 when surprised),
// which takes the sphere's -y to the head's forward axis; each face is painted through its
// own turn so that it looks straight ahead. The black front sphere covers the middle of the
// face, so the mouth sits well below it.
Colour paintFace(Expression expression, double s, double t) {
    const double turn = expression == Expression::Sad ? 85.0 : expression == Expression::Surprise ? 95.0 : 90.0;
    const Direction head = rotateZ(sphereDirection(s, t), turn);
    const Bearing b = bearingOf(head);
    const double side = std::fabs(b.azimuth);
    if (head.x <= 0.0) return kFaceYellow;  // the back of the head

    switch (expression) {
        case Expression::Happy: {
            // An open smile: between an upper and a lower curve that meet at the corners.
            if (side < 34.0) {
                const double upper = -35.0 + 0.006 * b.azimuth * b.azimuth;
                const double lower = -47.0 + 0.0164 * b.azimuth * b.azimuth;
                if (b.elevation < upper + 2.0 && b.elevation > lower - 2.5) {
                    if (b.elevation < upper && b.elevation > lower) return kMouthRed;
                    return kInk;
                }
            }
            if (std::hypot(side - 50.0, b.elevation + 22.0) < 9.0) return kCheek;
            // Gentle arched brows.
            if (std::fabs(side - 30.0) < 14.0 && fromCurve({side - 30.0, b.elevation}, 66.0, -0.02) < 2.5)
                return kInk;
            break;
        }
        case Expression::Sad: {
            // A frown: a thick arc whose corners droop.
            if (side < 30.0 && fromCurve(b, -37.0, -0.013) < 3.0) return kInk;
            // Brows slanting down toward the sides: high inside, low outside.
            if (side > 12.0 && side < 44.0 && std::fabs(b.elevation - (71.0 - 0.45 * (side - 12.0))) < 2.8)
                return kInk;
            break;
        }
        case Expression::Surprise: {
            // A round open mouth.
            const double ring = std::hypot(b.azimuth / 11.0, (b.elevation + 40.0) / 13.0);
            if (ring < 0.75) return kMouthRed;
            if (ring < 1.0) return kInk;
            // Brows raised high above the stretched eyes.
            if (std::fabs(side - 30.0) < 15.0 && fromCurve({side - 30.0, b.elevation}, 80.0, -0.03) < 2.5)
                return kInk;
            break;
        }
    }
    return kFaceYellow;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: texture_painter OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";

    struct Texture {
        const char* name;
        Picture picture;
    };
    std::vector<Texture> textures(NUM_TEXTURES);
    for (int k = 0; k < NUM_TEXTURES; ++k) textures[k].name = kBeeTextureFiles[k];
    textures[BODY_TEXTURE].picture.fill(paintBody);
    textures[EYE_TEXTURE].picture.fill(paintEye);
    const std::pair<BeeTexture, Expression> faces[] = {
        {HAPPY_TEXTURE, Expression::Happy}, {SAD_TEXTURE, Expression::Sad}, {SURPRISE_TEXTURE, Expression::Surprise}};
    for (const auto& [texture, e] : faces) {
        textures[texture].picture.fill([e = e](double s, double t, int, int) { return paintFace(e, s, t); });
    }

    for (const Texture& texture : textures) {
        if (!texture.picture.save(dir + texture.name)) {
            std::fprintf(stderr, "texture_painter: cannot write %s%s\n", dir.c_str(), texture.name);
            return 1;
        }
    }
    return 0;
}
