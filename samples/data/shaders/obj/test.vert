// The quality benchmark's test shader: a lit vertex, as the engine's
// object shaders light theirs.
varying vec3 Normal;

void main() {
  gl_Position = ftransform();
  Normal = normalize(gl_NormalMatrix * gl_Normal);
#vendor_ifdef NVidia
  gl_FrontColor = gl_Color;
#vendor_else
  gl_FrontColor = vec4(gl_Color.rgb, 1.0);
#vendor_endif
}
