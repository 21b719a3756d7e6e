/*
 * Routes texture-coordinate, texture-generation and texture-enable calls to no unit, the first,
 * the second, both, or a chosen list, by swapping a set of function pointers. Callers pick a mode
 * through the setters; the request passes the second-unit block, then SwitchTo either records it
 * inside an update block or installs the matching functions. All of this works on the one shared
 * routing record, which has no locking. Functions that select a unit for Second, Dual or Arbitrary
 * select unit 0 again at the end, so they suit callers that work with unit 0 active.
 */
#include "render/images/texcoord_mapping.h"
#include "render/context/opengl.h"

#include <algorithm>

namespace engine {

namespace {

struct TRouting {
  // The mode whose functions are installed. Its initial value must agree with the Null functions
  // the pointers start with, because SwitchTo skips installation when the mode is unchanged.
  TMapTexCoordMode CurrentMode = TMapTexCoordMode::mtcmNull;
  // Meaningful only while UpdateCount is above 0; the outermost BeginTexCoordUpdate sets it
  // afresh.
  TMapTexCoordMode RequestedMode = TMapTexCoordMode::mtcmNull;
  int32_t UpdateCount = 0;
  // GL_TEXTURE0-based unit names. The Arbitrary functions read the list on every call, so a new
  // list takes effect without reinstalling anything.
  std::vector<uint32_t> ArbitraryUnits;
  std::vector<TMapTexCoordMode> ModeStack;
  bool SecondUnitBlocked = false;
} routing;

// Indexed by the enum's value, so the order must follow TMapTexCoordMode; the assertion below
// checks only the count.
const char* const kModeNames[] = {"mtcmUndefined", "mtcmNull", "mtcmMain", "mtcmDual", "mtcmSecond", "mtcmArbitrary"};
static_assert(sizeof kModeNames / sizeof kModeNames[0] == 6);

// One family of texture-coordinate calls: the plain entry point, and the
// multi-texture one that takes the unit first.
#define KRT_COORD_FAMILY(NAME, PLAIN, MULTI, PARAMS, ...)                  \
  void NAME##Null PARAMS {}                                                \
  void NAME##Main PARAMS { PLAIN(__VA_ARGS__); }                           \
  void NAME##Second PARAMS { MULTI(GL_TEXTURE1, __VA_ARGS__); }            \
  void NAME##Dual PARAMS {                                                 \
    PLAIN(__VA_ARGS__);                                                    \
    MULTI(GL_TEXTURE1, __VA_ARGS__);                                       \
  }                                                                        \
  void NAME##Arbitrary PARAMS {                                            \
    for (uint32_t unit : routing.ArbitraryUnits) MULTI(unit, __VA_ARGS__); \
  }

// One family of calls that act on the selected unit: SELECT picks it (the
// active or the client active texture unit); unit 0 is selected afterwards.
#define KRT_UNIT_FAMILY(NAME, PLAIN, SELECT, PARAMS, ...) \
  void NAME##Null PARAMS {}                               \
  void NAME##Main PARAMS { PLAIN(__VA_ARGS__); }          \
  void NAME##Second PARAMS {                              \
    SELECT(GL_TEXTURE1);                                  \
    PLAIN(__VA_ARGS__);                                   \
    SELECT(GL_TEXTURE0);                                  \
  }                                                       \
  void NAME##Dual PARAMS {                                \
    PLAIN(__VA_ARGS__);                                   \
    NAME##Second(__VA_ARGS__);                            \
  }                                                       \
  void NAME##Arbitrary PARAMS {                           \
    for (uint32_t unit : routing.ArbitraryUnits) {        \
      SELECT(unit);                                       \
      PLAIN(__VA_ARGS__);                                 \
    }                                                     \
    SELECT(GL_TEXTURE0);                                  \
  }

// The Null calls ignore their parameters.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
KRT_COORD_FAMILY(TexCoord2f, glTexCoord2f, glMultiTexCoord2fARB, (GLfloat s, GLfloat t), s, t)
KRT_COORD_FAMILY(TexCoord2fv, glTexCoord2fv, glMultiTexCoord2fvARB, (const GLfloat* v), v)
KRT_COORD_FAMILY(TexCoord3f, glTexCoord3f, glMultiTexCoord3fARB, (GLfloat s, GLfloat t, GLfloat r), s, t, r)
KRT_COORD_FAMILY(TexCoord3fv, glTexCoord3fv, glMultiTexCoord3fvARB, (const GLfloat* v), v)
KRT_COORD_FAMILY(TexCoord4f, glTexCoord4f, glMultiTexCoord4fARB, (GLfloat s, GLfloat t, GLfloat r, GLfloat q), s, t, r,
                 q)
