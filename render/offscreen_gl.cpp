#include "render/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

struct OffscreenGl::Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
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
// change a few pixels of the same frame.
EGLConfig chooseConfig(EGLDisplay display) {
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
        if (red != 8 || green != 8 || blue != 8 || samples > 1) continue;
        const int score = (alpha == 0 ? 4 : 0) + (depth == 32 ? 2 : depth >= 24 ? 1 : 0) * 8 + (stencil == 0 ? 1 : 0);
        if (score > bestScore) {
            bestScore = score;
            best = configs[i];
        }
    }
    return best;
}

}  // namespace

std::unique_ptr<OffscreenGl> OffscreenGl::create(int width, int height, std::string& error) {
    std::unique_ptr<OffscreenGl> gl(new OffscreenGl());
    gl->egl = std::make_unique<Egl>();
    gl->width = width;
    gl->height = height;
    Egl& egl = *gl->egl;

    egl.display = openDisplay(error);
    if (egl.display == EGL_NO_DISPLAY) return nullptr;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL offers no desktop OpenGL";
        return nullptr;
    }
    const EGLConfig config = chooseConfig(egl.display);
    if (config == nullptr) {
        error = "EGL has no offscreen buffer of 8-bit RGB with depth for desktop OpenGL";
        return nullptr;
    }
    EGLint largestWidth = 0, largestHeight = 0;
    eglGetConfigAttrib(egl.display, config, EGL_MAX_PBUFFER_WIDTH, &largestWidth);
    eglGetConfigAttrib(egl.display, config, EGL_MAX_PBUFFER_HEIGHT, &largestHeight);
    if (width > largestWidth || height > largestHeight) {
        error = "EGL's offscreen buffers are at most " + std::to_string(largestWidth) + "x" +
                std::to_string(largestHeight) + " pixels";
        return nullptr;
    }
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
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
    return gl;
}

OffscreenGl::~OffscreenGl() {
    if (!egl || egl->display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (egl->context != EGL_NO_CONTEXT) eglDestroyContext(egl->display, egl->context);
    if (egl->surface != EGL_NO_SURFACE) eglDestroySurface(egl->display, egl->surface);
    // The display is not terminated: that unloads the driver, and the little the driver
    // never frees would then be found by leak checkers with no library to blame it on.
}

void OffscreenGl::readPixels(std::vector<unsigned char>& rgb) const {
    rgb.resize(static_cast<size_t>(width) * 3u * static_cast<size_t>(height));
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}
