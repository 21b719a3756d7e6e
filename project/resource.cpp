#include "project/resource.h"

#include "content/materialinterface.h"
#include "project/projectobjects.h"

namespace engine {

TXResource::TXResource(TXProject* project)
    : project_(project),
      pfxCollection_(CreateProjectObject<IXPFXCollection>("TXPFXCollection")),
      brushMaterialLibrary_(std::make_unique<TXMaterialLibraryInterface>()) {
  pfxCollection_->SetProject(project);
}

// The particle collection, then the brushes' material library.
TXResource::~TXResource() {
  pfxCollection_.reset();
  brushMaterialLibrary_.reset();
}

}  // namespace engine
