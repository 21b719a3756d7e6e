// case inside case, and continue from a case branch inside a loop.
var i: Integer;
for i := 1 to 6 do
  case i mod 3 of
    0: continue;
    1: case i of
         1: Trace('one');
       else
         Trace('one mod three');
       end;
  else
    TraceInt(i);
  end;
