/*
 * Makes, uses and deletes OpenGL objects through handles tied to the context that was current when
 * each was allocated. Allocate asks the concrete class for a name and lists the handle in that
 * context; Release unlists it, deletes the object where its name is valid and clears name and
 * owner. A name of 0 means "no object" throughout, so a failed allocation needs no cleanup.
 * Shader, program and buffer methods work on GL's current bindings, so the right context, program
 * or frame buffer must be bound before they are called. Frame buffers may own a depth render
 * buffer, which is itself such a handle.
 */
#include "render/context/handles.h"

#include <algorithm>
#include <cctype>

#include "base/files/log.h"
#include "render/context/opengl.h"

namespace engine {

// The header repeats the constant as a literal because it does not include GL; this stops the
// build if the two differ.
static_assert(TKRTRBOHandle::DefaultStorageFormat == GL_DEPTH_COMPONENT24);

// ---------------------------------------------------------------------------
// TKRTContextHandle

TKRTContextHandle::~TKRTContextHandle() {
  // Concrete classes released the object already; never stay listed.
  if (owner_) owner_->RemoveHandle(this);
}

// Fails silently, so callers that need the object must test Name() afterwards.
void TKRTContextHandle::Allocate() {
  if (name_ != 0) return;
  TKRTContext* current = GLGetCurrentContext();
  if (!current) return;
  name_ = DoCreateGLObject();
  // With a name of 0 the handle stays unowned and unlisted, and a later Allocate tries again.
  if (name_ != 0) {
    owner_ = current;
    owner_->AddHandle(this);
  }
}

// Called from the destructors of the concrete classes, since DoDeleteGLObject is virtual and its
// override is gone once the base destructor runs. A repeated call stops at the zero name.
void TKRTContextHandle::Release() {
  if (name_ == 0) return;
  TKRTContext* owner = owner_;
  if (owner) owner->RemoveHandle(this);
  TKRTContext* current = GLGetCurrentContext();
  // The delete can go out at once when the name means the same object in the current context: it
  // is the owner or shares with it. A handle without an owner has no context to switch to.
  bool direct = !owner || current == owner ||
                (current && std::find(current->ShareList().begin(), current->ShareList().end(), owner) !=
                                current->ShareList().end());
  if (direct) {
    DoDeleteGLObject();
  } else {
    // The current context steps down before the owner is activated and comes back after the owner
    // is released, on the throwing path too. If no context was current, only the owner is switched
    // on and off.
    if (current) current->ReleaseCurrent();
    owner->MakeCurrent();
    try {
      DoDeleteGLObject();
    } catch (...) {
      owner->ReleaseCurrent();
      if (current) current->MakeCurrent();
      // Cleared before the exception goes on, so that a later Release does not delete the same
      // name again.
      name_ = 0;
      owner_ = nullptr;
      throw;
    }
    owner->ReleaseCurrent();
    if (current) current->MakeCurrent();
  }
  name_ = 0;
  owner_ = nullptr;
}

// Needs a current context, which is not checked here, and a handle without a name, since an old
// name would be overwritten. Pair it with ReleaseUnowned.
void TKRTContextHandle::AllocateUnowned() { name_ = DoCreateGLObject(); }

// Deletes in the current context without any switching. The zero name then makes the destructor's
// Release do nothing.
void TKRTContextHandle::ReleaseUnowned() {
  if (name_ != 0) DoDeleteGLObject();
  name_ = 0;
}

// After this Release finds no name, so the destructor leaves the GL object alone.
void TKRTContextHandle::Forget() {
  if (owner_) owner_->RemoveHandle(this);
  owner_ = nullptr;
  name_ = 0;
}

// ---------------------------------------------------------------------------
// Simple objects

GLuint TKRTVirtualHandle::DoCreateGLObject() {
  // Without a callback, or when the callback leaves n alone, the result is 0 and Allocate treats
  // the handle as not allocated.
  GLuint n = 0;
  if (OnCreateObject) OnCreateObject(this, n);
  return n;
}

void TKRTVirtualHandle::DoDeleteGLObject() {
  GLClearErrors();
  // The callback takes the name by reference; it gets a copy, so it cannot change the handle's own
  // name.
  GLuint n = Name();
  if (OnDeleteObject) OnDeleteObject(this, n);
  GLCheckError();
}

GLuint TKRTListHandle::DoCreateGLObject() { return glGenLists(1); }

void TKRTListHandle::DoDeleteGLObject() {
  GLClearErrors();
  glDeleteLists(Name(), 1);
  GLCheckError();
}

GLuint TKRTTextureHandle::DoCreateGLObject() {
  GLuint n = 0;
  glGenTextures(1, &n);
  return n;
}

void TKRTTextureHandle::DoDeleteGLObject() {
  // Reading the error takes a pending one off GL's record before the delete.
  glGetError();
  GLuint n = Name();
  glDeleteTextures(1, &n);
  GLCheckError();
}

GLuint TKRTOcclusionQueryHandle::DoCreateGLObject() {
  GLuint n = 0;
  // The extension's entry point may be null; n then stays 0 and the handle stays unallocated.
  if (glGenQueriesARB) glGenQueriesARB(1, &n);
  return n;
}

void TKRTOcclusionQueryHandle::DoDeleteGLObject() {
  glGetError();
  GLuint n = Name();
  if (glDeleteQueriesARB) glDeleteQueriesARB(1, &n);
  GLCheckError();
}

// GL allows one active samples-passed query at a time, so each BeginQuery needs its EndQuery
// before another handle begins.
void TKRTOcclusionQueryHandle::BeginQuery() {
  glBeginQueryARB(GL_SAMPLES_PASSED_ARB, Name());
  Active = true;
}

void TKRTOcclusionQueryHandle::EndQuery() {
  Active = false;
  // Names only the target, so it ends whichever samples-passed query is active, not necessarily
  // this handle's.
  glEndQueryARB(GL_SAMPLES_PASSED_ARB);
}

// Call after EndQuery: GL refuses to read a query that is still active, and the result would stay
// 0.
GLuint TKRTOcclusionQueryHandle::PixelCount() {
  GLuint result = 0;
  glGetQueryObjectuivARB(Name(), GL_QUERY_RESULT_ARB, &result);
  return result;
}

bool TKRTOcclusionQueryHandle::ResultAvailable() {
  GLuint available = GL_FALSE;
  glGetQueryObjectuivARB(Name(), GL_QUERY_RESULT_AVAILABLE_ARB, &available);
  return available != GL_FALSE;
}

// ---------------------------------------------------------------------------
// GLSL

void TKRTGLSLHandle::DoDeleteGLObject() {
  GLClearErrors();
  // Serves shaders and programs alike. GL keeps a deleted shader alive while it is attached to a
  // program, which is why AddShader can drop its shader right after attaching it.
  if (glDeleteObjectARB) glDeleteObjectARB(Name());
  GLCheckError();
}

std::string TKRTGLSLHandle::GetInfoLog() {
  GLint length = 0;
  glGetObjectParameterivARB(Name(), GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  if (length <= 0) return "";
  std::string log(size_t(length), '\0');
  GLsizei written = 0;
  glGetInfoLogARB(Name(), length, &written, log.data());
  // GL's length counts the terminating zero and written does not: for the log "ok" length is 3 and
  // written 2, so the string is cut to 2 characters.
  log.resize(size_t(std::clamp<GLsizei>(written, 0, length)));
  return log;
}

TKRTVertexShaderHandle::TKRTVertexShaderHandle() : TKRTShaderHandle(GL_VERTEX_SHADER_ARB) {}
TKRTFragmentShaderHandle::TKRTFragmentShaderHandle() : TKRTShaderHandle(GL_FRAGMENT_SHADER_ARB) {}

GLuint TKRTShaderHandle::DoCreateGLObject() {
  return glCreateShaderObjectARB ? glCreateShaderObjectARB(ShaderType) : 0;
}

// GL copies the text, so it need not outlive the call. The null length array makes GL read up to
// the terminating zero.
void TKRTShaderHandle::SetSource(const std::string& text) {
  const GLcharARB* source = text.c_str();
  glShaderSourceARB(Name(), 1, &source, nullptr);
}

bool TKRTShaderHandle::Compile() {
  glCompileShaderARB(Name());
  GLint status = 0;
  glGetObjectParameterivARB(Name(), GL_OBJECT_COMPILE_STATUS_ARB, &status);
  return status != 0;
}

GLuint TKRTProgramHandle::DoCreateGLObject() { return glCreateProgramObjectARB ? glCreateProgramObjectARB() : 0; }

// Attaches only a shader that passed. The log is read before the verdict because a successful
// compile can still carry warnings.
void TKRTProgramHandle::CompileAndAttach(TKRTShaderHandle& shader, const char* className, const std::string& source,
                                         bool warningsAsErrors) {
  shader.SetSource(source);
  bool ok = shader.Compile();
  std::string log = shader.GetInfoLog();
  std::string lower = log;
  // The search runs on a lower-case copy, so "WARNING" matches while the exception keeps the
  // driver's spelling. The cast is needed because tolower is undefined for negative char values.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (!ok || (warningsAsErrors && lower.find("warning") != std::string::npos))
    throw EKRTShader(std::string(className) + ": " + log);
  AttachShader(shader);
}

void TKRTProgramHandle::AttachShader(const TKRTShaderHandle& shader) { glAttachObjectARB(Name(), shader.Name()); }

// Call once the shaders are attached; uniform locations can be asked for only after a successful
// link.
bool TKRTProgramHandle::LinkProgram() {
  glLinkProgramARB(Name());
  GLint status = 0;
  glGetObjectParameterivARB(Name(), GL_OBJECT_LINK_STATUS_ARB, &status);
  return status != 0;
}

// GL validates against its current state, so the answer holds only for the state set up at the
// time of the call.
bool TKRTProgramHandle::ValidateProgram() {
  glValidateProgramARB(Name());
  GLint status = 0;
  glGetObjectParameterivARB(Name(), GL_OBJECT_VALIDATE_STATUS_ARB, &status);
  return status != 0;
}

GLint TKRTProgramHandle::GetAttribLocation(const std::string& name) {
  return glGetAttribLocationARB(Name(), name.c_str());
}

// Returns -1 for a name that is not an active uniform. GL ignores writes to location -1, so
// setting such a uniform by name has no effect and raises no error.
GLint TKRTProgramHandle::GetUniformLocation(const std::string& name) {
  return glGetUniformLocationARB(Name(), name.c_str());
}

void TKRTProgramHandle::UseProgram() { glUseProgramObjectARB(Name()); }
// Goes back to no program at all, not to one that was in use before UseProgram.
void TKRTProgramHandle::EndUseProgram() { glUseProgramObjectARB(0); }

// The uniform setters write to the program in use, whichever handle they are called on, so call
// UseProgram first. The variants by name look the location up on each call; the At variants take
// one the caller has kept.
void TKRTProgramHandle::SetUniform1f(const std::string& name, float value) {
  SetUniform1fAt(GetUniformLocation(name), value);
}
void TKRTProgramHandle::SetUniform1i(const std::string& name, int32_t value) {
  SetUniform1iAt(GetUniformLocation(name), value);
}
void TKRTProgramHandle::SetUniform2f(const std::string& name, const TTexPoint& value) {
  SetUniform2fAt(GetUniformLocation(name), value);
}
void TKRTProgramHandle::SetUniform4f(const std::string& name, const TVector4f& value) {
  SetUniform4fAt(GetUniformLocation(name), value);
}
void TKRTProgramHandle::SetUniform1fAt(GLint location, float value) { glUniform1fARB(location, value); }
void TKRTProgramHandle::SetUniform1iAt(GLint location, int32_t value) { glUniform1iARB(location, value); }
void TKRTProgramHandle::SetUniform2fAt(GLint location, const TTexPoint& value) {
  glUniform2fARB(location, value.x, value.y);
}
void TKRTProgramHandle::SetUniform3fAt(GLint location, const TVec3f& value) {
  glUniform3fARB(location, value.x, value.y, value.z);
}
void TKRTProgramHandle::SetUniform4fAt(GLint location, const TVector4f& value) {
  glUniform4fARB(location, value.x, value.y, value.z, value.w);
}
void TKRTProgramHandle::SetUniformMatrix4At(GLint location, const TMat4f& value) {
  // GL_FALSE means no transposing: GL reads the 16 floats as column-major, in their order in
  // memory.
  glUniformMatrix4fvARB(location, 1, GL_FALSE, value.data());
}

// ---------------------------------------------------------------------------
// Render buffers

GLuint TKRTRBOHandle::DoCreateGLObject() {
  GLuint n = 0;
  if (glGenRenderbuffersEXT) glGenRenderbuffersEXT(1, &n);
  return n;
}

void TKRTRBOHandle::DoDeleteGLObject() {
  glGetError();
  GLuint n = Name();
  // While GLSkipRelease is set the GL object is left undeleted, but Release still clears the name.
  if (!GLSkipRelease() && glDeleteRenderbuffersEXT) glDeleteRenderbuffersEXT(1, &n);
  storageDefined_ = false;
  GLCheckError();
}

GLuint TKRTRBOHandle::PrepareStorage() {
  if (Name() == 0) Allocate();
  // Returns 0 when allocation failed, and skips the binding when the storage already fits the
  // current settings.
  if (Name() == 0 || storageDefined_) return Name();
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, Name());
  // Single-sampled storage is used when asked for, when multisampling or blitting is missing, or
  // on the vendor and driver builds tested last, whatever mode was set.
  bool single = multisample_ == 1 || !(GLCaps.EXT_framebuffer_multisample && GLCaps.EXT_framebuffer_blit) ||
                (GLGetVendorID() == 2 && AdapterSubVersionBuild > 131090);
  if (single) {
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, storageFormat_, width_, height_);
  } else {
    GLint max = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &max);
    // (samples, coverage samples) by the multisample mode and the maximum;
    // samples 0 means single-sampled, coverage 0 means plain multisample.
    int samples = 0, coverage = 0;
    // The mode's sample count is lowered to what the driver offers: mode 5 with a maximum of 4
    // gives samples 4 and coverage 4, with a maximum of 2 it gives 2 and 2, and with 1 it gives 0,
    // so plain storage.
    switch (multisample_) {
      case 2:
        samples = max >= 2 ? 2 : 0;
        break;
      case 3:
        samples = max >= 2 ? 2 : 0, coverage = samples;
        break;
      case 4:
        samples = max >= 4 ? 4 : (max >= 2 ? 2 : 0);
        break;
      case 5:
        samples = max >= 4 ? 4 : (max >= 2 ? 2 : 0), coverage = samples;
        break;
      default:
        // Negative, so that neither branch below runs.
        samples = -1;
        break;  // no storage defined
    }
    if (samples == 0) {
      glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, storageFormat_, width_, height_);
    } else if (samples > 0) {
      // The coverage count comes before the sample count in this call. Without the extension the
      // coverage modes fall back to plain multisampling with the same number of samples.
      if (coverage > 0 && GLCaps.NV_framebuffer_multisample_coverage && glRenderbufferStorageMultisampleCoverageNV)
        glRenderbufferStorageMultisampleCoverageNV(GL_RENDERBUFFER_EXT, coverage, samples, storageFormat_, width_,
                                                   height_);
      else
        glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, storageFormat_, width_, height_);
    }
  }
  storageDefined_ = true;
  return Name();
}

