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
#include "scriptapi/frame/roles.h"

namespace engine::scriptapi {

namespace environmentapi {

// Carries out script calls on the sky: it finds the bound environment, takes the part a row is
// about and reads or changes it there. The Script finders answer null when the environment or the
// part is missing, and Act and ActText then skip the work and give the default. Plain properties
// need no routine of their own, since Get and Set build one from a finder and a member; wind
// vectors, cubes and the flare file have handwritten ones. kRows lists both kinds in registration
// order and SkyRows hands it out.
TXAir* ScriptAir() {
  TXEnvironment* environment = BoundEnvironment();
  return environment ? &environment->Air() : nullptr;
}
// CloudsBlock() answers a pointer, passed on as it is, so the result can be null even with an
// environment. The air, the particle cubes and the colour tables come as references and lack only
// when the environment does.
TXCloudsBlock* ScriptClouds() {
  TXEnvironment* environment = BoundEnvironment();
  return environment ? environment->CloudsBlock() : nullptr;
}
// Like the clouds, the dome is an optional part: null from SkyDome() reaches the callers as a
// missing target.
TXSkyDome* ScriptSkyDome() {
  TXEnvironment* environment = BoundEnvironment();
  return environment ? environment->SkyDome() : nullptr;
}
TXParticleCubeManager* ScriptParticleCubes() {
  TXEnvironment* environment = BoundEnvironment();
  return environment ? &environment->ParticleCubeManager() : nullptr;
}
// Serves the two colour table rows at the end of the table, which pass this finder straight to Set
// and Get.
TXColorTableInterface* ScriptColorTables() {
  TXEnvironment* environment = BoundEnvironment();
  return environment ? &environment->ColorTableInterface() : nullptr;
}

namespace environment_sky {
namespace {

// ---------------------------------------------------------------------------
// The wind: scripts pass x, y and z; the fourth component is 0, as the
// air's own horizontal random targets have it.

void SetWindVector(float x, float y, float z) noexcept {
  // Writes the current wind straight into the field, while the target below goes through the air's
  // setter.
  Act<void>(ScriptAir(), [&](TXAir& air) { air.WindVector = TVector4f{x, y, z, 0}; });
}
// The fourth component is left out, as scripts have no parameter for it. Without an environment x,
// y and z are not written.
void WindVector(float* x, float* y, float* z) noexcept {
  Act<void>(ScriptAir(), [&](TXAir& air) { *x = air.WindVector.x, *y = air.WindVector.y, *z = air.WindVector.z; });
}
void SetWindVectorTarget(float x, float y, float z) noexcept {
  Act<void>(ScriptAir(), [&](TXAir& air) { air.SetWindVectorTarget(TVector4f{x, y, z, 0}); });
}
void WindVectorTarget(float* x, float* y, float* z) noexcept {
  Act<void>(ScriptAir(), [&](TXAir& air) {
    // Fetches the target once for all three components.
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
  // The index is tested here, before Items is called: with 4 cubes, 0 to 3 pass, while -1 and 4
  // give null. The null test must stay first because Count() is called on the same pointer, and
  // the whole chain of && is the condition of the ?:.
  TXParticleCubeManager* cubes = ScriptParticleCubes();
  return cubes && index >= 0 && index < cubes->Count() ? cubes->Items(index) : nullptr;
}
// Searches the list on each call, so a script that renames or reorders nothing still pays for a
// lookup every time; the by-index rows avoid that.
TXParticleCube* CubeNamed(TScriptStringRef name) {
  TXParticleCubeManager* cubes = ScriptParticleCubes();
  return cubes ? cubes->FindByName(name.view()) : nullptr;
}

int32_t CubeCount() noexcept {
  return Act<int32_t>(ScriptParticleCubes(), [](auto& c) { return c.Count(); });
}
// An index without a cube takes the same path as a missing environment: CubeAt gives null and
// ActText has no name to copy.
void CubeNameAt(TScriptString* result, int32_t index) noexcept {
  ActText(result, CubeAt(index), [](TXParticleCube& cube) { return cube.Name; });
}
// -1 stands for a missing environment, since 0 would name the first cube. A result of 0 or more
// can be passed to the by-index rows as long as the list does not change.
int32_t CubeIndexOf(TScriptStringRef name) noexcept {
  return Act<int32_t>(
      ScriptParticleCubes(), [&](TXParticleCubeManager& c) { return c.IndexOfName(name.view()); }, -1);
}
// Booleans arrive as Integer slots; ArgBool turns the slot into a bool before the cube sees it.
void SetCubeVisibleNamed(TScriptStringRef name, int32_t visible) noexcept {
  Act<void>(CubeNamed(name), [&](TXParticleCube& cube) { cube.SetVisible(ArgBool(visible)); });
}
// False means either a hidden cube or no cube of that name; CubeIndexOf tells the two apart.
bool CubeVisibleNamed(TScriptStringRef name) noexcept {
  return Act<bool>(CubeNamed(name), [](TXParticleCube& cube) { return cube.Visible(); });
}
// Visibility goes through SetVisible, whereas Active is a plain field that the routines below
// assign directly.
void SetCubeVisibleAt(int32_t index, int32_t visible) noexcept {
  Act<void>(CubeAt(index), [&](TXParticleCube& cube) { cube.SetVisible(ArgBool(visible)); });
}
bool CubeVisibleAt(int32_t index) noexcept {
  return Act<bool>(CubeAt(index), [](TXParticleCube& cube) { return cube.Visible(); });
}
// The by-name setter does what its by-index twin does: a script that
// switches a cube off by its name expects it to stop.
void SetCubeActiveNamed(TScriptStringRef name, int32_t active) noexcept {
  // Changes Active alone; whether the cube is visible is a separate switch with its own rows.
  Act<void>(CubeNamed(name), [&](TXParticleCube& cube) { cube.Active = ArgBool(active); });
}
bool CubeActiveNamed(TScriptStringRef name) noexcept {
  return Act<bool>(CubeNamed(name), [](TXParticleCube& cube) { return cube.Active; });
}
// An index outside the list ends in CubeAt, so no cube is changed.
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
  // The file layer may be absent, so its pointer is tested before use.
  TKRTApplicationFileIO* files = ApplicationFileIO();
  // The loose file is asked for first; the packs are searched only when the disk has none, and
  // without a file layer the disk alone decides.
  return DiskFileExists(name) || (files && files->FileExistsAnywhere(name));
}

void SetLensFlareFile(TScriptStringRef name) noexcept {
  // The order matters: the name is checked first, so one that is absolute or climbs out, such as
  // ../flare, never reaches the disk or pack lookup. Either failure returns before the environment
  // is touched, and the present flare stays.
  if (!IsRelativeInsideName(name.view()) || !Readable(name.str())) return;
  // Loading is left to the environment; this routine reports nothing back, so a script can only
  // read the name again through LensFlareFile.
  Act<void>(BoundEnvironment(), [&](TXEnvironment& e) { e.LoadLensFlareFromFile(name.str()); });
}
void LensFlareFile(TScriptString* result) noexcept {
  ActText(result, BoundEnvironment(), [](TXEnvironment& e) { return e.LensFlareFileName(); });
}

// Rows that answer -1 without their target.
constexpr TApiFailure kMinusOne{THandleKind::None, 0, -1, TVarsOnFailure::Left, ""};

// Shorthands for the table: each fixes the finder, so a row names only the member. The value is
// the address of a Get or Set instance, which Row takes as its template argument.
template <auto Member>
constexpr auto EnvGet = &Get<&BoundEnvironment, Member>;
template <auto Member>
constexpr auto EnvSet = &Set<&BoundEnvironment, Member>;
// Get keeps a bool as bool, widens other integers to int32_t and passes floats through, so the
// answer's type follows from the member and must agree with the row's declaration.
template <auto Member>
constexpr auto AirGet = &Get<&ScriptAir, Member>;
// Set calls the member if it is a member function and assigns to it if it is a field, so both
// kinds fit. A narrow integer keeps the low bits only: 300 passed to an 8-bit unsigned property
// arrives as 300 - 256 = 44.
template <auto Member>
constexpr auto AirSet = &Set<&ScriptAir, Member>;
template <auto Member>
constexpr auto CloudsGet = &Get<&ScriptClouds, Member>;
// With no cloud layer a value set through this is dropped, not kept for a layer created later.
template <auto Member>
constexpr auto CloudsSet = &Set<&ScriptClouds, Member>;
template <auto Member>
constexpr auto DomeGet = &Get<&ScriptSkyDome, Member>;
// Goes through ScriptSkyDome on each call, so the row follows whichever dome the environment has
// at that moment.
template <auto Member>
constexpr auto DomeSet = &Set<&ScriptSkyDome, Member>;

// Position gives the row number, starting at 1, so the order is part of the interface, even where
// a getter stands before its setter as in the active-by-name pair. The declaration text is what
// scripts are matched against: its spelling, Visble included, has to stay. Where Get or Set is
// used, changing a member's type also changes the routine's signature, and the declaration must
// follow.
const auto kRows = Places<1>({
    Row<EnvSet<&TXEnvironment::EnvironmentVisible>>("procedure SetEnvironmentVisible(Visible: boolean)"),
    Row<EnvGet<&TXEnvironment::EnvironmentVisible>>("function GetEnvironmentVisible(): Boolean"),
    Row<EnvSet<&TXEnvironment::Active>>("procedure SetEnvironmentActive(Active: boolean)"),
    Row<EnvGet<&TXEnvironment::Active>>("function GetEnvironmentActive(): Boolean"),
    Row<AirSet<&TXAir::SetWeather>>("procedure SetAirWeather(Weather: Integer)"),
    Row<AirGet<&TXAir::Weather>>("function GetAirWeather(): Integer"),
    Row<AirSet<&TXAir::SetWeatherTarget>>("procedure SetAirWeatherTarget(WeatherTarget: Integer)"),
    Row<AirGet<&TXAir::WeatherTarget>>("function GetAirWeatherTarget(): Integer"),
    Row<AirSet<&TXAir::SetWeatherIntervalTarget>>(
        "procedure SetAirWeatherIntervalTarget(WeatherIntervalTarget: integer)"),
    Row<AirGet<&TXAir::WeatherIntervalTarget>>("function GetAirWeatherIntervalTarget(): integer"),
    Row<AirSet<&TXAir::WeatherRandom>>("procedure SetAirWeatherRandom(WeatherRandom: boolean)"),
    Row<AirGet<&TXAir::WeatherRandom>>("function GetAirWeatherRandom(): boolean"),
    Row<AirSet<&TXAir::WeatherRandomStart>>("procedure SetAirWeatherRandomStart(WeatherRandomStart: integer)"),
    Row<AirGet<&TXAir::WeatherRandomStart>>("function GetAirWeatherRandomStart : Integer"),
    Row<AirSet<&TXAir::WeatherRandomEnd>>("procedure SetAirWeatherRandomEnd(WeatherRandomEnd: integer)"),
    Row<AirGet<&TXAir::WeatherRandomEnd>>("function GetAirWeatherRandomEnd : Integer"),
    Row<&SetWindVector>("procedure SetAirWindVector(X: Float; Y: Float; Z: Float)"),
    Row<&WindVector>("procedure GetAirWindVector(var X, Y, Z: Float)"),
    Row<&SetWindVectorTarget>("procedure SetAirWindVectorTarget(X: Float; Y: Float; Z: Float)"),
    Row<&WindVectorTarget>("procedure GetAirWindVectorTarget(var X, Y, Z: Float)"),
    Row<AirSet<&TXAir::SetWindIntervalTarget>>("procedure SetAirWindIntervalTarget(WindIntervalTarget: integer)"),
    Row<AirGet<&TXAir::WindIntervalTarget>>("function GetAirWindIntervalTarget(): integer"),
    Row<AirSet<&TXAir::WindRandom>>("procedure SetAirWindRandom(WindRandom: boolean)"),
    Row<AirGet<&TXAir::WindRandom>>("function GetAirWindRandom(): boolean"),
    Row<AirSet<&TXAir::Active>>("procedure SetAirActive(Active: boolean)"),
    Row<AirGet<&TXAir::Active>>("function GetAirActive(): boolean"),
    Row<CloudsSet<&TXCloudsBlock::SpeedFactor>>("procedure SetCloudsSpeedFactor(f : Float)"),
    Row<CloudsGet<&TXCloudsBlock::SpeedFactor>>("function GetCloudsSpeedFactor(): Float"),
    Row<CloudsSet<&TXCloudsBlock::SetVisible>>("procedure SetCloudsVisible(Visible: boolean)"),
    Row<CloudsGet<&TXCloudsBlock::Visible>>("function GetCloudsVisible(): Boolean"),
    Row<CloudsSet<&TXCloudsBlock::Active>>("procedure SetCloudsActive(Active: boolean)"),
    Row<CloudsGet<&TXCloudsBlock::Active>>("function GetCloudsActive(): Boolean"),
    Row<CloudsSet<&TXCloudsBlock::Horizont>>("procedure SetCloudsHorizont(Horizont : Float)"),
    Row<CloudsGet<&TXCloudsBlock::Horizont>>("function GetCloudsHorizont : Float"),
    Row<CloudsSet<&TXCloudsBlock::Height>>("procedure SetCloudsHeight(Height : Float)"),
    Row<CloudsGet<&TXCloudsBlock::Height>>("function GetCloudsHeight : Float"),
    Row<CloudsSet<&TXCloudsBlock::FogDensity>>("procedure SetCloudsFogDensity(FogDensity : Float)"),
    Row<CloudsGet<&TXCloudsBlock::FogDensity>>("function GetCloudsFogDensity : Float"),
    Row<&MakeRandomClouds>("procedure MakeRandomClouds"),
    Row<DomeSet<&TXSkyDome::DomeVisible>>("procedure SetSkyDomeVisible(Visible: boolean)"),
    Row<DomeGet<&TXSkyDome::DomeVisible>>("function GetSkyDomeVisible(): Boolean"),
    Row<DomeSet<&TXSkyDome::Active>>("procedure SetSkyDomeActive(Active: boolean)"),
    Row<DomeGet<&TXSkyDome::Active>>("function GetSkyDomeActive(): Boolean"),
    Row<&CubeCount>("function GetParticleCubesCount(): Integer"),
    Row<&CubeNameAt>("function GetParticleCubeNameByIndex(Index: Integer): String"),
    Row<&CubeIndexOf>("function GetParticleCubeIndexByName(const Name: String): Integer", kMinusOne),
    Row<&SetCubeVisibleNamed>("procedure SetParticleCubeVisbleByName(const Name: String; Visible: boolean)"),
    Row<&CubeVisibleNamed>("function GetParticleCubeVisbleByName(const Name: String): Boolean"),
    Row<&SetCubeVisibleAt>("procedure SetParticleCubeVisbleByIndex(Index: Integer; Visible: boolean)"),
    Row<&CubeVisibleAt>("function GetParticleCubeVisbleByIndex(Index: Integer): Boolean"),
    Row<&CubeActiveNamed>("function GetParticleCubeActiveByName(const Name: String): Boolean"),
    Row<&SetCubeActiveNamed>("procedure SetParticleCubeActiveByName(const Name: String; Active: boolean)"),
    Row<&SetCubeActiveAt>("procedure SetParticleCubeActiveByIndex(Index: Integer; Active: boolean)"),
    Row<&CubeActiveAt>("function GetParticleCubeActiveByIndex(Index: Integer): Boolean"),
    Row<EnvSet<&TXEnvironment::LensFlareAngle>>("procedure SetLensFlareAngle(angle : Float)"),
    Row<EnvGet<&TXEnvironment::LensFlareAngle>>("function GetLensFlareAngle : Float"),
    Row<EnvSet<&TXEnvironment::LensFlareZOffset>>("procedure SetLensFlareZOffset(zoffset : Float)"),
    Row<EnvGet<&TXEnvironment::LensFlareZOffset>>("function GetLensFlareZOffset : Float"),
    Row<&SetLensFlareFile>("procedure SetLensFlareFileName(fileName : String)"),
    Row<&LensFlareFile>("function GetLensFlareFileName : String"),
    Row<&Set<&ScriptColorTables, &TXColorTableInterface::SetCurrTableInd>>(
        "procedure SetCurrentColorTableIndex(index : Integer)"),
    Row<&Get<&ScriptColorTables, &TXColorTableInterface::CurrTableInd>>("function GetCurrentColorTableIndex : Integer"),
});
// Rows 1 to 62 are what lets the pattern and water table start at Places<63>; a change in this
// count means renumbering there too.
static_assert(std::size(kRows) == 62, "the sky table has 62 rows");

}  // namespace
}  // namespace environment_sky
}  // namespace environmentapi

// The table itself is hidden in an unnamed namespace; EnvironmentTables calls this first, ahead of
// the pattern and water rows.
TApiTable SkyRows() { return environmentapi::environment_sky::kRows; }

}  // namespace engine::scriptapi
