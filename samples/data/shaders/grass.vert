// Cover instances (placed and turned on the processor): lit by GL light 0
// and the scene's ambient light per vertex, the blade picture's coordinates
// on unit 0, and the wind: unit 1 carries (amplitude, frequency, phase,
// vertex number), and a vertex sways by the amplitude along x and y of its
// frame as far as it stands up the picture (t), the blade's foot not at all.
varying vec4 ShadowCoord;

void main() {
  vec4 wind = gl_MultiTexCoord1;
  vec4 vertex = gl_Vertex;
  float sway = wind.x * sin(wind.z * wind.y + wind.w) * gl_MultiTexCoord0.t;
  vertex.xy += vec2(sway, 0.5 * sway);
  vec4 eye = gl_ModelViewMatrix * vertex;
  gl_Position = gl_ProjectionMatrix * eye;
  vec3 normal = normalize(gl_NormalMatrix * gl_Normal);
  vec4 light = gl_LightSource[0].position;
  vec3 toLight = light.w == 0.0 ? normalize(light.xyz) : normalize(light.xyz - eye.xyz);
  float diffuse = abs(dot(normal, toLight));
  vec4 colour = gl_FrontLightModelProduct.sceneColor + gl_FrontLightProduct[0].ambient +
                diffuse * gl_FrontLightProduct[0].diffuse;
  gl_FrontColor = vec4(colour.rgb, gl_FrontMaterial.diffuse.a);
  gl_TexCoord[0] = gl_MultiTexCoord0;
  vec4 generated = vec4(dot(eye, gl_EyePlaneS[3]), dot(eye, gl_EyePlaneT[3]), dot(eye, gl_EyePlaneR[3]),
                        dot(eye, gl_EyePlaneQ[3]));
  ShadowCoord = gl_TextureMatrix[3] * generated;
}
