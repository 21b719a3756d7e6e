/*
 * Fills the registries for file formats, collection items, project objects and scene objects with
 * the sound types, in one pass behind a run-once flag.
 */
#include "sound/soundclasses.h"

#include "base/collections.h"
#include "project/roles/projectobjects.h"
#include "scene/sceneclasses.h"
#include "sound/core/soundemitter.h"
#include "sound/core/soundlibrary.h"
#include "sound/files/soundfiles.h"
#include "sound/map/ambientthreads.h"
#include "sound/map/soundvolumes.h"
#include "sound/settings/soundsettings.h"

namespace engine {

void RegisterSoundClasses() {
  static bool done = false;
  if (done) return;
  // Set before the registrations, so a call made while they run also returns at once.
  done = true;
  RegisterStandardSoundFileFormats();
  RegisterCollectionItemClass<TKRTBSoundEmitter>();
  RegisterProjectObject<TXSoundLibraryCollection>();
  RegisterProjectObject<TXSoundManager>();
  RegisterProjectObject<TXAmbientThreadCollection>();
  RegisterSceneObjectClass<TXSoundVolumes>();
  RegisterSceneObjectClass<TXSoundVolume>();
}

}  // namespace engine
