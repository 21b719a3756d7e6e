// Tool scripts tuning the sample's LOD actors: a change to pooling, shader
// levels or imposters re-registers exactly the objects drawing that actor
// (child objects too); shader levels, dynamic uniforms, imposter builders
// and their texture; actor files read and written only inside the game's
// folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "base/files/platformhelpers.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodactorlibrary.h"
#include "objects/imposters/imposter.h"
#include "project/resource.h"
#include "render/shaders/customshader.h"

namespace engine {
namespace {

// Runs script calls against one actor of the sample game and checks the result on the engine's own
// object. SetUp finds that actor twice, as the pointer flag and as the script handle flagHandle.
// The tests paste the handle into script text, run it through Lines or Line, and then read printed
// values or look at flag directly. Both must name the same actor, or a script would tune one while
// the checks read another. AllObjects supplies the map objects for the pooling test.
class LodTuning : public test::SampleObjects {
 protected:
  void SetUp() override {
    SampleObjects::SetUp();
    flag = project->Resource().LODActorLibrary().FindLibItem("men_flag")->GetLODActor();
    // The tests below work on entry 0 of this actor, so it must not be empty. A fatal failure here
    // makes gtest skip the test body.
    ASSERT_TRUE(flag && flag->ActorCount() > 0);
    // The name is in capitals here and in lower case in the library lookup above, so the fixture
    // also relies on script lookups ignoring case.
    flagHandle = Line("IntToStr(GetLibActorHandleByLibActorName('MEN_FLAG'))");
    ASSERT_NE(flagHandle, "0");
  }
  // Every object of the map with its child objects.
  std::vector<TXGameObject*> AllObjects() {
    std::vector<TXGameObject*> all;
    // A lambda cannot name itself, so it receives itself as self to recurse. A parent is stored
    // before its children, at whatever depth they hang.
    auto add = [&](auto& self, TXGameObject* o) -> void {
      all.push_back(o);
      for (int32_t i = 0; i < o->GetChildObjectCount(); ++i) self(self, o->GetChildObject(i));
    };
    for (int32_t p = 0; p < project->Players().GetPlayerCount(); ++p) {
      TXPlayer* player = project->Players().GetPlayerAt(p);
      for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) add(add, player->GetGameObjectAt(i));
    }
    return all;
  }
  // Borrowed from the project's library, never freed here.
  TXLODActor* flag = nullptr;
  // Kept as decimal text because it is only ever joined into script source or compared with
  // printed output.
  std::string flagHandle;
};

// Pools are released by hand first, so a pool found afterwards can only come from the setter
// registering the object again. The oak serves as the control.
TEST_F(LodTuning, ASetterReattachesExactlyTheObjectsOfItsActorChildrenToo) {
  TXGameObject* oak = Find(sylva, "Oak");
  ASSERT_TRUE(oak && oak->GetLODActor() && oak->GetLODActor() != flag);
  const std::string oakHandle = Line("IntToStr(GetLibActorHandleByLibActorName('elves_oak'))");
  // The oak pools its meshes; then it and every object of the flag lose
  // their pools by hand.
  Lines("SetLibActorMeshPoolDataByHandle(" + oakHandle + ", True, 0, 0, 500, 0);");
  // Shows that the setter gives the oak a pool at all. Without this, the null pool expected at the
  // end would prove nothing.
  ASSERT_NE(oak->GetMeshPool(), nullptr);
  std::vector<TXGameObject*> flags;
  bool childFlag = false;
  for (TXGameObject* o : AllObjects())
    if (o->GetLODActor() == flag) {
      flags.push_back(o);
      // One flag with a parent is enough. If none had one, the test would pass without covering
      // child objects.
      childFlag = childFlag || o->GetParentObject();
      o->ReleaseRenderPools();
    }
  ASSERT_GE(flags.size(), 3u);
  ASSERT_TRUE(childFlag) << "the farm's flags hang from it";
  // The oak's actor still has pooling switched on, so any stray registration would give it a pool
  // again and be caught below.
  oak->ReleaseRenderPools();

  // After the handle come the pooled switch, the child option and three distances, read back below
  // in the same order as p, c, a, b, d.
  Lines("SetLibActorMeshPoolDataByHandle(" + flagHandle + ", True, 2, 1, 300, 40);");
  for (TXGameObject* o : flags) EXPECT_NE(o->GetMeshPool(), nullptr) << o->GetBaseName();
  EXPECT_EQ(oak->GetMeshPool(), nullptr) << "an object of another actor is left alone";
  // The break between the last two literals falls inside the script's own ' ' string. Joined, they
  // still print a single space between b and d.
  EXPECT_EQ(Lines("var p: Boolean; var c: Integer; var a, b, d: Float;"
                  "GetLibActorMeshPoolDataByHandle(" +
                  flagHandle +
                  ", p, c, a, b, d);"
                  "ConsoleWriteln(BoolToStr(p) + ' ' + IntToStr(c) + ' ' + FloatToStr(a) + ' ' + FloatToStr(b) + ' "
                  "' + FloatToStr(d));"),
            (std::vector<std::string>{"True 2 1 300 40"}));
  // The script passed this option as the integer 2.
  EXPECT_EQ(flag->MeshChildPooled, TXPoolOption::poFull);
  // The actor keeps the square of the distance: 300 * 300 = 90000.
  EXPECT_FLOAT_EQ(flag->MeshPoolMaxDist2(), 90000) << "the distances through their setters";
}

TEST_F(LodTuning, ShaderLevelsAddSetAndHandTheirRangeBack) {
  const std::string h = flagHandle;
  // One script, so the variables carry over from call to call. The list is cleared and grows to
  // three entries, of which only the middle one, index 1, gets distances. Entries 0 and 2 stay at
  // 0, which is why the minimums come back as 0 and not 10 and 20. The four -1 values and the
  // final 7 are markers that show whether a call wrote to its variables.
  std::vector<std::string> lines = Lines(
      "var id, nb, im: Integer; var md, nr: Boolean; var a, b, c, d: Float;"
      "LibActorShaderLODListClearByHandle(" +
      h + "); LibActorShaderLODListAddByHandle(" + h + "); LibActorShaderLODListAddByHandle(" + h +
      ");"
      "ConsoleWriteln(IntToStr(LibActorShaderLODListAddByHandle(" +
      h + ")) + ' ' + IntToStr(GetLibActorShaderLODListCountByHandle(" + h +
      ")));"
      "GetLibActorShaderLODDataByHandleByIndex(" +
      h +
      ", 2, id, nb, im, md, nr, a, b, c, d);"
      "ConsoleWriteln(IntToStr(id) + ' ' + IntToStr(nb) + ' ' + IntToStr(im) + ' ' + FloatToStr(b));"
      "id := 3; nb := 4; im := 5; md := True; nr := False; a := 10; b := 2000; c := 20; d := 2500;"
      "SetLibActorShaderLODDataByHandleByIndex(" +
      h +
      ", 1, id, nb, im, md, nr, a, b, c, d);"
      "ConsoleWriteln(FloatToStr(GetLibActorDistanceMaxByHandle(" +
      h +
      ")));"
      "a := -1; b := -1; c := -1; d := -1;"
      "LibActorShaderLODListCalcMinMaxByHandle(" +
      h +
      ", a, b, c, d);"
      "ConsoleWriteln(FloatToStr(a) + ' ' + FloatToStr(b) + ' ' + FloatToStr(c) + ' ' + FloatToStr(d));"
      "a := 7; GetLibActorShaderLODDataByHandleByIndex(" +
      h + ", 3, id, nb, im, md, nr, a, b, c, d); ConsoleWriteln(FloatToStr(a));");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "2 3",            // a list of 2 entries gives the new index 2
                       "-1 -1 -2 0",     // a new entry: ids -1, -1, -2, distances 0
                       "2000",           // the largest MaxDist becomes the actor's DistanceMax
                       "0 2000 0 2500",  // the range written back into the four variables
                       "7",              // an entry outside the list leaves the variables
                   }));
  // 2000 * 2000, on the entry the script changed.
  EXPECT_FLOAT_EQ(flag->ShaderLODList().GetLOD(1)->MaxDist.Sqr, 4000000) << "the squares kept";
}

