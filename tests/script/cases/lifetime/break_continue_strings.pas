// String locals of loop bodies are released at every pass's end and on
// every break and continue, however deep; the runner checks that no
// String is left alive afterwards.
var i, j, k: Integer;
var kept: String;
for i := 1 to 5 do
begin
  var a: String = 'a' + 'x';
  while j < 100 do
  begin
    j := j + 1;
    var b: String;
    b := a + 'b';
    repeat
      var c: String = b + 'c';
      k := k + 1;
      if k mod 3 = 0 then continue;
      if k mod 5 = 0 then break;
      kept := c;
    until k mod 2 = 0;
    if j mod 4 = 0 then break;
    if j mod 2 = 0 then continue;
    var d: String = b + 'd';
  end;
  if i = 2 then continue;
  var e: String = a + 'e';
  if i = 4 then break;
end;
TraceInt(i); TraceInt(j); TraceInt(k);
Trace(kept);
