// Float results and parameters of script functions and natives.
function Half(x: Float): Float;
begin
  result := x / 2;
end;
function Mix(a: Float; n: Integer; b: Float): Float;
begin
  result := a * n + b;
end;
function Sum(const n: Integer): Float;
begin
  var k: Integer;
  for k := 1 to n do result := result + 1 / k;
end;
TraceFloat(Half(3));
TraceFloat(Half(Half(1.5)));
TraceFloat(Mix(0.1, 3, 0.7));
TraceFloat(Mix(Half(5), 16777217, 0.5));
TraceFloat(Sum(10));
TraceFloat(Sum(1000));
var v: Float = Sum(3) * Half(7) - Mix(1, 2, 3);
TraceFloat(v);
TraceFloat(7);
