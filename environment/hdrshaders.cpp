// Sections:
//   built-in program texts
//   TXPHDRShaderBase
//   TXBaseGaussShader, TXPHDRGaussShader
//   TXPHDRFilterShader
//   TXPHDRToneMapShader
#include "environment/hdrshaders.h"

#include "base/files/texthelpers.h"
#include "render/context/opengl.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// Built-in program texts

// Eight texture coordinates around the texel, Offset away.
constexpr const char* kGaussVP = R"(
uniform float Offset;
void main() {
  gl_Position = ftransform();
  vec2 t = gl_MultiTexCoord0.xy;
  float o = Offset;
  gl_TexCoord[0] = vec4(t + vec2(o, o), 0.0, 1.0);
  gl_TexCoord[1] = vec4(t + vec2(o, -o), 0.0, 1.0);
  gl_TexCoord[2] = vec4(t + vec2(-o, o), 0.0, 1.0);
  gl_TexCoord[3] = vec4(t + vec2(-o, -o), 0.0, 1.0);
  gl_TexCoord[4] = vec4(t + vec2(o, 0.0), 0.0, 1.0);
  gl_TexCoord[5] = vec4(t + vec2(-o, 0.0), 0.0, 1.0);
  gl_TexCoord[6] = vec4(t + vec2(0.0, o), 0.0, 1.0);
  gl_TexCoord[7] = vec4(t + vec2(0.0, -o), 0.0, 1.0);
}
)";

// The mean of the eight neighbours, 0.125 being one eighth; the centre texel itself is not read.
// Offset is in texture coordinates, not texels, so its reach grows with the buffer: 0.00390625 is
// about 0.78 texel across a width of 200 and about 0.59 across a height of 150.
constexpr const char* kGaussFP = R"(
uniform sampler2D texUnit0;
void main() {
  vec3 sum = texture2D(texUnit0, gl_TexCoord[0].xy).rgb + texture2D(texUnit0, gl_TexCoord[1].xy).rgb +
             texture2D(texUnit0, gl_TexCoord[2].xy).rgb + texture2D(texUnit0, gl_TexCoord[3].xy).rgb +
             texture2D(texUnit0, gl_TexCoord[4].xy).rgb + texture2D(texUnit0, gl_TexCoord[5].xy).rgb +
             texture2D(texUnit0, gl_TexCoord[6].xy).rgb + texture2D(texUnit0, gl_TexCoord[7].xy).rgb;
  gl_FragColor = vec4(sum * 0.125, 1.0);
}
)";

constexpr const char* kFilterVP = R"(
void main() {
  gl_Position = ftransform();
  gl_TexCoord[0] = gl_MultiTexCoord0;
}
)";

// Two factors in a row. The first falls as the colour weighted by FilterColor's rgb rises from
// FilterStart to FilterEnd; the second keeps what still has a large channel sum. With weights
// 0.125, 0, 1 and ranges 0..1 and 0.5..1, yellow (1, 1, 0) gives c = 0.125, keeps about 0.957 of
// itself, and its sum of about 1.91 passes the second step whole. Each start must lie below its
// end, since smoothstep is undefined otherwise.
constexpr const char* kFilterFP = R"(
uniform sampler2D texUnit0;
uniform vec4 FilterColor;
uniform float FilterStart, FilterEnd, SmoothStart, SmoothEnd;
void main() {
  vec4 s = texture2D(texUnit0, gl_TexCoord[0].xy);
  float c = s.r * FilterColor.r + s.g * FilterColor.g + s.b * FilterColor.b;
  s.rgb *= 1.0 - smoothstep(FilterStart, FilterEnd, c);
  c = s.r + s.g + s.b;
  s.rgb *= smoothstep(SmoothStart, SmoothEnd, c);
  gl_FragColor = vec4(s.rgb, 1.0);
}
)";

// The tone map's texts are one body; each variant defines what it adds.
constexpr const char* kToneVP = R"(
void main() {
  gl_Position = ftransform();
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_TexCoord[1] = gl_MultiTexCoord1;
  gl_TexCoord[2] = gl_MultiTexCoord2;
#ifdef DOF
  gl_TexCoord[3] = gl_MultiTexCoord3;
#endif
}
)";