// The builder's settings are moved away from their defaults in between, so that keeping them and
// starting afresh give different readings.
TEST_F(LodTuning, ImpostoredKeepsItsBuilderUntilSwitchedOffAndStartsAgainFromTheDefaults) {
  const std::string h = flagHandle;
  // Only fr gets a marker, 99; the other variables are left unassigned and print as 0 or False
  // when the call writes nothing. The values sb, r, g, b, y, z are fetched but not printed.
  const std::string readAll =
      "var fr, ss, li, rf, co, mg, mn: Integer; var b1, b2, b3, b4: Boolean;"
      "var sb, sa, r, g, b, a, x, y, z, at, md: Float;"
      "fr := 99; GetLibActorImpDataByHndByInd(" +
      h +
      ", 0, fr, ss, li, rf, co, mg, mn, b1, b2, b3, b4, sb, sa, r, g, b, a, x, y, z, at, md);"
      "ConsoleWriteln(IntToStr(fr) + ' ' + IntToStr(ss) + ' ' + IntToStr(li) + ' ' + IntToStr(rf) + ' ' + "
      "IntToStr(co) + ' ' + IntToStr(mg) + ' ' + IntToStr(mn) + ' ' + BoolToStr(b1) + BoolToStr(b2) + BoolToStr(b3) "
      "+ BoolToStr(b4) + ' ' + FloatToStr(sa) + ' ' + FloatToStr(a) + ' ' + FloatToStr(x) + ' ' + FloatToStr(at) + "
      "' ' + FloatToStr(md));";
  Lines("SetLibActorLODActorCollectionImpostoredByHandleByIndex(" + h + ", 0, False);");
  EXPECT_EQ(Lines(readAll), (std::vector<std::string>{"99 0 0 0 0 0 0 FalseFalseFalseFalse 0 0 0 0 0"}))
      << "a collection that is not impostored leaves every variable";

  Lines("SetLibActorLODActorCollectionImpostoredByHandleByIndex(" + h + ", 0, True);");
  TKRTStaticImposterBuilder* first = flag->GetVariant(0)->ImposterBuilder();
  ASSERT_NE(first, nullptr);
  // Of the four switches only the first is True, and it alone must show up in ImposterOptions
  // below. The sample size 128 differs from the default 64.
  Lines("SetLibActorImpDataByHndByInd(" + h +
        ", 0, 3, 128, 0, 1, 0, 0, 0, True, False, False, False, 2, 0.5, 1, 1, 1, 1, 0, 1, 0, 0.6, 40);"
        "SetLibActorLODActorCollectionImpostoredByHandleByIndex(" +
        h + ", 0, True);");
  EXPECT_EQ(flag->GetVariant(0)->ImposterBuilder(), first) << "True twice keeps the first builder";
  EXPECT_EQ(first->SampleSize(), 128);
  EXPECT_EQ(first->ImposterOptions, ImposterOptionBit(impoBlended));

  // From here on the settings are compared and first is no longer used: an address could be reused
  // by a new builder, while 128 falling back to 64 shows a fresh start.
  Lines("SetLibActorLODActorCollectionImpostoredByHandleByIndex(" + h +
        ", 0, False);"
        "SetLibActorLODActorCollectionImpostoredByHandleByIndex(" +
        h + ", 0, True);");
  // 0.300000011920929 is the single precision 0.3 printed with double digits.
  EXPECT_EQ(Lines(readAll), (std::vector<std::string>{"0 64 2 0 1 1 1 FalseTrueFalseTrue 1 0 0 0.300000011920929 0"}))
      << "frame 0, SampleSize 64, local lighting, centre, no compression, linear filters, alpha test and "
         "rotation, alpha scale 1, clear back colour, no offset, threshold 0.3, no minimum distance";

  // The texture: 3 samples of 64 x 64 fill three quarters of 128 x 128.
  EXPECT_EQ(Lines("var x, y: Integer; var e: Float; var s: Integer;"
                  "SetLibActorImpCoronasDataByHandleByIndex(" +
                  h +
                  ", 0, 0, 10, 3);"
                  "GetLibActorImpCoronasDataByHandleByIndex(" +
                  h +
                  ", 0, 0, e, s);"
                  "ConsoleWriteln(FloatToStr(e) + ' ' + IntToStr(s) + ' ' + "
                  "IntToStr(GetLibActorImpCoronasCountByHandleByIndex(" +
                  h +
                  ", 0)));"
                  "GetLibActorLODActorCollectionImposterTextureSizeByHandleByIndex(" +
                  h +
                  ", 0, x, y); ConsoleWriteln(IntToStr(x) + ' ' + IntToStr(y));"
                  "GetLibActorLODActorCollectionImposterSamplesPerAxisByHandleByIndex(" +
                  h +
                  ", 0, x, y); ConsoleWriteln(IntToStr(x) + ' ' + IntToStr(y));"
                  "ConsoleWriteln(FloatToStr(GetLibActorLODActorCollectionImposterTextureFillRatioByHandleByIndex(" +
                  h +
                  ", 0)));"
                  "ConsoleWriteln(IntToStr(GetLibActorImpCoronasAddByHandleByIndex(" +
                  h + ", 0)) + ' ' + IntToStr(GetLibActorImpCoronasAddByHandleByIndex(" + h + ", 5)));"),
            (std::vector<std::string>{"10 3 1", "128 128", "2 2", "0.75", "1 -1"}));
}

