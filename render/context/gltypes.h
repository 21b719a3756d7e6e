// The OpenGL scalar types, under the names and with the definitions of
// GL/gl.h, for headers that name them without pulling in GL itself:
// render/context/opengl.h stays in render/ and in the .cpp files that draw. C++
// allows the same typedef twice, and a different one would not compile
// beside GL/gl.h.
#pragma once

typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef int GLint;
typedef int GLsizei;
typedef unsigned int GLuint;
typedef float GLfloat;
typedef double GLdouble;
