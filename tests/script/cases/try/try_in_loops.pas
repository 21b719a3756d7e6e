// A finally part is plain code after the try part: scripts raise no
// exceptions, and a loop left with break or continue from inside the try
// part skips it.
var i: Integer;
for i := 1 to 4 do
begin
  var s: String = 'pass ' + 'x';
  try
    if i = 2 then continue;
    if i = 4 then break;
    Trace(s);
  finally
    TraceInt(i);
  end;
end;
TraceInt(i);
