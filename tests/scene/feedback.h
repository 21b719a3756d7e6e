// What a drawing sends through GL, caught in feedback mode: the lines and
// polygons with their window coordinates, colours and (optionally)
// texture coordinates.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "render/context/opengl.h"

namespace engine::test {

struct TFedVertex {
  float x, y, z;
  float r, g, b, a;
  float s = 0, t = 0;
};

struct TFed {
  std::vector<std::vector<TFedVertex>> lines;     // two vertices each
  std::vector<std::vector<TFedVertex>> polygons;  // as many as GL sent
  std::vector<TFedVertex> points;

  // The points of the line strips in order: the first vertex of the first
  // line, then the second vertex of every line.
  std::vector<TFedVertex> StripPoints() const {
    std::vector<TFedVertex> out;
    for (const auto& l : lines) {
      if (out.empty()) out.push_back(l[0]);
      out.push_back(l[1]);
    }
    return out;
  }
};

// Runs draw in feedback mode; withTexture adds the texture coordinates.
inline TFed Feed(const std::function<void()>& draw, bool withTexture = false) {
  std::vector<GLfloat> buffer(1 << 20);
  glFeedbackBuffer(GLsizei(buffer.size()), withTexture ? GL_3D_COLOR_TEXTURE : GL_3D_COLOR, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  const GLint used = glRenderMode(GL_RENDER);
  EXPECT_GE(used, 0) << "feedback buffer overflow";
  const int stride = withTexture ? 11 : 7;
  TFed fed;
  auto vertex = [&](GLint& i) {
    const GLfloat* f = &buffer[size_t(i)];
    TFedVertex v{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
    if (withTexture) v.s = f[7], v.t = f[8];
    i += stride;
    return v;
  };
  for (GLint i = 0; i < used;) {
    const auto token = GLint(buffer[size_t(i++)]);
    if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      TFedVertex a = vertex(i);
      TFedVertex b = vertex(i);
      fed.lines.push_back({a, b});
    } else if (token == GL_POLYGON_TOKEN) {
      const auto count = GLint(buffer[size_t(i++)]);
      std::vector<TFedVertex> p;
      for (GLint k = 0; k < count; ++k) p.push_back(vertex(i));
      fed.polygons.push_back(p);
    } else if (token == GL_POINT_TOKEN) {
      fed.points.push_back(vertex(i));
    } else if (token == GL_PASS_THROUGH_TOKEN) {
      ++i;
    } else {
      ADD_FAILURE() << "unexpected feedback token " << token;
      break;
    }
  }
  return fed;
}

}  // namespace engine::test
