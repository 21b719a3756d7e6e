// Copies whose value only the next instruction reads hand it their source:
// call results, swaps and chains of copies keep their operands in order.
function Half(x: Integer): Integer;
begin
  result := x div 2;
end;
function Halve(f: Float): Float;
begin
  result := f / 2;
end;
function Mix(a, b: Integer): Integer;
begin
  var t: Integer = a;
  a := b;
  b := b - t;
  result := a * 100 + b;
end;
function Chain(n: Integer): Integer;
begin
  var a, b, c: Integer;
  a := n; b := a; c := b;
  result := c - a + b * 2;
end;
TraceInt(Half(100) - Half(40));
TraceInt(Half(40) - Half(100));
TraceInt(Half(9) * 10 + Half(7));
TraceInt(Mix(3, 10));
TraceInt(Mix(10, 3));
TraceInt(Chain(21));
TraceFloat(Halve(3) - Halve(1));
TraceFloat(Halve(1) / Halve(4));
TraceFloat(Halve(1) - Halve(4) * Halve(3));
