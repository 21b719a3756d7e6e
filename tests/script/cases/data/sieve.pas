// Primes below 31 with a Boolean array and both loop forms.
var composite: array[2..30] of Boolean;
var i, j: Integer;
for i := 2 to 30 do
  if not composite[i] then
  begin
    TraceInt(i);
    for (j := i * i; j <= 30; j := j + i) do composite[j] := true;
  end;
