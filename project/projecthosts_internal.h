// The hosts through which the project's topics read their project. Each
// topic says what it asks of the project in an interface of its own
// (IXPlayersHost, IXCameraHost, ...); the project fills them here, so that
// no topic includes the project's header and includes inside project/ point
// one way: from the root down to its topics.
#pragma once

#include <memory>

namespace engine {

class IXCameraHost;
class IXMapHost;
class IXPlayersHost;
class TXProject;

std::unique_ptr<IXPlayersHost> NewProjectPlayersHost(TXProject* project);
std::unique_ptr<IXCameraHost> NewProjectCameraHost(TXProject* project);
std::unique_ptr<IXMapHost> NewProjectMapHost(TXProject* project);

}  // namespace engine
