/*
 * Keeps the books on OpenGL contexts: which one is current on a thread, which ones share objects,
 * and which handles each one owns. Platform work goes to the virtual Do... methods of concrete
 * classes, while the base class here keeps the order of steps and the state consistent around
 * them. Contexts enter the global manager on construction and leave it on destruction. A rendering
 * context has to be created before it can be made current, and DestroyRenderingContext passes its
 * handles to a sharing context or deletes their GL objects.
 */
#include "render/context/context.h"

#include <algorithm>

#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/sdl_context.h"

namespace engine {

namespace {

// Per thread, because OpenGL binds a context to one thread at a time. skipRelease below is one
// flag for the whole process.
thread_local TKRTContext* currentContext = nullptr;
bool skipRelease = false;

struct TContextClass {
  std::string name;
  TKRTContextFactory factory;
};

// A function-local static is built on first use, so AddContextClass also works from static
// initialisers of other files.
std::vector<TContextClass>& ContextClasses() {
  // The platform's context class is registered from the start.
  static std::vector<TContextClass> classes{{"TKRTSDLContext", SDLContextFactory()}};
  return classes;
}

template <typename T>
void Remove(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <typename T>
bool Contains(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

const char* const KRTAntiAliasingNames[6] = {"aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ"};

// The cast turns negative values into large ones, so one comparison covers both ends of the range.
const char* EnumName(TKRTAntiAliasing value) { return unsigned(value) < 6 ? KRTAntiAliasingNames[int(value)] : ""; }

// The match is exact, case included; value is untouched when the result is false.
bool EnumFromName(std::string_view name, TKRTAntiAliasing& value) {
  for (int i = 0; i < 6; ++i)
    if (name == KRTAntiAliasingNames[i]) return value = TKRTAntiAliasing(i), true;
  return false;
}

const char* EnumName(TKRTRenderTextureFormat value) {
  return value == TKRTRenderTextureFormat::rtfRGB ? "rtfRGB" : "rtfRGBA";
}

// The value indexes the table unchecked, so it must be one of the three enumerators.
const char* EnumName(TKRTRenderTextureTarget value) {
  static const char* const names[] = {"rttCubeMap", "rtt1D", "rtt2D"};
  return names[int(value)];
}

TKRTContext* GLGetCurrentContext() { return currentContext; }
bool GLSkipRelease() { return skipRelease; }
void SetGLSkipRelease(bool value) { skipRelease = value; }

void AddContextClass(const char* className, TKRTContextFactory factory) {
  ContextClasses().push_back({className, std::move(factory)});
}

// ---------------------------------------------------------------------------
// TKRTContextManager

TKRTContextManager& KRTContextManager() {
  // Never freed: contexts destroyed late in the program's end still
  // unregister.
  static auto* manager = new TKRTContextManager;
  return *manager;
}

std::unique_ptr<TKRTContext> TKRTContextManager::NewContext() {
  if (ContextClasses().empty()) return nullptr;
  std::unique_ptr<TKRTContext> context = ContextClasses().front().factory();
  if (context) context->Manager = this;
  return context;
}

// The lock guards the list alone, so contexts may be made and destroyed on different threads. A
// second registration of the same context raises.
void TKRTContextManager::Register(TKRTContext* context) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Contains(contexts_, context)) throw EKRTContext("Invalid context registration");
  contexts_.push_back(context);
}

void TKRTContextManager::Unregister(TKRTContext* context) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!Contains(contexts_, context)) throw EKRTContext("Invalid context registration");
  Remove(contexts_, context);
}

int TKRTContextManager::ContextCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return int(contexts_.size());
}

// ---------------------------------------------------------------------------
// TKRTContext

TKRTContext::TKRTContext() { KRTContextManager().Register(this); }

// Virtual calls no longer reach the concrete class from here, so the rendering context has to be
// destroyed earlier, by that class.
TKRTContext::~TKRTContext() {
  // A concrete class that did not destroy its rendering context leaves
  // handles behind: they lose their owner rather than point at a freed one.
  for (TKRTContextHandle* h : handles_) h->owner_ = nullptr;
  handles_.clear();
  for (TKRTContext* other : shareList_)
    if (other != this) Remove(other->shareList_, this);
  if (currentContext == this) currentContext = nullptr;
  // An exception leaving a destructor would end the program, so a missing registration is ignored.
  try {
    KRTContextManager().Unregister(this);
  } catch (const EKRTContext&) {
  }
}

// Does nothing for a handle already off the list, such as one DestroyRenderingContext has popped
// before deleting it.
void TKRTContext::RemoveHandle(TKRTContextHandle* handle) { Remove(handles_, handle); }

