// The water program of the tests: the built-in uniforms and inputs with a
// plain colour sum. (Drawing with the full built-in fragment program, or
// sampling the wave map here, crashes llvmpipe under user-mode emulation.)
uniform sampler2D reflectionMap;
uniform vec4 deepColor;
uniform float waterAmount;
uniform float reflectionAmount;
varying float alphaDepth;
void main() {
  vec4 reflection = texture2DProj(reflectionMap, gl_TexCoord[0]);
  gl_FragColor = vec4(deepColor.rgb * waterAmount + reflection.rgb * reflectionAmount, alphaDepth);
}
