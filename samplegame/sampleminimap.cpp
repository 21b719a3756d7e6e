#include "samplegame/sampleminimap.h"

#include "environment/rendertree.h"
#include "gui/minimap/minimap.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "project/project.h"

namespace engine::samplegame {

namespace {

// Half a second a blink, on for as long as anyone watches.
constexpr float kRangerBlinkInterval = 0.5f;
constexpr int32_t kRangerBlinkCount = 1 << 30;

}  // namespace

int32_t PlaceSampleMiniMapMarkers(TXProject& project) {
  auto* miniMap = dynamic_cast<TXMiniMap*>(project.RenderTree().MiniMap());
  if (!miniMap) return 0;
  const struct {
    const char* player;
    const char* marker;
  } sides[] = {{"Aldric", "Men"}, {"Sylva", "Elf"}};
  int32_t made = 0;
  for (const auto& side : sides) {
    const TXPlayer* player = project.Players().FindPlayerByName(side.player);
    if (!player) continue;
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) {
      TXGameObject* object = player->GetGameObjectAt(i);
      if (!object) continue;
      // An object whose class carries a marker behaviour has its marker
      // already (the behaviour keeps it in step): it only blinks here.
      TXPrimitive* marker = nullptr;
      for (int32_t m = 0; m < miniMap->GetPrimitiveCount() && !marker; ++m)
        if (miniMap->GetPrimitive(m)->Owner == object) marker = miniMap->GetPrimitive(m);
      if (!marker) marker = miniMap->AddPrimitive(side.marker);
      if (!marker) continue;
      const TVector4f at = object->AbsolutePosition();
      marker->SetPosition(at.x, at.z);
      const TVector4f& facing = object->Direction().AsVector();
      if (facing.x != 0 || facing.z != 0) marker->SetDirection(facing.x, facing.z);
      marker->Owner = object;
      if (object->GetBaseName() == "Ranger") marker->StartBlink(kRangerBlinkCount, kRangerBlinkInterval);
      ++made;
    }
  }
  return made;
}

}  // namespace engine::samplegame
