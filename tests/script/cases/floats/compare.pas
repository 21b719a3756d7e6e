// Comparisons of Floats with Floats and with Integers are exact, also
// where a single cannot hold the integer; a value that is not a number
// passes = and <, <= but not >, >= or <>, as before.
var f, n, z: Float;
var i: Integer;
procedure Show(const what: String; yes: Boolean);
begin
  if yes then Trace(what + ' yes') else Trace(what + ' no');
end;
f := 16777216; i := 16777217;
Show('f = i', f = i); Show('f < i', f < i); Show('i > f', i > f); Show('f >= i', f >= i);
Show('f < 16777217', f < 16777217); Show('16777217 > f', 16777217 > f);
Show('f = 16777216', f = 16777216); Show('f <> 16777217', f <> 16777217);
f := 0.1; Show('f < 1', f < 1); Show('f > 0.09999', f > 0.09999);
z := 0; n := z / z;
Show('n = n', n = n); Show('n <> n', n <> n); Show('n < 1', n < 1); Show('n <= 1', n <= 1);
Show('n > 1', n > 1); Show('n >= 1', n >= 1); Show('n = 1', n = 1);
i := 0; Show('n = i', n = i); Show('n > i', n > i);
var k: Integer;
for k := -2 to 2 do
begin
  f := k * 0.5;
  if f < 0 then Trace('negative') else if f = 0 then Trace('zero') else Trace('positive');
end;