// The storage flag is cleared too, so that a handle used again allocates a new object and defines
// its storage anew.
void TKRTRBOHandle::Abandon() {
  glGetError();
  Forget();
  storageDefined_ = false;
  GLCheckError();
}

// ---------------------------------------------------------------------------
// Frame buffers

std::string FramebufferStatusText(GLenum status) {
  switch (status) {
    case GL_FRAMEBUFFER_COMPLETE_EXT:
      return "";
    case 0x8CD6:
      return "Incomplete attachment";
    case 0x8CD7:
      return "Missing attachment";
    case 0x8CD8:
      return "Duplicate attachment";
    case 0x8CD9:
      return "Incomplete dimensions";
    case 0x8CDA:
      return "Incomplete formats";
    case 0x8CDB:
      return "Incomplete draw buffer";
    case 0x8CDC:
      return "Incomplete read buffer";
    case 0x8CDD:
      return "Framebuffer unsupported";
    case 0x8D56:
      return "Incomplete multisample buffer";
    // Also covers 0, which GL returns when the status check itself fails.
    default:
      return "Framebuffer object status is invalid";
  }
}

GLuint TKRTFBOHandle::DoCreateGLObject() {
  GLuint n = 0;
  if (glGenFramebuffersEXT) glGenFramebuffersEXT(1, &n);
  return n;
}

