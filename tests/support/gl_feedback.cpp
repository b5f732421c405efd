/*
 * Runs a drawing in GL's feedback mode, where primitives go into an array of floats instead of the
 * framebuffer, then walks that array token by token into a Feedback. A token settles how many
 * floats follow it, so the walk stays in step only while it knows each token. A GL context must be
 * current.
 */
#include "support/gl_feedback.h"

#include <FL/gl.h>
#include <gtest/gtest.h>

int Feedback::vertices() const {
    int count = 2 * lines + points;
    for (const std::vector<FeedbackVertex>& polygon : polygons) count += static_cast<int>(polygon.size());
    return count;
}

Feedback captureFeedback(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1 << 22);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, negative on overflow; the loop
    // below then does nothing and the result stays empty.
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflowed";

    Feedback feedback;
    constexpr int kVertexSize = 7;  // x, y, z, then RGBA
    auto vertexAt = [&](GLint i) {
        return FeedbackVertex{buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3], buffer[i + 4], buffer[i + 5],
                              buffer[i + 6]};
    };
    for (GLint i = 0; i < used;) {
        const GLint token = static_cast<GLint>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            // The vertex count follows the token, so a triangle takes 1 + 1 + 3 * 7 = 23 floats.
            const GLint n = static_cast<GLint>(buffer[i++]);
            std::vector<FeedbackVertex> polygon;
            for (GLint v = 0; v < n; ++v, i += kVertexSize) polygon.push_back(vertexAt(i));
            feedback.polygons.push_back(polygon);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            ++feedback.lines;
            i += 2 * kVertexSize;
        } else if (token == GL_POINT_TOKEN) {
            ++feedback.points;
            i += kVertexSize;
        } else if (token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            i += kVertexSize;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            // The length of an unknown token is unknown too, so the next one cannot be found.
            ADD_FAILURE() << "unknown feedback token " << token;
            break;
        }
    }
    return feedback;
}

int countFeedbackVertices(const std::function<void()>& draw) { return captureFeedback(draw).vertices(); }
