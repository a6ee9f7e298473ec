#pragma once
// A full-screen quad in the engine's quad layout (x, y in clip space, u, v from 0 at the bottom left to 1), as a
// counter-clockwise strip of four vertices at attribute 0.

#include <glad/gl.h>

class ScreenQuad
{
public:
    ScreenQuad()
    {
        const float vertices[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
        glGenVertexArrays(1, &mVao);
        glBindVertexArray(mVao);
        glGenBuffers(1, &mVbo);
        glBindBuffer(GL_ARRAY_BUFFER, mVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
        glBindVertexArray(0);
    }
    ~ScreenQuad()
    {
        glDeleteBuffers(1, &mVbo);
        glDeleteVertexArrays(1, &mVao);
    }
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;

    void Draw() const
    {
        glBindVertexArray(mVao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
    }

private:
    GLuint mVao = 0;
    GLuint mVbo = 0;
};