// The depth formula gives 1 at z = 0 and FocalDFar at z = 1. With focus values 128, 256, 256 a
// distance of 192 mixes in (192 - 128) / 256 = 0.25 of the blurred scene. YD is the exposure:
// HDRIntencity 0.7 and BrightMax 0.7 give 0.7 * 2 / 1.7, about 0.82. BrightMax, and VignetteAdjust
// with CONTRAST, are divisors and must not be 0. The vignette measures from the centre, 0 there
// and about 1.41 in the corners. The gamma curve is looked up per channel last, on the finished
// colour.
constexpr const char* kToneFP = R"(
uniform sampler2D texUnit0, texUnit1, texUnit2;
uniform float BlurOpacity, HDRIntencity, BrightMax;
uniform vec4 MulColor;
#ifdef DOF
uniform sampler2D texUnit3;
uniform float FocalLength, FocalDNear, FocalDFar;
#endif
#ifdef CONTRAST
uniform float Bright, Saturate, Contrast, AvgLumR, AvgLumG, AvgLumB, AfterBlur;
uniform float VignetteInner, VignetteOuter, VignetteAdjust;
#endif
#ifdef GAMMA
uniform sampler2D ColorCurveSampler;
uniform float Fade;
#endif
void main() {
  vec4 c0 = texture2D(texUnit0, gl_TexCoord[0].xy);
  vec4 c1 = texture2D(texUnit1, gl_TexCoord[1].xy);
  vec4 c2 = texture2D(texUnit2, gl_TexCoord[2].xy);
#ifdef DOF
  // The depth linearised with near plane 1 and far plane FocalDFar; only
  // what lies beyond the focus is blurred.
  float z = texture2D(texUnit3, gl_TexCoord[3].xy).r;
  float d = 2.0 * FocalDFar / (FocalDFar + 1.0 - (2.0 * z - 1.0) * (FocalDFar - 1.0));
  if (d >= FocalLength) c0 = mix(c0, c1, clamp(abs(d - FocalLength) / FocalDNear, 0.0, 1.0));
#endif
  c0 += c1 * BlurOpacity;
  float H = HDRIntencity;
  float YD = H * (H / BrightMax + 1.0) / (H + 1.0);
#ifdef CONTRAST
  c0 *= YD / VignetteAdjust + c2 * MulColor;
  vec3 col = c0.rgb * Bright;
  float lum = dot(col, vec3(0.2125, 0.7154, 0.0721));
  col = mix(vec3(lum), col, Saturate);
  col = mix(vec3(AvgLumR, AvgLumG, AvgLumB), col, Contrast);
  c0.rgb = col;
  c0 = mix(c0, c1, AfterBlur);
  c0 *= VignetteAdjust - smoothstep(VignetteInner, VignetteOuter, length(2.0 * gl_TexCoord[0].xy - 1.0));
#else
  c0 *= YD + c2 * MulColor;
#endif
#ifdef GAMMA
  vec3 curve = vec3(texture2D(ColorCurveSampler, vec2(c0.r, 0.0)).r, texture2D(ColorCurveSampler, vec2(c0.g, 0.0)).g,
                    texture2D(ColorCurveSampler, vec2(c0.b, 0.0)).b);
  gl_FragColor = vec4(mix(c0.rgb, curve, Fade), 1.0);
#else
  gl_FragColor = c0;
#endif
}
)";

