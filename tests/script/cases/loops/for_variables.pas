// The counting variable may be a var parameter or an array element, and
// the limit any number the variable can be compared with.
procedure Count(var i: Integer; n: Integer);
begin
  for i := n downto 1 do TraceInt(i);
end;
var k: Integer;
Count(k, 3);
TraceInt(k);
var a: array[0..3] of Integer;
for a[1] := 1 to 3 do TraceInt(a[1]);
TraceInt(a[1]);
var j: Integer;
for j := 1 to 2.5 do TraceInt(j);
