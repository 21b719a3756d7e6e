// Texture-coordinate routing. Geometry code sends texture coordinates,
// coordinate generation, coordinate arrays and texture enables through the
// fifteen mapped calls below; the routing mode, chosen by the material that
// binds, decides which texture units each call reaches, so geometry is sent
// once and feeds every unit the material uses.
//
// Modes: mtcmNull (nothing), mtcmMain (the plain entry points), mtcmSecond
// (unit 1), mtcmDual (units 0 and 1), mtcmArbitrary (a list of units, read
// at each call). Generation, enable and array calls that select a unit
// leave unit 0 selected when they return. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/context/gltypes.h"

namespace engine {

enum class TMapTexCoordMode : uint8_t { mtcmUndefined, mtcmNull, mtcmMain, mtcmDual, mtcmSecond, mtcmArbitrary };
const char* EnumName(TMapTexCoordMode mode);
// False (value unchanged) for an unknown name.
bool EnumFromName(std::string_view name, TMapTexCoordMode& value);

// The mapped calls, each with the parameters of the entry point in its name.
extern void (*MappedTexCoord2f)(GLfloat s, GLfloat t);
extern void (*MappedTexCoord2fv)(const GLfloat* v);
extern void (*MappedTexCoord3f)(GLfloat s, GLfloat t, GLfloat r);
extern void (*MappedTexCoord3fv)(const GLfloat* v);
extern void (*MappedTexCoord4f)(GLfloat s, GLfloat t, GLfloat r, GLfloat q);
extern void (*MappedTexCoord4fv)(const GLfloat* v);
extern void (*MappedTexGenf)(GLenum coord, GLenum pname, GLfloat param);
extern void (*MappedTexGenfv)(GLenum coord, GLenum pname, const GLfloat* params);
extern void (*MappedTexGeni)(GLenum coord, GLenum pname, GLint param);
extern void (*MappedTexGeniv)(GLenum coord, GLenum pname, const GLint* params);
extern void (*MappedTexCoordPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer);
extern void (*MappedEnableClientState)(GLenum array);
extern void (*MappedDisableClientState)(GLenum array);
extern void (*MappedEnable)(GLenum cap);
extern void (*MappedDisable)(GLenum cap);

void SetTexCoordModeNull();
void SetTexCoordModeMain();
void SetTexCoordModeSecond();
void SetTexCoordModeDual();
// The units (GL_TEXTURE0 + k), in order; unit 1 is left out while the
// second unit is blocked. Takes effect at once, also inside an update block.
void SetTexCoordUnits(const std::vector<uint32_t>& units);
// Units 0 to 7 by bit, ascending; higher bits are ignored.
void SetTexCoordUnitBits(int32_t mask);
void AddTexCoordUnitBits(int32_t mask);
// The unit mask of the effective mode (the requested one inside an update block).
int32_t GetTexCoordUnitBits();
// Inside a block, switches are only recorded; the outermost end installs
// the last requested mode when it differs from the one in force.
void BeginTexCoordUpdate();
void EndTexCoordUpdate();
void PushTexCoordMode();
// Applies and removes the top saved mode; nothing on an empty stack.
void PopTexCoordMode();
void SetTexCoordMode(TMapTexCoordMode mode);
// While blocked, unit 1 receives no routed calls: Second becomes Null and
// Dual becomes Main at the next switch.
void BlockSecondUnit();
void UnblockSecondUnit();

TMapTexCoordMode GetTexCoordMode();
bool TexCoordSecondUnitBlocked();
const std::vector<uint32_t>& TexCoordArbitraryUnits();

}  // namespace engine
