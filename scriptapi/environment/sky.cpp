// The sky table: the environment itself, the air (weather and wind), the
// cloud layer, the sky dome, the particle cubes, the sun's lens flare and
// the colour tables, rows 1..62 of the family.
#include "base/files/fileio.h"
#include "environment/environment.h"
#include "environment/sky/air.h"
#include "environment/sky/clouds.h"
#include "environment/sky/colortables.h"
#include "environment/sky/particlecubes.h"
#include "environment/sky/skydome.h"
#include "scriptapi/environment/routines_internal.h"

namespace engine::scriptapi {

namespace environmentapi {

TXAir* ScriptAir() {
  TXEnvironment* environment = ScriptEnvironment();
  return environment ? &environment->Air() : nullptr;
}
TXCloudsBlock* ScriptClouds() {
  TXEnvironment* environment = ScriptEnvironment();
  return environment ? environment->CloudsBlock() : nullptr;
}
TXSkyDome* ScriptSkyDome() {
  TXEnvironment* environment = ScriptEnvironment();
  return environment ? environment->SkyDome() : nullptr;
}
TXParticleCubeManager* ScriptParticleCubes() {
  TXEnvironment* environment = ScriptEnvironment();
  return environment ? &environment->ParticleCubeManager() : nullptr;
}
TXColorTableInterface* ScriptColorTables() {
  TXEnvironment* environment = ScriptEnvironment();
  return environment ? &environment->ColorTableInterface() : nullptr;
}

namespace {

// ---------------------------------------------------------------------------
// The wind: scripts pass x, y and z; the fourth component is 0, as the
// air's own horizontal random targets have it.

void SetWindVector(float x, float y, float z) noexcept {
  Act<void>(ScriptAir(), [&](TXAir& air) { air.WindVector = TVector4f{x, y, z, 0}; });
}
void WindVector(float* x, float* y, float* z) noexcept {
  Act<void>(ScriptAir(), [&](TXAir& air) { *x = air.WindVector.x, *y = air.WindVector.y, *z = air.WindVector.z; });
}
void SetWindVectorTarget(float x, float y, float z) noexcept {
  Act<void>(ScriptAir(), [&](TXAir& air) { air.SetWindVectorTarget(TVector4f{x, y, z, 0}); });
}
void WindVectorTarget(float* x, float* y, float* z) noexcept {
  Act<void>(ScriptAir(), [&](TXAir& air) {
    const TVector4f& v = air.WindVectorTarget();
    *x = v.x, *y = v.y, *z = v.z;
  });
}

void MakeRandomClouds() noexcept {
  Act<void>(ScriptClouds(), [](TXCloudsBlock& clouds) { clouds.MakeRandomClouds(); });
}

// ---------------------------------------------------------------------------
// Particle cubes: an index outside the list and an unknown name (ASCII
// case ignored, the first match) name no cube.

TXParticleCube* CubeAt(int32_t index) {
  TXParticleCubeManager* cubes = ScriptParticleCubes();
  return cubes && index >= 0 && index < cubes->Count() ? cubes->Items(index) : nullptr;
}
TXParticleCube* CubeNamed(TScriptStringRef name) {
  TXParticleCubeManager* cubes = ScriptParticleCubes();
  return cubes ? cubes->FindByName(name.view()) : nullptr;
}

int32_t CubeCount() noexcept {
  return Act<int32_t>(ScriptParticleCubes(), [](auto& c) { return c.Count(); });
}
void CubeNameAt(TScriptString* result, int32_t index) noexcept {
  ActText(result, CubeAt(index), [](TXParticleCube& cube) { return cube.Name; });
}
int32_t CubeIndexOf(TScriptStringRef name) noexcept {
  return Act<int32_t>(
      ScriptParticleCubes(), [&](TXParticleCubeManager& c) { return c.IndexOfName(name.view()); }, -1);
}
void SetCubeVisibleNamed(TScriptStringRef name, int32_t visible) noexcept {
  Act<void>(CubeNamed(name), [&](TXParticleCube& cube) { cube.SetVisible(ArgBool(visible)); });
}
bool CubeVisibleNamed(TScriptStringRef name) noexcept {
  return Act<bool>(CubeNamed(name), [](TXParticleCube& cube) { return cube.Visible(); });
}
void SetCubeVisibleAt(int32_t index, int32_t visible) noexcept {
  Act<void>(CubeAt(index), [&](TXParticleCube& cube) { cube.SetVisible(ArgBool(visible)); });
}
bool CubeVisibleAt(int32_t index) noexcept {
  return Act<bool>(CubeAt(index), [](TXParticleCube& cube) { return cube.Visible(); });
}
// The by-name setter does what its by-index twin does: a script that
// switches a cube off by its name expects it to stop.
void SetCubeActiveNamed(TScriptStringRef name, int32_t active) noexcept {
  Act<void>(CubeNamed(name), [&](TXParticleCube& cube) { cube.Active = ArgBool(active); });
}
bool CubeActiveNamed(TScriptStringRef name) noexcept {
  return Act<bool>(CubeNamed(name), [](TXParticleCube& cube) { return cube.Active; });
}
void SetCubeActiveAt(int32_t index, int32_t active) noexcept {
  Act<void>(CubeAt(index), [&](TXParticleCube& cube) { cube.Active = ArgBool(active); });
}
bool CubeActiveAt(int32_t index) noexcept {
  return Act<bool>(CubeAt(index), [](TXParticleCube& cube) { return cube.Active; });
}

// ---------------------------------------------------------------------------
// The lens flare: a name from a script is read only inside the game's data
// tree; an absolute name or one that climbs out of it changes nothing, as
// a missing file does (and neither is logged).

// Loose or in a mounted pack, asked without the file layer's log line.
bool Readable(const std::string& name) {
  TKRTApplicationFileIO* files = ApplicationFileIO();
  return DiskFileExists(name) || (files && files->FileExistsAnywhere(name));
}

void SetLensFlareFile(TScriptStringRef name) noexcept {
  if (!IsRelativeInsideName(name.view()) || !Readable(name.str())) return;
  Act<void>(ScriptEnvironment(), [&](TXEnvironment& e) { e.LoadLensFlareFromFile(name.str()); });
}
void LensFlareFile(TScriptString* result) noexcept {
  ActText(result, ScriptEnvironment(), [](TXEnvironment& e) { return e.LensFlareFileName(); });
}

using K = THandleKind;
using E = TXEnvironment;
using A = TXAir;
using C = TXCloudsBlock;
using D = TXSkyDome;
using T = TXColorTableInterface;

// Rows that answer -1 without their target.
constexpr TApiFailure kMinusOne{K::None, 0, -1, TVarsOnFailure::Left, ""};

template <auto Member>
constexpr auto EnvGet = &Get<&ScriptEnvironment, Member>;
template <auto Member>
constexpr auto EnvSet = &Set<&ScriptEnvironment, Member>;
template <auto Member>
constexpr auto AirGet = &Get<&ScriptAir, Member>;
template <auto Member>
constexpr auto AirSet = &Set<&ScriptAir, Member>;
template <auto Member>
constexpr auto CloudsGet = &Get<&ScriptClouds, Member>;
template <auto Member>
constexpr auto CloudsSet = &Set<&ScriptClouds, Member>;
template <auto Member>
constexpr auto DomeGet = &Get<&ScriptSkyDome, Member>;
template <auto Member>
constexpr auto DomeSet = &Set<&ScriptSkyDome, Member>;

const TApiRow kRows[] = {
    Row<EnvSet<&E::EnvironmentVisible>>(1, "procedure SetEnvironmentVisible(Visible: boolean)"),
    Row<EnvGet<&E::EnvironmentVisible>>(2, "function GetEnvironmentVisible(): Boolean"),
    Row<EnvSet<&E::Active>>(3, "procedure SetEnvironmentActive(Active: boolean)"),
    Row<EnvGet<&E::Active>>(4, "function GetEnvironmentActive(): Boolean"),
    Row<AirSet<&A::SetWeather>>(5, "procedure SetAirWeather(Weather: Integer)"),
    Row<AirGet<&A::Weather>>(6, "function GetAirWeather(): Integer"),
    Row<AirSet<&A::SetWeatherTarget>>(7, "procedure SetAirWeatherTarget(WeatherTarget: Integer)"),
    Row<AirGet<&A::WeatherTarget>>(8, "function GetAirWeatherTarget(): Integer"),
    Row<AirSet<&A::SetWeatherIntervalTarget>>(9,
                                              "procedure SetAirWeatherIntervalTarget(WeatherIntervalTarget: integer)"),
    Row<AirGet<&A::WeatherIntervalTarget>>(10, "function GetAirWeatherIntervalTarget(): integer"),
    Row<AirSet<&A::WeatherRandom>>(11, "procedure SetAirWeatherRandom(WeatherRandom: boolean)"),
    Row<AirGet<&A::WeatherRandom>>(12, "function GetAirWeatherRandom(): boolean"),
    Row<AirSet<&A::WeatherRandomStart>>(13, "procedure SetAirWeatherRandomStart(WeatherRandomStart: integer)"),
    Row<AirGet<&A::WeatherRandomStart>>(14, "function GetAirWeatherRandomStart : Integer"),
    Row<AirSet<&A::WeatherRandomEnd>>(15, "procedure SetAirWeatherRandomEnd(WeatherRandomEnd: integer)"),
    Row<AirGet<&A::WeatherRandomEnd>>(16, "function GetAirWeatherRandomEnd : Integer"),
    Row<&SetWindVector>(17, "procedure SetAirWindVector(X: Float; Y: Float; Z: Float)"),
    Row<&WindVector>(18, "procedure GetAirWindVector(var X, Y, Z: Float)"),
    Row<&SetWindVectorTarget>(19, "procedure SetAirWindVectorTarget(X: Float; Y: Float; Z: Float)"),
    Row<&WindVectorTarget>(20, "procedure GetAirWindVectorTarget(var X, Y, Z: Float)"),
    Row<AirSet<&A::SetWindIntervalTarget>>(21, "procedure SetAirWindIntervalTarget(WindIntervalTarget: integer)"),
    Row<AirGet<&A::WindIntervalTarget>>(22, "function GetAirWindIntervalTarget(): integer"),
    Row<AirSet<&A::WindRandom>>(23, "procedure SetAirWindRandom(WindRandom: boolean)"),
    Row<AirGet<&A::WindRandom>>(24, "function GetAirWindRandom(): boolean"),
    Row<AirSet<&A::Active>>(25, "procedure SetAirActive(Active: boolean)"),
    Row<AirGet<&A::Active>>(26, "function GetAirActive(): boolean"),
    Row<CloudsSet<&C::SpeedFactor>>(27, "procedure SetCloudsSpeedFactor(f : Float)"),
    Row<CloudsGet<&C::SpeedFactor>>(28, "function GetCloudsSpeedFactor(): Float"),
    Row<CloudsSet<&C::SetVisible>>(29, "procedure SetCloudsVisible(Visible: boolean)"),
    Row<CloudsGet<&C::Visible>>(30, "function GetCloudsVisible(): Boolean"),
    Row<CloudsSet<&C::Active>>(31, "procedure SetCloudsActive(Active: boolean)"),
    Row<CloudsGet<&C::Active>>(32, "function GetCloudsActive(): Boolean"),
    Row<CloudsSet<&C::Horizont>>(33, "procedure SetCloudsHorizont(Horizont : Float)"),
    Row<CloudsGet<&C::Horizont>>(34, "function GetCloudsHorizont : Float"),
    Row<CloudsSet<&C::Height>>(35, "procedure SetCloudsHeight(Height : Float)"),
    Row<CloudsGet<&C::Height>>(36, "function GetCloudsHeight : Float"),
    Row<CloudsSet<&C::FogDensity>>(37, "procedure SetCloudsFogDensity(FogDensity : Float)"),
    Row<CloudsGet<&C::FogDensity>>(38, "function GetCloudsFogDensity : Float"),
    Row<&MakeRandomClouds>(39, "procedure MakeRandomClouds"),
    Row<DomeSet<&D::DomeVisible>>(40, "procedure SetSkyDomeVisible(Visible: boolean)"),
    Row<DomeGet<&D::DomeVisible>>(41, "function GetSkyDomeVisible(): Boolean"),
    Row<DomeSet<&D::Active>>(42, "procedure SetSkyDomeActive(Active: boolean)"),
    Row<DomeGet<&D::Active>>(43, "function GetSkyDomeActive(): Boolean"),
    Row<&CubeCount>(44, "function GetParticleCubesCount(): Integer"),
    Row<&CubeNameAt>(45, "function GetParticleCubeNameByIndex(Index: Integer): String"),
    Row<&CubeIndexOf>(46, "function GetParticleCubeIndexByName(const Name: String): Integer", kMinusOne),
    Row<&SetCubeVisibleNamed>(47, "procedure SetParticleCubeVisbleByName(const Name: String; Visible: boolean)"),
    Row<&CubeVisibleNamed>(48, "function GetParticleCubeVisbleByName(const Name: String): Boolean"),
    Row<&SetCubeVisibleAt>(49, "procedure SetParticleCubeVisbleByIndex(Index: Integer; Visible: boolean)"),
    Row<&CubeVisibleAt>(50, "function GetParticleCubeVisbleByIndex(Index: Integer): Boolean"),
    Row<&CubeActiveNamed>(51, "function GetParticleCubeActiveByName(const Name: String): Boolean"),
    Row<&SetCubeActiveNamed>(52, "procedure SetParticleCubeActiveByName(const Name: String; Active: boolean)"),
    Row<&SetCubeActiveAt>(53, "procedure SetParticleCubeActiveByIndex(Index: Integer; Active: boolean)"),
    Row<&CubeActiveAt>(54, "function GetParticleCubeActiveByIndex(Index: Integer): Boolean"),
    Row<EnvSet<&E::LensFlareAngle>>(55, "procedure SetLensFlareAngle(angle : Float)"),
    Row<EnvGet<&E::LensFlareAngle>>(56, "function GetLensFlareAngle : Float"),
    Row<EnvSet<&E::LensFlareZOffset>>(57, "procedure SetLensFlareZOffset(zoffset : Float)"),
    Row<EnvGet<&E::LensFlareZOffset>>(58, "function GetLensFlareZOffset : Float"),
    Row<&SetLensFlareFile>(59, "procedure SetLensFlareFileName(fileName : String)"),
    Row<&LensFlareFile>(60, "function GetLensFlareFileName : String"),
    Row<&Set<&ScriptColorTables, &T::SetCurrTableInd>>(61, "procedure SetCurrentColorTableIndex(index : Integer)"),
    Row<&Get<&ScriptColorTables, &T::CurrTableInd>>(62, "function GetCurrentColorTableIndex : Integer"),
};
static_assert(std::size(kRows) == 62, "the sky table has 62 rows");

}  // namespace
}  // namespace environmentapi

TApiTable SkyRows() { return environmentapi::kRows; }

}  // namespace engine::scriptapi
