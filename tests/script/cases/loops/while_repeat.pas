// while tests before each pass, repeat after it; both stop on break.
var i: Integer;
while i < 3 do
begin
  i := i + 1;
  TraceInt(i);
end;
while false do Trace('never');
repeat
  TraceInt(i);
  i := i - 1;
until i = 0;
repeat Trace('once'); until true;
var b: Boolean;
repeat
  i := i + 1;
  b := i >= 3;
until b;
TraceInt(i);
repeat
  i := i + 1;
  if i = 6 then break;
until false;
TraceInt(i);
