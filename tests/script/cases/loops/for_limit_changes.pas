// The limit is evaluated again on every pass: the body moves it.
var i, n: Integer;
n := 3;
for i := 1 to n do
begin
  TraceInt(i);
  if i = 2 then n := 5;
end;
TraceInt(n);
// Changing the variable itself changes the next pass.
for i := 1 to 10 do
begin
  TraceInt(i);
  i := i + 3;
end;
