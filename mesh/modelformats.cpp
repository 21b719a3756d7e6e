/*
 * Links file extensions to vector file classes through one registry call per extension, with eight
 * extensions served by six classes.
 */
#include "mesh/modelformats.h"

#include "mesh/3ds.h"
#include "mesh/krm.h"
#include "mesh/krs_internal.h"
#include "mesh/lwo.h"
#include "mesh/md2.h"
#include "mesh/objfile.h"
#include "mesh/vectorfile.h"

namespace engine {

void RegisterModelFileFormats() {
  // The flag lasts for the whole run and is set before the first entry, so a repeated call cannot
  // enter a format twice.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterVectorFileFormat("md2", "MD2 files", VectorFileClassOf<TKRTMD2VectorFile>());
  RegisterVectorFileFormat("3ds", "3D Studio files", VectorFileClassOf<TKRT3DSVectorFile>());
  // prj shares the 3ds class, as objf below shares the obj class.
  RegisterVectorFileFormat("prj", "3D Studio project files", VectorFileClassOf<TKRT3DSVectorFile>());
  RegisterVectorFileFormat("krm", "KRM files", VectorFileClassOf<TKRTKRMVectorFile>());
  RegisterVectorFileFormat("lwo", "Lightwave3D object file (6.0 or above)", VectorFileClassOf<TKRTLWOVectorFile>());
  RegisterVectorFileFormat("krs", "KRS files", VectorFileClassOf<TKRTKRSVectorFile>());
  RegisterVectorFileFormat("obj", "WaveFront model file", VectorFileClassOf<TKRTOBJVectorFile>());
  RegisterVectorFileFormat("objf", "Stripe model file", VectorFileClassOf<TKRTOBJVectorFile>());
}

}  // namespace engine
