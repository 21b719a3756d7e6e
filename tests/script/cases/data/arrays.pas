// Arrays: loops over elements, two dimensions, lower bounds other than 0.
var a: array[1..5] of Integer;
var i, j, sum: Integer;
for i := 1 to 5 do a[i] := i * i;
for i := 5 downto 1 do sum := sum + a[i];
TraceInt(sum);
var grid: array[0..2] of array[0..2] of Integer;
for i := 0 to 2 do
  for j := 0 to 2 do
    grid[i, j] := i * 3 + j;
TraceInt(grid[2][1]);
TraceInt(grid[1, 2]);
var f: array[-2..2] of Float;
for i := -2 to 2 do f[i] := i / 2;
for i := -2 to 2 do TraceFloat(f[i]);
// Bubble sort.
var v: array[0..5] of Integer;
v[0] := 5; v[1] := 3; v[2] := 9; v[3] := 1; v[4] := 7; v[5] := 3;
var swapped: Boolean = true;
while swapped do
begin
  swapped := false;
  for i := 0 to 4 do
    if v[i] > v[i + 1] then
    begin
      var t: Integer = v[i];
      v[i] := v[i + 1];
      v[i + 1] := t;
      swapped := true;
    end;
end;
for i := 0 to 5 do TraceInt(v[i]);
