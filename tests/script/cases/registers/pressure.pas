// More values alive at once than there are registers: some stay in the
// frame; values alive across calls keep their registers or their slots.
var a, b, c, d, e, f, g, h, i, j, k: Integer;
a := 1; b := 2; c := 3; d := 4; e := 5; f := 6; g := 7; h := 8; i := 9; j := 10;
TraceInt(a + (b * (c + (d * (e + (f * (g + (h * (i + j)))))))));
TraceInt((a + b) * (c + d) - (e + f) * (g + h) + (i + j) * (a - j) - (b - i) * (c - h));
function Twice(x: Integer): Integer;
begin
  result := x + x;
end;
TraceInt(Twice(a) + Twice(b) * Twice(c) + Twice(Twice(d) + Twice(e)) - Twice(f + g * Twice(h)));
for k := 1 to 5 do
begin
  a := a + Twice(k); b := b * 2 + k; c := c - Twice(b); d := d + a - b; e := e xor c;
  f := f + Twice(d); g := g + e mod 7; h := h + f div 3; i := i - g; j := j + h;
end;
TraceInt(a); TraceInt(b); TraceInt(c); TraceInt(d); TraceInt(e);
TraceInt(f); TraceInt(g); TraceInt(h); TraceInt(i); TraceInt(j);
var x, y, z, w, u, v, p, q, r, s, t, m, o: Float;
x := 1.5; y := 2.25; z := 0.1; w := 3; u := 7; v := 0.3; p := 11; q := 0.7; r := 13; s := 0.9; t := 17; m := 2; o := 0.01;
TraceFloat(x * (y + (z * (w + (u * (v + (p * (q + (r * (s + (t * (m + o))))))))))));
TraceFloat((x + y) * (z + w) - (u + v) * (p + q) + (r + s) * (t + m) / (o + x));
function Scale(f: Float): Float;
begin
  result := f * 0.5;
end;
TraceFloat(Scale(x) + Scale(y) * Scale(z) - Scale(Scale(w) + u));