KRT_COORD_FAMILY(TexCoord4fv, glTexCoord4fv, glMultiTexCoord4fvARB, (const GLfloat* v), v)
KRT_UNIT_FAMILY(TexGenf, glTexGenf, glActiveTextureARB, (GLenum c, GLenum p, GLfloat v), c, p, v)
KRT_UNIT_FAMILY(TexGenfv, glTexGenfv, glActiveTextureARB, (GLenum c, GLenum p, const GLfloat* v), c, p, v)
KRT_UNIT_FAMILY(TexGeni, glTexGeni, glActiveTextureARB, (GLenum c, GLenum p, GLint v), c, p, v)
KRT_UNIT_FAMILY(TexGeniv, glTexGeniv, glActiveTextureARB, (GLenum c, GLenum p, const GLint* v), c, p, v)
KRT_UNIT_FAMILY(Enable, glEnable, glActiveTextureARB, (GLenum cap), cap)
KRT_UNIT_FAMILY(Disable, glDisable, glActiveTextureARB, (GLenum cap), cap)
KRT_UNIT_FAMILY(TexCoordPointer, glTexCoordPointer, glClientActiveTextureARB,
                (GLint size, GLenum type, GLsizei stride, const void* pointer), size, type, stride, pointer)
KRT_UNIT_FAMILY(EnableClientState, glEnableClientState, glClientActiveTextureARB, (GLenum a), a)
KRT_UNIT_FAMILY(DisableClientState, glDisableClientState, glClientActiveTextureARB, (GLenum a), a)

#pragma GCC diagnostic pop

#undef KRT_COORD_FAMILY
#undef KRT_UNIT_FAMILY

#define KRT_INSTALL(SUFFIX)                              \
  MappedTexCoord2f = TexCoord2f##SUFFIX;                 \
  MappedTexCoord2fv = TexCoord2fv##SUFFIX;               \
  MappedTexCoord3f = TexCoord3f##SUFFIX;                 \
  MappedTexCoord3fv = TexCoord3fv##SUFFIX;               \
  MappedTexCoord4f = TexCoord4f##SUFFIX;                 \
  MappedTexCoord4fv = TexCoord4fv##SUFFIX;               \
  MappedTexGenf = TexGenf##SUFFIX;                       \
  MappedTexGenfv = TexGenfv##SUFFIX;                     \
  MappedTexGeni = TexGeni##SUFFIX;                       \
  MappedTexGeniv = TexGeniv##SUFFIX;                     \
  MappedTexCoordPointer = TexCoordPointer##SUFFIX;       \
  MappedEnableClientState = EnableClientState##SUFFIX;   \
  MappedDisableClientState = DisableClientState##SUFFIX; \
  MappedEnable = Enable##SUFFIX;                         \
  MappedDisable = Disable##SUFFIX;

void Install(TMapTexCoordMode mode) {
  // All the pointers change together, so coordinates, generation, arrays and enables agree on
  // their units.
  switch (mode) {
    case TMapTexCoordMode::mtcmNull:
      KRT_INSTALL(Null) break;
    case TMapTexCoordMode::mtcmMain:
      KRT_INSTALL(Main) break;
    case TMapTexCoordMode::mtcmSecond:
      KRT_INSTALL(Second) break;
    case TMapTexCoordMode::mtcmDual:
      KRT_INSTALL(Dual) break;
    case TMapTexCoordMode::mtcmArbitrary:
      KRT_INSTALL(Arbitrary) break;
    // Keeps the installed functions. SetTexCoordMode drops this value before it can get here.
    case TMapTexCoordMode::mtcmUndefined:
      break;
  }
}
#undef KRT_INSTALL

// Steps 2 and 3 of a switch: record inside an update block, else install.
void SwitchTo(TMapTexCoordMode mode) {
  // Inside a block only the last request counts, so several switches cost at most one installation
  // when the block ends.
  if (routing.UpdateCount > 0) {
    routing.RequestedMode = mode;
    return;
  }
  if (routing.CurrentMode != mode) {
    routing.CurrentMode = mode;
    Install(mode);
  }
}

