// The three-part loop: declarations and assignments to start, a condition,
// and steps after every pass.
for (var i: Integer = 0, const Step = 2; i < 7; i := i + Step) do TraceInt(i);
var a, b: Integer;
for (a := 0, b := 10; a < b; a := a + 1, b := b - 1) do
begin
  TraceInt(a);
  TraceInt(b);
end;
// Empty parts: the loop runs until break.
var n: Integer;
for (;;) do
begin
  n := n + 1;
  if n = 4 then break;
end;
TraceInt(n);
// continue goes to the steps.
for (n := 0; n < 6; n := n + 1) do
begin
  if n mod 2 = 0 then continue;
  TraceInt(n);
end;
