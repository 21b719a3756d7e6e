// Byte arithmetic widens; blocks give variables a life of their own.
var b: Byte = 200;
var w: Word;
w := b + b;
TraceInt(w);
begin
  var b: Integer = -1;
  TraceInt(b);
end;
TraceInt(b);
var total: Integer;
for b := 1 to 3 do
begin
  var x: Integer;
  x := x + b;
  total := total + x;
end;
TraceInt(total);