// Leaves ownDepth_ alone: both callers have emptied it by then. An external depth buffer is only
// forgotten.
void TKRTFBOHandle::ClearState() {
  bound_ = false;
  depthBuffer_ = nullptr;
  depthBufferExternal_ = false;
  depthOnly_ = false;
}

void TKRTFBOHandle::DoDeleteGLObject() {
  glGetError();
  // Deletes the own render buffer through its handle's Release.
  ownDepth_.reset();
  GLuint n = Name();
  if (!GLSkipRelease() && glDeleteFramebuffersEXT) glDeleteFramebuffersEXT(1, &n);
  GLCheckError();
  ClearState();
}

void TKRTFBOHandle::Bind() {
  // Only the first Bind records the previous buffer, so repeated calls do not nest and one Unbind
  // undoes them all.
  if (!bound_) {
    GLint current = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &current);
    // With buffer 7 bound and this one named 3, Unbind goes back to 7. If 3 is already bound, 0 is
    // stored, or Unbind would leave this buffer bound.
    previous_ = GLuint(current) == Name() ? 0 : GLuint(current);
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Name());
  bound_ = true;
}

void TKRTFBOHandle::Unbind() {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, previous_);
  previous_ = 0;
  bound_ = false;
}

// The draw and read buffer setters change the frame buffer bound at the time, so Bind must come
// first.
void TKRTFBOHandle::SetDrawBuffer(GLenum buffer) { glDrawBuffer(buffer); }

