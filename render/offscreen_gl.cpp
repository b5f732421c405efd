#include "render/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

struct OffscreenGl::Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

// The framebuffer objects drawn into when the pbuffer will not do: the picture itself (with
// alpha, or multisampled, or larger than any pbuffer) and, for a multisampled one, the plain
// picture it is resolved into before it is read.
struct OffscreenGl::Fbo {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
    GLuint drawn = 0, resolved = 0, reduced = 0;
    GLuint colour = 0, depth = 0, resolvedColour = 0, reducedColour = 0;
    GLuint exact = 0, exactColour = 0, exactDepth = 0;  // made at the first beginExact that needs it
    GLenum depthFormat = GL_DEPTH_COMPONENT24;
};

namespace {

bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[length] == ' ' || p[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

EGLDisplay openDisplay(std::string& error) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (clientExtensions == nullptr) {
        error = "no EGL implementation is installed (libegl-mesa0 gives one)";
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        error = "EGL cannot open a display without a window system (no EGL_EXT_platform_base)";
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor)) return display;
    }
    if (hasExtension(clientExtensions, "EGL_EXT_platform_device")) {
        auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        EGLDeviceEXT devices[16];
        EGLint count = 0;
        if (queryDevices != nullptr && queryDevices(16, devices, &count)) {
            for (EGLint i = 0; i < count; ++i) {
                EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor)) return display;
            }
        }
    }
    error = "EGL has no display without a window system (neither the surfaceless platform nor a device)";
    return EGL_NO_DISPLAY;
}

// The configuration nearest the windowed program's visual on Mesa: 8-bit RGB without
// alpha and a 32-bit depth buffer. The depth buffer's precision decides which of two close
// surfaces wins a pixel and the colour format how blending rounds, so anything else would
// change a few pixels of the same frame. With a stencil, the nearest of those with 8 bits of
// it: 24 bits of depth on Mesa, which order the bee's surfaces as 32 do (the dataset's tests
// hold its pictures to those drawn without).
EGLConfig chooseConfig(EGLDisplay display, bool withStencil) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 16, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count < 1) return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(display, wanted, configs.data(), count, &count);
    EGLConfig best = nullptr;
    int bestScore = -1;
    for (EGLint i = 0; i < count; ++i) {
        EGLint red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, samples = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
        eglGetConfigAttrib(display, configs[i], EGL_DEPTH_SIZE, &depth);
        eglGetConfigAttrib(display, configs[i], EGL_STENCIL_SIZE, &stencil);
        eglGetConfigAttrib(display, configs[i], EGL_SAMPLES, &samples);
        if (red != 8 || green != 8 || blue != 8 || samples > 1 || (withStencil && stencil < 8)) continue;
        const int score = (alpha == 0 ? 4 : 0) + (depth == 32 ? 2 : depth >= 24 ? 1 : 0) * 8 + (stencil == 0 ? 1 : 0);
        if (score > bestScore) {
            bestScore = score;
            best = configs[i];
        }
    }
    return best;
}

// The depth buffer's format nearest the configuration's, so a framebuffer object decides
// close surfaces as the pbuffer does.
GLenum depthFormatOf(EGLDisplay display, EGLConfig config) {
    EGLint depth = 0;
    eglGetConfigAttrib(display, config, EGL_DEPTH_SIZE, &depth);
    return depth >= 32 ? GL_DEPTH_COMPONENT32 : depth >= 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
}

template <typename F>
bool load(F& function, const char* name) {
    function = reinterpret_cast<F>(eglGetProcAddress(name));
    return function != nullptr;
}

// A test may lower the largest side GL or a pbuffer is said to take, to see the refusal
// without the memory a real one needs, or the framebuffer objects at a size a pbuffer takes.
EGLint testedLimit(const char* variable, EGLint found) {
    const char* text = std::getenv(variable);
    if (text == nullptr) return found;
    const long limit = std::strtol(text, nullptr, 10);
    return limit > 0 && limit < found ? static_cast<EGLint>(limit) : found;
}

// A test may take the stencil away, to hold what is drawn with one against what is drawn as
// on a GL that has none.
bool stencilRefused() { return std::getenv("ARMATON_TEST_NO_STENCIL") != nullptr; }

}  // namespace

std::unique_ptr<OffscreenGl> OffscreenGl::create(int width, int height, std::string& error) {
    return create(width, height, OffscreenSettings{}, error);
}

