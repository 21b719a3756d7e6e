// A loop whose body declares Strings after a continue: the continue comes
// before the declaration, so nothing of the pass is released twice.
var i: Integer;
var all: String;
for i := 1 to 6 do
begin
  if i mod 3 = 0 then continue;
  var s: String = 'n';
  all := all + s;
  if i = 5 then break;
  var t: String = s + '.';
  all := all + t;
end;
Trace(all);
