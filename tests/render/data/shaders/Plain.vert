// Vertex stage shared by the fixed programs; the two vendor branches are
// equivalent, so the program builds whichever vendor is running.
void main() {
#vendor_ifdef NVidia
  gl_Position = ftransform();
#vendor_else
  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
#vendor_endif
  gl_FrontColor = gl_Color;
}
