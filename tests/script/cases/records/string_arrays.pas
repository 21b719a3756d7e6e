// Arrays of Strings (also of arrays of Strings): elements start empty,
// copies of the whole array share nothing that a later change can reach.
type TNames = array[1..3] of String;
var names, copy: TNames;
names[1] := 'a' + 'b';
names[3] := names[1] + 'c';
Trace(names[1]);
Trace('[' + names[2] + ']');
Trace(names[3]);
copy := names;
names[1] := '';
Trace(copy[1] + copy[3]);
type TGrid = array[0..1] of array[0..2] of String;
var grid, g2: TGrid;
grid[1, 2] := 'g' + '12';
grid[0][0] := 'a' + 'b';
g2 := grid;
grid[1][2] := '';
Trace(g2[1][2] + g2[0, 0]);
// Records in an array, filled in a loop.
type TItem = record
  key: String;
  value: Integer;
end;
var items: array[0..3] of TItem;
var i: Integer;
for i := 0 to 3 do
begin
  items[i].key := 'k' + 'x';
  items[i].value := i * i;
end;
Trace(items[2].key);
TraceInt(items[3].value);
