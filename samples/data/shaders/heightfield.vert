// The ground: lit by GL light 0 and the scene's ambient light per vertex,
// with the tile's coordinates on unit 0 (through its texture matrix, which
// holds the season's shift) and the mask's on unit 1; the shadow
// coordinates as in lit.vert.
varying vec4 ShadowCoord;

void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  gl_Position = gl_ProjectionMatrix * eye;
  vec3 normal = normalize(gl_NormalMatrix * gl_Normal);
  vec4 light = gl_LightSource[0].position;
  vec3 toLight = light.w == 0.0 ? normalize(light.xyz) : normalize(light.xyz - eye.xyz);
  float diffuse = max(dot(normal, toLight), 0.0);
  vec4 colour = gl_FrontLightModelProduct.sceneColor + gl_FrontLightProduct[0].ambient +
                diffuse * gl_FrontLightProduct[0].diffuse;
  gl_FrontColor = vec4(colour.rgb, gl_FrontMaterial.diffuse.a);
  gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
  gl_TexCoord[1] = gl_MultiTexCoord1;
  vec4 generated = vec4(dot(eye, gl_EyePlaneS[3]), dot(eye, gl_EyePlaneT[3]), dot(eye, gl_EyePlaneR[3]),
                        dot(eye, gl_EyePlaneQ[3]));
  ShadowCoord = gl_TextureMatrix[3] * generated;
}
