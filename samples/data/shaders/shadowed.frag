// The lit colour, taken down to ShadowColor where the depth texture shows
// something between the sun and the point.
uniform int Shadowed;
uniform vec4 ShadowColor;
uniform sampler2DShadow TexUnitShadow;
varying vec4 ShadowCoord;

void main() {
  float lit = 1.0;
  if (Shadowed != 0) lit = shadow2DProj(TexUnitShadow, ShadowCoord).r;
  gl_FragColor = vec4(gl_Color.rgb * mix(ShadowColor.rgb, vec3(1.0), lit), gl_Color.a);
}
