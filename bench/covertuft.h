// The grass tuft the cover benchmarks draw: three vertical blades 0.6 wide
// and 0.5 tall through the foot, normals up, as one mesh object with a
// triangle face group.
#pragma once

#include <cmath>

#include "content/tiles/cover.h"
#include "mesh/meshobjects.h"

namespace engine::bench {

inline void BuildTuft(TXCoverMesh& mesh) {
  auto* m = new TMeshObject(&mesh.GetMeshObjects());
  m->Mode = odmFaceGroups;
  auto* group = new TFGVertexIndexList(&m->FaceGroups);
  for (int b = 0; b < 3; ++b) {
    const float a = float(M_PI) * float(b) / 3, dx = 0.3f * std::cos(a), dz = 0.3f * std::sin(a);
    const TVec3f corners[4] = {{-dx, 0, -dz}, {dx, 0, dz}, {dx, 0.5f, dz}, {-dx, 0.5f, -dz}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int c = 0; c < 4; ++c) {
      m->Vertices.AppendVector(corners[c]);
      m->Normals.AppendXYZ(0, 1, 0);
      m->TexCoords.AppendXYZ(uv[c][0], uv[c][1], 0);
    }
    const int32_t v = 4 * b;
    for (int32_t i : {v, v + 1, v + 2, v, v + 2, v + 3}) group->Add(i);
  }
}

}  // namespace engine::bench
