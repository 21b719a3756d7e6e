// The model-file formats the engine reads and writes, entered in the
// model-file registry (vectorfile.h) in this order: md2, 3ds, prj, krm, lwo,
// krs, obj, objf. Program start-up calls RegisterModelFileFormats once;
// further calls do nothing.
#pragma once

namespace engine {

void RegisterModelFileFormats();

}  // namespace engine