std::unique_ptr<OffscreenGl> OffscreenGl::create(int width, int height, const OffscreenSettings& settings,
                                                 std::string& error) {
    std::unique_ptr<OffscreenGl> gl(new OffscreenGl());
    gl->egl = std::make_unique<Egl>();
    gl->width = width;
    gl->height = height;
    gl->drawnWidth = width;
    gl->drawnHeight = height;
    gl->alpha = settings.alpha;
    Egl& egl = *gl->egl;

    egl.display = openDisplay(error);
    if (egl.display == EGL_NO_DISPLAY) return nullptr;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL offers no desktop OpenGL";
        return nullptr;
    }
    const bool withStencil = settings.partStencil && settings.samples <= 1 && !stencilRefused();
    const bool plain = settings.samples <= 1 && !settings.alpha;
    // A plain picture asked for with a stencil keeps its pbuffer, of a configuration with one
    // where there is one: a framebuffer object, which GL fills from the other end, would
    // rasterise a few edge pixels otherwise. Without one the picture is as it would be, and
    // has no stencil.
    EGLConfig config = withStencil && plain ? chooseConfig(egl.display, true) : nullptr;
    const bool configStencil = config != nullptr;
    if (config == nullptr) config = chooseConfig(egl.display, false);
    if (config == nullptr) {
        error = "EGL has no offscreen buffer of 8-bit RGB with depth for desktop OpenGL";
        return nullptr;
    }
    EGLint largestWidth = 0, largestHeight = 0;
    eglGetConfigAttrib(egl.display, config, EGL_MAX_PBUFFER_WIDTH, &largestWidth);
    eglGetConfigAttrib(egl.display, config, EGL_MAX_PBUFFER_HEIGHT, &largestHeight);
    largestWidth = testedLimit("ARMATON_TEST_PBUFFER_MAX_SIDE", largestWidth);
    largestHeight = testedLimit("ARMATON_TEST_PBUFFER_MAX_SIDE", largestHeight);
    // The plain picture a pbuffer takes is drawn there, as it always was; anything else is
    // drawn into framebuffer objects, with a pbuffer of one pixel only to make the context
    // current.
    const bool inPbuffer = plain && width <= largestWidth && height <= largestHeight;
    const EGLint size[] = {EGL_WIDTH, inPbuffer ? width : 1, EGL_HEIGHT, inPbuffer ? height : 1, EGL_NONE};
    egl.surface = eglCreatePbufferSurface(egl.display, config, size);
    if (egl.surface == EGL_NO_SURFACE) {
        error = "EGL cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                " offscreen buffer (out of memory?)";
        return nullptr;
    }
    // No attributes: a compatibility context, as the fixed-function drawing needs.
    egl.context = eglCreateContext(egl.display, config, EGL_NO_CONTEXT, nullptr);
    if (egl.context == EGL_NO_CONTEXT) {
        char code[16];
        std::snprintf(code, sizeof code, "%#x", static_cast<unsigned>(eglGetError()));
        error = std::string("EGL cannot create an OpenGL context (error ") + code + ")";
        return nullptr;
    }
    if (!eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context)) {
        error = "EGL cannot make the OpenGL context current";
        return nullptr;
    }
    if (inPbuffer && !gl->sizeFits(width, height, error)) return nullptr;
    if (!inPbuffer &&
        !gl->makeFramebuffer(settings.samples, depthFormatOf(egl.display, config), withStencil, error))
        return nullptr;
    if (inPbuffer) gl->stencil = configStencil;
    // Nothing else sets the clear colour, which the view clears to before every draw.
    const auto& [red, green, blue] = settings.background;
    glClearColor(red / 255.0f, green / 255.0f, blue / 255.0f, settings.alpha ? 0.0f : 1.0f);
    return gl;
}

bool OffscreenGl::makeCurrent() const {
    return eglMakeCurrent(egl->display, egl->surface, egl->surface, egl->context) == EGL_TRUE;
}