void TKRTFBOHandle::SetDrawBuffers(int count, const GLenum* buffers) { glDrawBuffersARB(count, buffers); }

void TKRTFBOHandle::SetReadBuffer(GLenum buffer) { glReadBuffer(buffer); }

void TKRTFBOHandle::AttachRenderBuffer(GLenum attachment, TKRTRBOHandle* buffer) {
  if (!buffer) return;
  // A render buffer without storage would make the frame buffer incomplete.
  if (!buffer->StorageDefined()) buffer->PrepareStorage();
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT, buffer->Name());
}

TKRTRBOHandle* TKRTFBOHandle::CreateDepthBuffer(GLenum attachment, GLenum format, int32_t width, int32_t height) {
  // Replaces and deletes an earlier own buffer, so a pointer returned before is no longer valid.
  // The GL object is made later, when AttachRenderBuffer prepares the storage.
  ownDepth_ = std::make_unique<TKRTRBOHandle>();
  ownDepth_->SetStorageFormat(format);
  ownDepth_->SetWidth(width);
  ownDepth_->SetHeight(height);
  depthBuffer_ = ownDepth_.get();
  AttachRenderBuffer(attachment, depthBuffer_);
  return depthBuffer_;
}

void TKRTFBOHandle::AttachTextureAt(GLenum attachment, GLenum target, GLuint texture) {
  // Mipmap level 0 is attached in each case, and slice 0 of a 3D texture. The last branch also
  // takes cube map faces, which GL treats as 2D targets.
  if (target == GL_TEXTURE_1D)
    glFramebufferTexture1DEXT(GL_FRAMEBUFFER_EXT, attachment, target, texture, 0);
  else if (target == GL_TEXTURE_3D)
    glFramebufferTexture3DEXT(GL_FRAMEBUFFER_EXT, attachment, target, texture, 0, 0);
  else
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, target, texture, 0);
}

