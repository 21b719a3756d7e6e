// The quality benchmark's test shader: per-pixel light from above the
// quads, half transparent, so every quad costs a blended fill.
varying vec3 Normal;

void main() {
  float light = 0.4 + 0.6 * abs(dot(normalize(Normal), vec3(0.0, 0.0, -1.0)));
  gl_FragColor = vec4(gl_Color.rgb * light, 0.5);
}
