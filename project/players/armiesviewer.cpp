// The armies overlay: the armies of computer players drawn over the ground.
#include "base/files/gametypes.h"
#include "project/players/armies.h"
#include "project/players/players.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "scene/sceneclasses.h"
#include "terrain/grid/terraindata.h"
#include "terrain/space/worldviews.h"

namespace engine {

// Draws the corners already stored in computer players' armies as line loops and points in
// immediate-mode OpenGL. RenderContent sets one colour per army list and hands the list to a
// shared lambda, which lifts each corner through GroundHeight. It computes no clustering or
// rectangles itself, so the picture is as old as the last calculation.
void RegisterArmiesViewerClass() { RegisterSceneObjectClass<TXArmiesViewer>(); }

TXArmiesViewer::TXArmiesViewer(TComponent* owner) : TKRTBaseSceneObject(owner) {
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
}

float TXArmiesViewer::GroundHeight(float x, float z) const {
  // The cast gives nullptr both for no terrain and for an object that is no IXTerrainGround, so
  // either case ends at height 0.
  const auto* ground = dynamic_cast<const IXTerrainGround*>(Terrain);
  const TXTerrainData* data = ground ? ground->TerrainData() : nullptr;
  return data ? OverlayGroundHeight(*data, ground->Width(), ground->Height(), x, z) : 0;
}

void TXArmiesViewer::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (Players) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // Without the depth test the loops stay visible through hills, which matters because only the
    // corners follow the ground.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    const auto drawList = [this](const TXArmies& armies) {
      for (int32_t i = 0; i < armies.GetArmyCount(); ++i) {
        const TXArmy* army = armies.GetArmy(i);
        TVec3f raised[4];
        for (size_t k = 0; k < 4; ++k) {
          raised[k] = army->Corners[k];
          raised[k].y = GroundHeight(raised[k].x, raised[k].z);
        }
        glBegin(GL_LINE_LOOP);
        for (const TVec3f& corner : raised) glVertex3f(corner.x, corner.y, corner.z);
        glEnd();
        glPointSize(4);
        glBegin(GL_POINTS);
        // The height is the mean of the two raised corners, not the ground below the point: 10 and
        // 20 give 15.
        glVertex3f((raised[0].x + raised[1].x) * 0.5f, (raised[0].y + raised[1].y) * 0.5f,
                   (raised[0].z + raised[1].z) * 0.5f);
        glEnd();
      }
    };
    for (int32_t i = 0; i < Players->GetPlayerCount(); ++i) {
      const TXPlayer* player = Players->GetPlayerAt(i);
      if (player->ControlMode != TXControlMode::cmPC) continue;
      glColor4f(1, 0, 0, 1);
      drawList(player->Armies());
      glColor4f(0, 0, 1, 1);
      drawList(player->EnemyArmies());
    }
    glPopAttrib();
    // The direct GL calls and the pop bypass the state cache, so its remembered values are
    // dropped.
    if (ctx.StateCache) ctx.StateCache->ResetCachedState();
  }
  TKRTBaseSceneObject::RenderContent(ctx, renderSelf, renderChildren);
}

}  // namespace engine
