#include "project/userprofile.h"

namespace engine {

TXUserProfile::TXUserProfile(TXProject* project) : project_(project), name_("player0") {}

}  // namespace engine
