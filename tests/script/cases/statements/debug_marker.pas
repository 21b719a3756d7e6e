// The debug marker marks a statement position and produces no code.
#debug;
Trace('a');
if True then #debug;
# Debug;
begin
  #DEBUG;
  Trace('b');
end;
var i: Integer;
for i := 1 to 2 do #debug;
Trace('c');