void SwitchBlocked(TMapTexCoordMode mode) {
  // With the second unit blocked, Dual shrinks to Main and Second to Null. The reduced mode is
  // what gets recorded, so GetTexCoordMode reports Main after a blocked request for Dual.
  if (routing.SecondUnitBlocked) {
    if (mode == TMapTexCoordMode::mtcmSecond) mode = TMapTexCoordMode::mtcmNull;
    if (mode == TMapTexCoordMode::mtcmDual) mode = TMapTexCoordMode::mtcmMain;
  }
  SwitchTo(mode);
}

}  // namespace

// Until somebody chooses, every mapped call does nothing.
void (*MappedTexCoord2f)(GLfloat, GLfloat) = TexCoord2fNull;
void (*MappedTexCoord2fv)(const GLfloat*) = TexCoord2fvNull;
void (*MappedTexCoord3f)(GLfloat, GLfloat, GLfloat) = TexCoord3fNull;
void (*MappedTexCoord3fv)(const GLfloat*) = TexCoord3fvNull;
void (*MappedTexCoord4f)(GLfloat, GLfloat, GLfloat, GLfloat) = TexCoord4fNull;
void (*MappedTexCoord4fv)(const GLfloat*) = TexCoord4fvNull;
void (*MappedTexGenf)(GLenum, GLenum, GLfloat) = TexGenfNull;
void (*MappedTexGenfv)(GLenum, GLenum, const GLfloat*) = TexGenfvNull;
void (*MappedTexGeni)(GLenum, GLenum, GLint) = TexGeniNull;
void (*MappedTexGeniv)(GLenum, GLenum, const GLint*) = TexGenivNull;
void (*MappedTexCoordPointer)(GLint, GLenum, GLsizei, const void*) = TexCoordPointerNull;
void (*MappedEnableClientState)(GLenum) = EnableClientStateNull;
void (*MappedDisableClientState)(GLenum) = DisableClientStateNull;
void (*MappedEnable)(GLenum) = EnableNull;
void (*MappedDisable)(GLenum) = DisableNull;

// The unsigned cast turns a negative value into a large one, so a single comparison rejects both
// ends.
const char* EnumName(TMapTexCoordMode mode) { return unsigned(mode) < 6 ? kModeNames[int(mode)] : ""; }

bool EnumFromName(std::string_view name, TMapTexCoordMode& value) {
  // The match is exact, including case, and value is left alone when no name fits.
  for (int i = 0; i < 6; ++i)
    if (name == kModeNames[i]) return value = TMapTexCoordMode(i), true;
  return false;
}

void SetTexCoordModeNull() { SwitchBlocked(TMapTexCoordMode::mtcmNull); }
void SetTexCoordModeMain() { SwitchBlocked(TMapTexCoordMode::mtcmMain); }
void SetTexCoordModeSecond() { SwitchBlocked(TMapTexCoordMode::mtcmSecond); }
void SetTexCoordModeDual() { SwitchBlocked(TMapTexCoordMode::mtcmDual); }

void SetTexCoordUnits(const std::vector<uint32_t>& units) {
  std::vector<uint32_t> kept;
  // Unit 1 is filtered here because this path goes straight to SwitchTo and bypasses
  // SwitchBlocked.
  for (uint32_t u : units)
    if (!(routing.SecondUnitBlocked && u == GL_TEXTURE1)) kept.push_back(u);
  // The list is replaced at once, even inside an update block; only the change of mode waits for
  // the end of the block.
  routing.ArbitraryUnits = std::move(kept);
  SwitchTo(TMapTexCoordMode::mtcmArbitrary);
}

void SetTexCoordUnitBits(int32_t mask) {
  std::vector<uint32_t> units;
  // Mask 5 gives GL_TEXTURE0 and GL_TEXTURE2; bits above 7 are dropped. Mask 1 still selects
  // mtcmArbitrary with one unit, not mtcmMain, and mask 0 leaves an empty list that reaches no
  // unit.
  for (int k = 0; k < 8; ++k)
    if (mask & (1 << k)) units.push_back(GL_TEXTURE0 + k);
  SetTexCoordUnits(units);
}

