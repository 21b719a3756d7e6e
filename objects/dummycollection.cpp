/*
 * Holds only the destructor of TXDummyCollection, defaulted outside the class.
 */
#include "objects/dummycollection.h"

namespace engine {

TXDummyCollection::~TXDummyCollection() = default;

}  // namespace engine
