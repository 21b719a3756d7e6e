uniform int FogMode;
uniform int Shadowed;
void main() {
  #VENDOR_IFDEF   ati
  vec4 c = gl_Color;
  #vendor_endif
  #vendor_ifdef Intel
  this line never reaches a driver
  #vendor_else
  gl_FragColor = gl_Color * float(Shadowed + FogMode + 1);
  #vendor_endif
}