void TKRTContext::CreateOnDevice(TDeviceContext dc) {
  if (IsCreated()) throw EKRTContext("Context already created");
  if (currentContext && currentContext != this) currentContext->ReleaseCurrent();
  Acceleration = 0;
  // The context is a member of its own share list while it exists, so joined groups can be copied
  // whole; a failed creation takes the entry back.
  if (!Contains(shareList_, this)) shareList_.push_back(this);
  try {
    DoCreateContext(dc);
  } catch (...) {
    Remove(shareList_, this);
    throw;
  }
  // DoCreateContext leaves the platform context current.
  currentContext = this;
  // Creation counts as the first activation, so the caller owes one ReleaseCurrent.
  activationCount_ = 1;
}

// Unlike CreateOnDevice, this sets neither the current context nor the activation count: call
// MakeCurrent before using it.
void TKRTContext::CreateOffscreen(TDeviceContext dc, int width, int height, int bufferCount) {
  if (IsCreated()) throw EKRTContext("Context already created");
  Acceleration = 0;
  if (!Contains(shareList_, this)) shareList_.push_back(this);
  try {
    DoCreatePBuffer(dc, width, height, bufferCount);
  } catch (...) {
    Remove(shareList_, this);
    throw;
  }
}

void TKRTContext::MakeCurrent() {
  if (!IsCreated()) return;
  // A further call while active changes nothing.
  if (activationCount_ == 0) {
    try {
      DoMakeCurrent();
    } catch (const std::exception&) {
      // A failed activation still counts: the caller's release pairs with it.
    }
    currentContext = this;
    activationCount_ = 1;
  }
}

void TKRTContext::ReleaseCurrent() {
  // Ignored unless this context is current on the calling thread, so an unpaired release does no
  // harm.
  if (currentContext != this || activationCount_ <= 0) return;
  if (--activationCount_ > 0) return;
  if (!IsCreated()) {
    // Never leave the thread pointing at a context that may be freed later.
    currentContext = nullptr;
    throw EKRTContext("Context not created");
  }
  // With skipRelease set the platform keeps its binding, but the thread's record is cleared all
  // the same.
  if (!skipRelease) DoReleaseCurrent();
  currentContext = nullptr;
}

// Returns the state reached, not the one asked for: activating a context that was not created
// gives false.
bool TKRTContext::SetActive(bool active) {
  if (active && !IsCurrent())
    MakeCurrent();
  else if (!active && IsCurrent())
    ReleaseCurrent();
  return IsCurrent();
}

void TKRTContext::ShareObjectsWith(TKRTContext* other) {
  if (!other || !IsCreated() || Contains(shareList_, other)) return;
  if (DoShareLists(other)) {
    // Both groups become one: every member of either holds the joined list.
    for (TKRTContext* member : other->shareList_)
      if (!Contains(shareList_, member)) shareList_.push_back(member);
    if (!Contains(shareList_, other)) shareList_.push_back(other);
    PropagateShareLists();
  }
}

// Copies this list to every other member, so it must be complete first; DestroyRenderingContext
// takes itself out before calling.
void TKRTContext::PropagateShareLists() {
  for (TKRTContext* other : shareList_)
    if (other != this) other->shareList_ = shareList_;
}

TKRTContext* TKRTContext::FirstSharingContext() const {
  for (TKRTContext* other : shareList_)
    if (other != this) return other;
  return nullptr;
}

void TKRTContext::DestroyRenderingContext() {
  TKRTContext* previous = nullptr;
  if (currentContext && currentContext != this) {
    previous = currentContext;
    previous->ReleaseCurrent();
  }
  // GL deletions act on the current context, so this one is activated after the previous one has
  // been released.
  MakeCurrent();
  try {
    // Shared GL objects outlive this context, so a sharing context takes over the handles instead
    // of deleting them.
    if (TKRTContext* heir = FirstSharingContext()) {
      for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) {
        heir->handles_.push_back(*it);
        (*it)->owner_ = heir;
      }
    } else {
      // Last to first. A deletion may free other handles of this context (a
      // frame buffer its own depth buffer), which leave the list themselves.
      while (!handles_.empty()) {
        // Popped before the deletion, and back() read anew on each round, since a deletion may
        // shrink the list. A failure is swallowed so the remaining handles still get their turn.
        TKRTContextHandle* h = handles_.back();
        handles_.pop_back();
        try {
          h->DoDeleteGLObject();
        } catch (const std::exception&) {
        }
        h->name_ = 0;
        h->owner_ = nullptr;
      }
    }
    handles_.clear();
    Remove(shareList_, this);
    PropagateShareLists();
    shareList_.clear();
    // The release comes before DoDestroyContext, so the thread no longer points at the context
    // being destroyed.
    SetActive(false);
    DoDestroyContext();
  } catch (...) {
    if (previous) previous->MakeCurrent();
    // skipRelease lasts for one destruction, so it is reset on failure as well as on success.
    skipRelease = false;
    Acceleration = 0;
    throw;
  }
  if (previous) previous->MakeCurrent();
  skipRelease = false;
  Acceleration = 0;
}

}  // namespace engine
