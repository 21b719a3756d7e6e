// if / else if chains pick the first branch whose condition holds.
procedure Grade(n: Integer);
begin
  if n >= 90 then Trace('A')
  else if n >= 80 then Trace('B')
  else if (n >= 70) and (n <> 75) then Trace('C')
  else if (n = 75) or (n < 0) then Trace('odd')
  else Trace('F');
end;
Grade(95); Grade(80); Grade(71); Grade(75); Grade(-3); Grade(10);
// Dangling else goes with the nearest if.
var a: Integer = 1;
if a = 1 then if a = 2 then Trace('two') else Trace('not two');
// Boolean variables and constants as conditions.
var t: Boolean = true;
if t then Trace('t');
if not t then Trace('never') else Trace('not t');
if false then Trace('never');
if true then Trace('always');
