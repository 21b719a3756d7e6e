// The tagged binary filer and persistent lists: the first byte picks the
// object the rest is read into (a plain list, the mesh-object list, face
// groups, morph targets, a mesh object or a skeleton); what loaded is then
// used as a game would use it.
#include <memory>
#include <typeinfo>

#include "base/files/persistent.h"
#include "core/exception.h"
#include "mesh/meshobjects.h"
#include "mesh/skeleton.h"

namespace {

// A plain list owns nothing: its items, and those of plain lists in it,
// are freed here.
void FreeDeep(engine::TPersistentObjectList& list) {
  for (int32_t i = 0; i < list.Count(); ++i)
    if (auto* nested = dynamic_cast<engine::TPersistentObjectList*>(list.Get(i));
        nested && typeid(*nested) == typeid(engine::TPersistentObjectList))
      FreeDeep(*nested);
  list.Clean();
}

template <class T>
bool Load(T& object, std::string_view text) {
  try {
    object.LoadFromText(text);
    return true;
  } catch (const engine::Exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  if (size < 1) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      TPersistentObjectList list;
      Load(list, text);
      list.SaveToText();
      FreeDeep(list);
      break;
    }
    case 1: {
      TMeshObjectList list;
      if (Load(list, text)) {
        list.DropCachedMaterials();
        list.CountTriangles();
        list.TargetFrameCount();
        list.SaveToText();
      }
      break;
    }
    case 2: {
      TFaceGroups groups;
      if (Load(groups, text)) {
        groups.DropCachedMaterials();
        groups.SaveToText();
      }
      break;
    }
    case 3: {
      TMeshMorphTargetList targets;
      if (Load(targets, text)) targets.SaveToText();
      break;
    }
    case 4: {
      TMorphableMeshObject object;
      if (Load(object, text)) {
        object.GetTriangleCount();
        object.MorphToTarget(0);
        object.SaveToText();
      }
      break;
    }
    default: {
      TSkeleton skeleton;
      if (Load(skeleton, text)) skeleton.SaveToText();
      break;
    }
  }
  return 0;
}