// Leaves the frame buffer bound for the caller, who attaches textures and then calls Unbind. With
// depthOnly and no external buffer nothing is attached here, because the texture will supply the
// depth.
void TKRTFBOHandle::PrepareAttach(int32_t width, int32_t height, TKRTRBOHandle* externalDepth, bool depthOnly) {
  if (Name() == 0) Allocate();
  ownDepth_.reset();
  depthBuffer_ = externalDepth;
  depthBufferExternal_ = externalDepth != nullptr;
  depthOnly_ = depthOnly;
  Bind();
  if (!externalDepth && !depthOnly) {
    CreateDepthBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT24, width, height);
  } else if (externalDepth) {
    // A changed size clears the storage flag, so the attach below defines the storage again: a 512
    // x 512 buffer given 256 x 256 is redefined, one already of that size is kept.
    externalDepth->SetWidth(width);
    externalDepth->SetHeight(height);
    AttachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, externalDepth);
  }
}

void TKRTFBOHandle::AttachTexture(GLenum target, GLuint texture, int32_t width, int32_t height,
                                  TKRTRBOHandle* externalDepth, bool depthOnly) {
  PrepareAttach(width, height, externalDepth, depthOnly);
  AttachTextureAt(depthOnly ? GL_DEPTH_ATTACHMENT_EXT : GL_COLOR_ATTACHMENT0_EXT, target, texture);
  if (depthOnly) {
    // There is no colour attachment in this case; the buffers are set to none before the status
    // check, since naming a missing attachment would make the frame buffer incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
  CheckStatus();
  Unbind();
}

void TKRTFBOHandle::AttachColorAndDepth(GLenum target, GLuint depthTexture, GLuint colorTexture, int32_t width,
                                        int32_t height, TKRTRBOHandle* externalDepth) {
  PrepareAttach(width, height, externalDepth, false);
  // An attachment point holds one object, so the depth texture displaces the render buffer
  // PrepareAttach put there. DepthBuffer() still returns that render buffer.
  AttachTextureAt(GL_DEPTH_ATTACHMENT_EXT, target, depthTexture);
  AttachTextureAt(GL_COLOR_ATTACHMENT0_EXT, target, colorTexture);
  CheckStatus();
  Unbind();
}

// Tests the frame buffer bound at the time, though the log names this handle, so call it between
// Bind and Unbind.
GLenum TKRTFBOHandle::CheckStatus() {
  GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT)
    LogError("Framebuffer " + std::to_string(Name()) + ": " + FramebufferStatusText(status));
  return status;
}

// Deletes an own buffer but only forgets an external one, which belongs to the caller.
void TKRTFBOHandle::FreeDepthBuffer() {
  ownDepth_.reset();
  depthBuffer_ = nullptr;
}

void TKRTFBOHandle::Abandon() {
  glGetError();
  if (ownDepth_) {
    // Must come before the reset, or the depth handle's destructor would delete its GL object.
    ownDepth_->Abandon();
    ownDepth_.reset();
  }
  GLCheckError();
  Forget();
  ClearState();
}

}  // namespace engine