// The bits must agree with CurrentVariant: 1 contrast, 2 gamma, 4 depth of field. Variant 5 thus
// yields the DOF and CONTRAST lines, and variant 0 an empty string.
std::string VariantDefines(TXToneVariant variant) {
  std::string defines;
  if (variant & 4) defines += "#define DOF\n";
  if (variant & 1) defines += "#define CONTRAST\n";
  if (variant & 2) defines += "#define GAMMA\n";
  return defines;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXPHDRShaderBase

TXPHDRShaderBase::TXPHDRShaderBase(TComponent* owner) : TKRTShader(owner) {
  ShaderStyle = TKRTShaderStyle::ssReplaceMaterial;
}

bool TXPHDRShaderBase::Support() {
  return GLCaps.ARB_shader_objects && GLCaps.ARB_fragment_shader && GLCaps.ARB_vertex_shader;
}

// Clearing used_ first means that an early return, or an exception from building the program,
// leaves DoUnApply nothing to end. The program is built on first use here, so a GL context must be
// current.
void TXPHDRShaderBase::DoApply(TRenderContextInfo&, TObject*) {
  used_ = nullptr;
  if (!EffectiveEnable()) return;
  TKRTProgramHandle* program = CurrentProgram();
  if (!program) return;
  // Must come before SetUniforms, because GL uniform calls act on the program in use.
  program->UseProgram();
  used_ = program;
  SetUniforms(*program);
}

// Ends the program DoApply recorded rather than asking CurrentProgram again, which could pick or
// build another one if the settings changed in between.
bool TXPHDRShaderBase::DoUnApply(TRenderContextInfo&) {
  if (used_) used_->EndUseProgram();
  used_ = nullptr;
  return false;
}

// Answers only between a successful DoApply and DoUnApply; otherwise -1, the value GL itself gives
// for an unknown name.
int32_t TXPHDRShaderBase::GetAttribLocation(const std::string& name) {
  return used_ ? used_->GetAttribLocation(name) : -1;
}

int32_t TXPHDRShaderBase::GetUniformLocation(const std::string& name) {
  return used_ ? used_->GetUniformLocation(name) : -1;
}

// Throws EXPHDRShader with the info log when linking or validation fails; the handle is released
// on the way out, so callers store only finished programs.
std::unique_ptr<TKRTProgramHandle> TXPHDRShaderBase::BuildProgram(const std::string& vp, const std::string& fp) {
  auto program = TKRTContextHandle::CreateAllocated<TKRTProgramHandle>(true);
  program->AddShader<TKRTVertexShaderHandle>(vp);
  program->AddShader<TKRTFragmentShaderHandle>(fp);
  if (!program->LinkProgram() || !program->ValidateProgram()) throw EXPHDRShader(program->GetInfoLog());
  return program;
}

// An empty file name gives an empty text, which the program builders take as the sign to use the
// built-in one.
std::string TXPHDRShaderBase::ReadProgramText(const std::string& fileName) {
  std::string text;
  if (!fileName.empty()) ReadTextFile(fileName, text);
  return text;
}

// ---------------------------------------------------------------------------
// TXBaseGaussShader, TXPHDRGaussShader

TXBaseGaussShader::TXBaseGaussShader(TComponent* owner) : TXPHDRShaderBase(owner) {}

// Finalized here and not left to a base class: once a base destructor runs, a virtual call no
// longer reaches this class's DoFinalize.
TXBaseGaussShader::~TXBaseGaussShader() { FinalizeShader(); }

void TXBaseGaussShader::DoFinalize() { program_.reset(); }

// The texts are read only while no program exists, so a changed text takes effect after DoFinalize
// has dropped the old program. Offset is a uniform and needs no rebuild.
TKRTProgramHandle* TXBaseGaussShader::CurrentProgram() {
  if (!program_) program_ = BuildProgram(GetVPProgram(), GetFPProgram());
  return program_.get();
}

void TXBaseGaussShader::SetUniforms(TKRTProgramHandle& program) {
  program.SetUniform1i("texUnit0", 0);
  program.SetUniform1f("Offset", Offset);
}

void TXPHDRGaussShader::LoadTexts() {
  TextVP = ReadProgramText(FileVP);
  TextFP = ReadProgramText(FileFP);
  NotifyChange(this);
}

// Each text falls back by itself, so a vertex program from a file may run with the built-in
// fragment program and must then fill gl_TexCoord[0] to [7].
std::string TXPHDRGaussShader::GetVPProgram() const { return TextVP.empty() ? kGaussVP : TextVP; }
std::string TXPHDRGaussShader::GetFPProgram() const { return TextFP.empty() ? kGaussFP : TextFP; }

// ---------------------------------------------------------------------------
// TXPHDRFilterShader

TXPHDRFilterShader::TXPHDRFilterShader(TComponent* owner) : TXPHDRShaderBase(owner) {}

TXPHDRFilterShader::~TXPHDRFilterShader() { FinalizeShader(); }

void TXPHDRFilterShader::DoFinalize() { program_.reset(); }

void TXPHDRFilterShader::LoadTexts() {
  TextVP = ReadProgramText(FileVP);
  TextFP = ReadProgramText(FileFP);
  NotifyChange(this);
}

TKRTProgramHandle* TXPHDRFilterShader::CurrentProgram() {
  // Vertex and fragment text are chosen separately; a replacement for one must match the other's
  // use of gl_TexCoord[0].
  if (!program_) program_ = BuildProgram(TextVP.empty() ? kFilterVP : TextVP, TextFP.empty() ? kFilterFP : TextFP);
  return program_.get();
}

void TXPHDRFilterShader::SetUniforms(TKRTProgramHandle& program) {
  program.SetUniform1i("texUnit0", 0);
  program.SetUniform4f("FilterColor", FilterColor);
  program.SetUniform1f("FilterStart", FilterStart);
  program.SetUniform1f("FilterEnd", FilterEnd);
  program.SetUniform1f("SmoothStart", SmoothStart);
  program.SetUniform1f("SmoothEnd", SmoothEnd);
}

// ---------------------------------------------------------------------------
// TXPHDRToneMapShader

TXPHDRToneMapShader::TXPHDRToneMapShader(TComponent* owner) : TXPHDRShaderBase(owner) {}

TXPHDRToneMapShader::~TXPHDRToneMapShader() { FinalizeShader(); }

// current_ points into programs_, so it is cleared along with them.
void TXPHDRToneMapShader::DoFinalize() {
  current_ = nullptr;
  for (auto& program : programs_) program.reset();
}

// The defines go in front because the #ifdef lines in the body are evaluated from top to bottom.
std::string TXPHDRToneMapShader::BuiltInVP(TXToneVariant variant) { return VariantDefines(variant) + kToneVP; }
std::string TXPHDRToneMapShader::BuiltInFP(TXToneVariant variant) { return VariantDefines(variant) + kToneFP; }

// The index is the variant number, so entry 6 is the pair for depth of field with gamma.
void TXPHDRToneMapShader::LoadTexts() {
  for (int i = 0; i < kToneVariantCount; ++i) {
    TextVP[i] = ReadProgramText(FileVP[i]);
    TextFP[i] = ReadProgramText(FileFP[i]);
  }
  NotifyChange(this);
}

// Contrast with depth of field gives 1 | 4 = 5. The result indexes programs_ and the text arrays,
// so the bit values cannot change alone.
TXToneVariant TXPHDRToneMapShader::CurrentVariant() const {
  int v = (EffectContrast ? 1 : 0) | (EffectGamma ? 2 : 0);
  if (ToneMapMode == TXToneMapMode::tphdrmToneDof) v |= 4;
  return TXToneVariant(v);
}

TKRTProgramHandle* TXPHDRToneMapShader::CurrentProgram() {
  const TXToneVariant variant = CurrentVariant();
  // A missing variant triggers building all that are missing, so later switches of effect find
  // theirs ready. A failing text in any variant throws, even if that variant is not the one
  // wanted; those built before it are kept.
  if (!programs_[variant])
    for (int i = 0; i < kToneVariantCount; ++i) {
      const auto v = TXToneVariant(i);
      // Texts from files are used as they are, without the defines, so each must already be
      // written for its variant.
      if (!programs_[i])
        programs_[i] =
            BuildProgram(TextVP[i].empty() ? BuiltInVP(v) : TextVP[i], TextFP[i].empty() ? BuiltInFP(v) : TextFP[i]);
    }
  current_ = programs_[variant].get();
  return current_;
}

void TXPHDRToneMapShader::SetUniforms(TKRTProgramHandle& program) {
  // These unit numbers are the contract with whoever binds the textures: 0 scene, 1 blurred scene,
  // 2 blurred bright parts, 3 depth, 4 gamma curve.
  program.SetUniform1i("texUnit0", 0);
  program.SetUniform1i("texUnit1", 1);
  program.SetUniform1i("texUnit2", 2);
  program.SetUniform1f("BlurOpacity", ToneBlurOpacity);
  program.SetUniform1f("HDRIntencity", ToneHDRIntencity);
  program.SetUniform4f("MulColor", MulColor);
  program.SetUniform1f("BrightMax", ToneBrightMax);
  // The conditions here and below mirror CurrentVariant, since the built-in texts declare these
  // uniforms only under the matching define.
  if (ToneMapMode == TXToneMapMode::tphdrmToneDof) {
    program.SetUniform1i("texUnit3", 3);
    program.SetUniform1f("FocalLength", DOFFocalLength);
    program.SetUniform1f("FocalDNear", DOFFocalDNear);
    program.SetUniform1f("FocalDFar", DOFFocalDFar);
  }
  if (EffectContrast) {
    program.SetUniform1f("Bright", ContBright);
    program.SetUniform1f("Saturate", ContSaturate);
    program.SetUniform1f("Contrast", ContContrast);
    program.SetUniform1f("AvgLumR", ContAvgLumR);
    program.SetUniform1f("AvgLumG", ContAvgLumG);
    program.SetUniform1f("AvgLumB", ContAvgLumB);
    program.SetUniform1f("AfterBlur", ContAfterBlur);
    program.SetUniform1f("VignetteInner", ContVignetteInner);
    program.SetUniform1f("VignetteOuter", ContVignetteOuter);
    program.SetUniform1f("VignetteAdjust", ContVignetteAdjust);
  }
  if (EffectGamma) {
    // The curve stays on unit 4 even when depth of field leaves unit 3 unused. Fade 0 shows the
    // colour unchanged, 1 the curve alone.
    program.SetUniform1i("ColorCurveSampler", 4);
    program.SetUniform1f("Fade", GammaFade);
  }
}

}  // namespace engine
