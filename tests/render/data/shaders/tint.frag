uniform vec4 Tint;
void main() {
  gl_FragColor = Tint;
}