// Also covers the refusals: adding to handle 0 answers -1 and leaves the count at 1, and the
// maximum of level 99 reads 0.
TEST_F(LodTuning, DynamicUniformsAndDistanceLevelsRoundTrip) {
  const std::string h = flagHandle;
  EXPECT_EQ(Lines(""
                  "LibActorDynamicUniformsClearByHandle(" +
                  h +
                  ");"
                  "ConsoleWriteln(IntToStr(LibActorDynamicUniformsAddByHandle(" +
                  h + ")) + ' ' + IntToStr(LibActorDynamicUniformsAddByHandle(0)) + ' ' + " +
                  "IntToStr(GetLibActorDynamicUniformsCountByHandle(" + h +
                  ")));"
                  "SetLibActorDynamicUniformsDataByHandleByIndex(" +
                  h +
                  ", 0, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);"
                  "ConsoleWriteln(FloatToStr(GetLibActorLODActorCollectionDistanceMaxByHandleByIndex(" +
                  h + ", 0, 99)));"),
            (std::vector<std::string>{"0 -1 1", "0"}));
  // The script sent index 7 and then the values 1 to 16, filling four vectors of four. Component c
  // of vector v holds 4 * v + c + 1, so UValue[1].y is 4 + 1 + 1 = 6.
  const TXDynamicUniform* u = flag->DynamicUniforms().GetItem(0);
  EXPECT_EQ(u->UIndex, 7);
  EXPECT_EQ(u->UValue[0].x, 1);
  EXPECT_EQ(u->UValue[1].y, 6) << "uv1y, in the order uv0x, uv0y, ... uv3w";
  EXPECT_EQ(u->UValue[3].w, 16);

  Lines("SetLibActorLODActorCollectionDistanceMinMaxByHandleByIndex(" + h + ", 0, 0, 2, 60);");
  // The level holds the square, 60 * 60, while the script getter below answers the plain distance.
  EXPECT_EQ(flag->GetVariant(0)->GetLevel(0)->DistanceMax2(), 3600);
  EXPECT_EQ(Line("FloatToStr(GetLibActorLODActorCollectionDistanceMinByHandleByIndex(" + h + ", 0, 0))"), "2");
}

