// The sample's blur: the eight samples around each texel, the straight
// neighbours weighted twice as much as the diagonal ones.
uniform sampler2D texUnit0;
void main() {
  vec3 diagonal = texture2D(texUnit0, gl_TexCoord[0].xy).rgb + texture2D(texUnit0, gl_TexCoord[1].xy).rgb +
                  texture2D(texUnit0, gl_TexCoord[2].xy).rgb + texture2D(texUnit0, gl_TexCoord[3].xy).rgb;
  vec3 straight = texture2D(texUnit0, gl_TexCoord[4].xy).rgb + texture2D(texUnit0, gl_TexCoord[5].xy).rgb +
                  texture2D(texUnit0, gl_TexCoord[6].xy).rgb + texture2D(texUnit0, gl_TexCoord[7].xy).rgb;
  gl_FragColor = vec4((diagonal + 2.0 * straight) / 12.0, 1.0);
}