void OffscreenGl::releaseCurrent() const {
    eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void OffscreenGl::composeCoverage() const {
    if (!alpha) return;
    static const auto blendFuncSeparate =
        reinterpret_cast<PFNGLBLENDFUNCSEPARATEPROC>(eglGetProcAddress("glBlendFuncSeparate"));
    if (blendFuncSeparate != nullptr)
        blendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

bool OffscreenGl::makeFramebuffer(int samples, unsigned depthFormat, bool withStencil, std::string& error) {
    fbo = std::make_unique<Fbo>();
    Fbo& f = *fbo;
    if (!load(f.genFramebuffers, "glGenFramebuffers") || !load(f.deleteFramebuffers, "glDeleteFramebuffers") ||
        !load(f.bindFramebuffer, "glBindFramebuffer") ||
        !load(f.checkFramebufferStatus, "glCheckFramebufferStatus") ||
        !load(f.genRenderbuffers, "glGenRenderbuffers") || !load(f.deleteRenderbuffers, "glDeleteRenderbuffers") ||
        !load(f.bindRenderbuffer, "glBindRenderbuffer") ||
        !load(f.renderbufferStorageMultisample, "glRenderbufferStorageMultisample") ||
        !load(f.framebufferRenderbuffer, "glFramebufferRenderbuffer") ||
        !load(f.blitFramebuffer, "glBlitFramebuffer")) {
        fbo.reset();
        error = "OpenGL has no framebuffer objects, which this size, --samples, a transparent background or a "
                "dataset's part ids need";
        return false;
    }
    f.depthFormat = depthFormat;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // More samples than GL keeps a pixel: drawn at twice the size, each picture pixel is the
    // mean of four, each of those multisampled with a quarter of the samples.
    int perPixel = samples;
    if (samples > 1 && samples > maxSamples) {
        if (samples / 4 > std::max(maxSamples, 1)) {
            error = "OpenGL takes at most " + std::to_string(maxSamples) + " samples a pixel here (" +
                    std::to_string(4 * std::max(maxSamples, 1)) + " drawn at twice the size), so not --samples " +
                    std::to_string(samples);
            return false;
        }
        scale = 2;
        perPixel = samples / 4;
    }
    drawnWidth = width * scale;
    drawnHeight = height * scale;
    if (!sizeFits(drawnWidth, drawnHeight, error)) return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    const GLenum colourFormat = alpha ? GL_RGBA8 : GL_RGB8;
    auto plainBuffer = [&](GLuint& framebuffer, GLuint& colour, int w, int h) {
        f.genRenderbuffers(1, &colour);
        f.bindRenderbuffer(GL_RENDERBUFFER, colour);
        f.renderbufferStorageMultisample(GL_RENDERBUFFER, 0, colourFormat, w, h);
        f.genFramebuffers(1, &framebuffer);
        f.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        return f.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    };
    const GLsizei drawnSamples = perPixel > 1 ? perPixel : 0;
    f.genRenderbuffers(1, &f.colour);
    f.bindRenderbuffer(GL_RENDERBUFFER, f.colour);
    f.renderbufferStorageMultisample(GL_RENDERBUFFER, drawnSamples, colourFormat, drawnWidth, drawnHeight);
    // The stencil shares the depth's buffer (GL has no 32-bit integer depth with one): its
    // float depth of as many bits orders the surfaces as the integer one does.
    const GLenum drawnDepthFormat = !withStencil ? depthFormat
                                    : depthFormat == GL_DEPTH_COMPONENT32 ? GL_DEPTH32F_STENCIL8
                                                                          : GL_DEPTH24_STENCIL8;
    f.genRenderbuffers(1, &f.depth);
    f.bindRenderbuffer(GL_RENDERBUFFER, f.depth);
    f.renderbufferStorageMultisample(GL_RENDERBUFFER, drawnSamples, drawnDepthFormat, drawnWidth, drawnHeight);
    f.genFramebuffers(1, &f.drawn);
    f.bindFramebuffer(GL_FRAMEBUFFER, f.drawn);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, f.colour);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, withStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, f.depth);
    bool complete = f.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete && perPixel > 1) complete = plainBuffer(f.resolved, f.resolvedColour, drawnWidth, drawnHeight);
    if (complete && scale > 1) complete = plainBuffer(f.reduced, f.reducedColour, width, height);
    f.bindFramebuffer(GL_FRAMEBUFFER, f.drawn);
    const GLenum failure = glGetError();
    if (!complete || failure != GL_NO_ERROR) {
        error = "OpenGL cannot make a " + std::to_string(drawnWidth) + "x" + std::to_string(drawnHeight) +
                " framebuffer" + (perPixel > 1 ? " of " + std::to_string(perPixel) + " samples" : std::string()) +
                (failure == GL_OUT_OF_MEMORY ? " (out of memory)" : "");
        return false;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    stencil = withStencil;
    return true;
}

bool OffscreenGl::sizeFits(int w, int h, std::string& error) const {
    GLint maxRenderbuffer = 0;
    GLint maxViewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    GLint side = std::min(maxViewport[0], maxViewport[1]);
    if (fbo) {
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
        side = std::min(side, maxRenderbuffer);
    }
    side = testedLimit("ARMATON_TEST_GL_MAX_SIDE", side);
    if (w <= side && h <= side) return true;
    error = "OpenGL draws at most " + std::to_string(side) + " pixels a side here, so not " + std::to_string(w) + "x" +
            std::to_string(h) + (scale > 1 ? " (twice the size, for the samples asked)" : "");
    return false;
}

