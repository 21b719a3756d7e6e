// The lit colour as it is.
varying vec4 ShadowCoord;

void main() { gl_FragColor = gl_Color; }