TEST_F(LodTuning, ActorFilesAreWrittenToTheSaveFolderAndReadFromItOrTheDataTree) {
  namespace fs = std::filesystem;
  const std::string save = GetSaveDirectory();
  const std::string h = flagHandle;
  // 77 is set before saving, so the file carries a value that can be recognised when it is loaded
  // again.
  Lines("SetLibActorDistanceMaxByHandle(" + h + ", 77); LibActorSaveByHandle(" + h +
        ", 'tuned\\flag.lod');"
        "LibActorSaveByHandle(" +
        h + ", '../flag_out.lod'); LibActorSaveByHandle(" + h + ", '/tmp/engine_flag_out.lod');");
  // The script wrote a backslash; it must act as a folder separator, not become part of the file
  // name.
  EXPECT_TRUE(fs::exists(save + "tuned/flag.lod"));
  // The save path ends in a separator, so the first parent_path only strips that and the second
  // climbs one folder, to where '../flag_out.lod' would have landed.
  EXPECT_FALSE(fs::exists(fs::path(save).parent_path().parent_path() / "flag_out.lod"));
  EXPECT_FALSE(fs::exists("/tmp/engine_flag_out.lod")) << "an absolute name is refused";

  const TXLODActorLibItem* item = flag->LibItemOwner;
  // 10 replaces the saved 77, so only a real load can bring 77 back.
  Lines("SetLibActorDistanceMaxByHandle(" + h + ", 10); LibActorLoadByHandle(" + h + ", '..\\..\\etc\\flag.lod');");
  EXPECT_EQ(item->GetLODActorFileName(), "data\\actors\\flag.lod") << "a name leaving the folders loads nothing";
  Lines("LibActorLoadByHandle(" + h + ", 'tuned\\flag.lod');");
  EXPECT_EQ(item->GetLODActorFileName(), save + "tuned/flag.lod");
  EXPECT_TRUE(item->GetLODActorLoaded());
  // Read through the pointer taken in SetUp, so loading must refill the same actor object and not
  // put another in its place.
  EXPECT_EQ(flag->DistanceMax(), 77) << "the saved actor came back";
  EXPECT_EQ(Line("IntToStr(GetLibActorHandleByLibActorName('men_flag'))"), h) << "the handle stays across loads";
  // The saved file has gone by the end of the test, so the item is pointed back to the data tree,
  // whose name keeps its backslashes.
  Lines("LibActorLoadByHandle(" + h + ", 'data\\actors\\flag.lod');");
  EXPECT_EQ(item->GetLODActorFileName(), "data\\actors\\flag.lod");
  EXPECT_TRUE(item->GetLODActorLoaded());
  // The checks above are EXPECTs, which do not stop the test, so this cleanup runs even when one
  // fails.
  fs::remove_all(save + "tuned");
}

}  // namespace
}  // namespace engine