OffscreenGl::~OffscreenGl() {
    if (!egl || egl->display == EGL_NO_DISPLAY) return;
    // The framebuffers are this context's, whichever context was current last.
    if (fbo && fbo->deleteFramebuffers != nullptr && egl->context != EGL_NO_CONTEXT && makeCurrent()) {
        fbo->bindFramebuffer(GL_FRAMEBUFFER, 0);
        const GLuint framebuffers[] = {fbo->drawn, fbo->resolved, fbo->reduced, fbo->exact};
        const GLuint renderbuffers[] = {fbo->colour,        fbo->depth,      fbo->resolvedColour,
                                        fbo->reducedColour, fbo->exactColour, fbo->exactDepth};
        fbo->deleteFramebuffers(4, framebuffers);
        fbo->deleteRenderbuffers(6, renderbuffers);
    }
    eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (egl->context != EGL_NO_CONTEXT) eglDestroyContext(egl->display, egl->context);
    if (egl->surface != EGL_NO_SURFACE) eglDestroySurface(egl->display, egl->surface);
    // The display is not terminated: that unloads the driver, and the little the driver
    // never frees would then be found by leak checkers with no library to blame it on.
}

void OffscreenGl::readFrom() const {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (!fbo) {
        glReadBuffer(GL_BACK);
        return;
    }
    GLuint source = fbo->drawn;
    auto copy = [&](GLuint into, int w, int h, GLenum filter) {
        fbo->bindFramebuffer(GL_READ_FRAMEBUFFER, source);
        fbo->bindFramebuffer(GL_DRAW_FRAMEBUFFER, into);
        fbo->blitFramebuffer(0, 0, drawnWidth, drawnHeight, 0, 0, w, h, GL_COLOR_BUFFER_BIT, filter);
        source = into;
    };
    // The samples resolved, then at twice the size each 2x2 block's mean: a linear filter
    // halving the size samples each picture pixel midway between four.
    if (fbo->resolved != 0) copy(fbo->resolved, drawnWidth, drawnHeight, GL_NEAREST);
    if (fbo->reduced != 0) copy(fbo->reduced, width, height, GL_LINEAR);
    fbo->bindFramebuffer(GL_FRAMEBUFFER, fbo->drawn);
    fbo->bindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

void OffscreenGl::readPixels(std::vector<unsigned char>& rgb) const {
    rgb.resize(static_cast<size_t>(width) * 3u * static_cast<size_t>(height));
    readFrom();
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    if (fbo) fbo->bindFramebuffer(GL_FRAMEBUFFER, fbo->drawn);
}

void OffscreenGl::readPixelsWithAlpha(std::vector<unsigned char>& rgba) const {
    rgba.resize(static_cast<size_t>(width) * 4u * static_cast<size_t>(height));
    readFrom();
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (fbo) fbo->bindFramebuffer(GL_FRAMEBUFFER, fbo->drawn);
    if (!alpha) return;
    // Drawn over a clear background the colours are weighted by their coverage; a picture
    // file keeps colour and coverage apart.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 0 || a == 255) continue;
        for (size_t c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<unsigned char>(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
    }
}

bool OffscreenGl::beginExact(std::string& error) {
    // The pbuffer, and a framebuffer of one sample at the picture's size, are exact already.
    if (!fbo || (fbo->resolved == 0 && fbo->reduced == 0)) return true;
    Fbo& f = *fbo;
    if (f.exact == 0) {
        while (glGetError() != GL_NO_ERROR) {
        }
        f.genRenderbuffers(1, &f.exactColour);
        f.bindRenderbuffer(GL_RENDERBUFFER, f.exactColour);
        f.renderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, drawnWidth, drawnHeight);
        f.genRenderbuffers(1, &f.exactDepth);
        f.bindRenderbuffer(GL_RENDERBUFFER, f.exactDepth);
        f.renderbufferStorageMultisample(GL_RENDERBUFFER, 0, f.depthFormat, drawnWidth, drawnHeight);
        f.genFramebuffers(1, &f.exact);
        f.bindFramebuffer(GL_FRAMEBUFFER, f.exact);
        f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, f.exactColour);
        f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, f.exactDepth);
        const bool complete = f.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        f.bindFramebuffer(GL_FRAMEBUFFER, f.drawn);
        if (!complete || glGetError() != GL_NO_ERROR) {
            error = "OpenGL cannot make a " + std::to_string(drawnWidth) + "x" + std::to_string(drawnHeight) +
                    " framebuffer of one sample for the masks and depth";
            return false;
        }
    }
    f.bindFramebuffer(GL_FRAMEBUFFER, f.exact);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return true;
}

void OffscreenGl::endExact() const {
    if (fbo) fbo->bindFramebuffer(GL_FRAMEBUFFER, fbo->drawn);
}

void OffscreenGl::readExactDepth(std::vector<float>& depth) const {
    depth.resize(static_cast<size_t>(drawnWidth) * static_cast<size_t>(drawnHeight));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, drawnWidth, drawnHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
}

void OffscreenGl::readStencil(std::vector<unsigned char>& values) const {
    values.resize(static_cast<size_t>(drawnWidth) * static_cast<size_t>(drawnHeight));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, drawnWidth, drawnHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values.data());
}
