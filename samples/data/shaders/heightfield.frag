// The ground's tile (unit 0) on the lit colour, its opacity taken from the
// blend mask (unit 1; only two-texture tiles blend, the others are drawn
// opaque), darkened to ShadowColor where the depth texture shows something
// between the sun and the point.
uniform int Shadowed;
uniform vec4 ShadowColor;
uniform sampler2D TileTexture;
uniform sampler2D MaskTexture;
uniform sampler2DShadow TexUnitShadow;
varying vec4 ShadowCoord;

void main() {
  float lit = 1.0;
  if (Shadowed != 0) lit = shadow2DProj(TexUnitShadow, ShadowCoord).r;
  vec4 tile = texture2D(TileTexture, gl_TexCoord[0].st);
  float mask = texture2D(MaskTexture, gl_TexCoord[1].st).a;
  gl_FragColor = vec4(gl_Color.rgb * tile.rgb * mix(ShadowColor.rgb, vec3(1.0), lit), gl_Color.a * tile.a * mask);
}
