// continue in a repeat loop goes to its condition, so a loop that
// continues on every pass still ends.
var i: Integer;
repeat
  i := i + 1;
  if i < 5 then continue;
  Trace('last pass');
until i >= 5;
TraceInt(i);
// And in a while loop to its condition.
i := 0;
while i < 5 do
begin
  i := i + 1;
  if i mod 2 = 1 then continue;
  TraceInt(i);
end;