// In mtcmMain, adding mask 4 gives 4 | 1 = 5, so units 0 and 2 are served.
void AddTexCoordUnitBits(int32_t mask) { SetTexCoordUnitBits(mask | GetTexCoordUnitBits()); }

int32_t GetTexCoordUnitBits() {
  // Inside an update block the requested mode is the one to extend; otherwise a second
  // AddTexCoordUnitBits in the block would lose the units added by the first.
  TMapTexCoordMode mode = routing.UpdateCount > 0 ? routing.RequestedMode : routing.CurrentMode;
  switch (mode) {
    case TMapTexCoordMode::mtcmMain:
      return 1;
    case TMapTexCoordMode::mtcmDual:
      return 3;
    case TMapTexCoordMode::mtcmSecond:
      return 2;
    case TMapTexCoordMode::mtcmArbitrary: {
      int32_t bits = 0;
      for (uint32_t u : routing.ArbitraryUnits) {
        // A value below GL_TEXTURE0 wraps to a large unsigned number, and the test below skips it,
        // which also keeps the shift within 32 bits.
        uint32_t k = u - GL_TEXTURE0;
        if (k < 32) bits |= int32_t(1u << k);
      }
      return bits;
    }
    default:
      return 0;
  }
}

void BeginTexCoordUpdate() {
  if (routing.UpdateCount == 0) {
    routing.UpdateCount = 1;
    // Starting from the current mode lets a block that requests nothing end without a switch.
    // Nested blocks leave an earlier request standing.
    routing.RequestedMode = routing.CurrentMode;
  } else {
    ++routing.UpdateCount;
  }
}

void EndTexCoordUpdate() {
  // An end without a matching begin is ignored, so the count cannot go negative.
  if (routing.UpdateCount <= 0) return;
  // The count must reach 0 before SetTexCoordMode runs, or SwitchTo would record the request again
  // instead of installing it. Going through SetTexCoordMode applies the second-unit block as it
  // stands now.
  if (--routing.UpdateCount == 0 && routing.RequestedMode != routing.CurrentMode)
    SetTexCoordMode(routing.RequestedMode);
}

// Saves the installed mode, not one still waiting in an update block. The unit list is not part of
// the entry.
void PushTexCoordMode() { routing.ModeStack.push_back(routing.CurrentMode); }

void PopTexCoordMode() {
  // A pop with nothing saved does nothing. Inside an update block the restored mode is only
  // recorded, though its stack entry is gone.
  if (routing.ModeStack.empty()) return;
  TMapTexCoordMode mode = routing.ModeStack.back();
  SetTexCoordMode(mode);
  routing.ModeStack.pop_back();
}

void SetTexCoordMode(TMapTexCoordMode mode) {
  switch (mode) {
    case TMapTexCoordMode::mtcmNull:
      SetTexCoordModeNull();
      break;
    case TMapTexCoordMode::mtcmMain:
      SetTexCoordModeMain();
      break;
    case TMapTexCoordMode::mtcmSecond:
      SetTexCoordModeSecond();
      break;
    case TMapTexCoordMode::mtcmDual:
      SetTexCoordModeDual();
      break;
    case TMapTexCoordMode::mtcmArbitrary:
      // Passing the present list through SetTexCoordUnits filters it again, in case the second
      // unit was blocked after the list was set.
      SetTexCoordUnits(std::vector<uint32_t>(routing.ArbitraryUnits));
      break;
    case TMapTexCoordMode::mtcmUndefined:
      break;
  }
}

// Only the flag changes here. Functions already installed for Second or Dual keep reaching unit 1
// until the next switch, and unblocking does not bring back a mode that was reduced.
void BlockSecondUnit() { routing.SecondUnitBlocked = true; }
void UnblockSecondUnit() { routing.SecondUnitBlocked = false; }

// Inside an update block this is still the mode from before the block, unlike GetTexCoordUnitBits,
// which follows the request.
TMapTexCoordMode GetTexCoordMode() { return routing.CurrentMode; }
bool TexCoordSecondUnitBlocked() { return routing.SecondUnitBlocked; }
// Refers to the live list, so its contents change with the next SetTexCoordUnits; copy it to keep
// a snapshot.
const std::vector<uint32_t>& TexCoordArbitraryUnits() { return routing.ArbitraryUnits; }

}  // namespace engine
