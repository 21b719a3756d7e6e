// The decal's picture (texture unit 0) on the lit colour, darkened in the
// sun's shadow as the ground under it is.
uniform int Shadowed;
uniform vec4 ShadowColor;
uniform sampler2D DecalTexture;
uniform sampler2DShadow TexUnitShadow;
varying vec4 ShadowCoord;

void main() {
  float lit = 1.0;
  if (Shadowed != 0) lit = shadow2DProj(TexUnitShadow, ShadowCoord).r;
  vec4 picture = texture2D(DecalTexture, gl_TexCoord[0].st);
  gl_FragColor = vec4(gl_Color.rgb * picture.rgb * mix(ShadowColor.rgb, vec3(1.0), lit), gl_Color.a * picture.a);
}
