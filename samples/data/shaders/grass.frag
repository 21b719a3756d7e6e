// The blade picture (unit 0) on the lit colour, cut where the picture is
// less than half opaque, darkened in the sun's shadow as the ground is.
uniform int Shadowed;
uniform vec4 ShadowColor;
uniform sampler2D BladeTexture;
uniform sampler2DShadow TexUnitShadow;
varying vec4 ShadowCoord;

void main() {
  vec4 picture = texture2D(BladeTexture, gl_TexCoord[0].st);
  if (picture.a < 0.5) discard;
  float lit = 1.0;
  if (Shadowed != 0) lit = shadow2DProj(TexUnitShadow, ShadowCoord).r;
  gl_FragColor = vec4(gl_Color.rgb * picture.rgb * mix(ShadowColor.rgb, vec3(1.0), lit), 1.0);
}
