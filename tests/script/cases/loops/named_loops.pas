// break and continue with a loop name reach past the inner loops.
var i, j, k: Integer;
for [outer] i := 1 to 3 do
  for [inner] j := 1 to 3 do
  begin
    if j = 2 then continue(outer);
    if i = 3 then break(outer);
    TraceInt(i * 10 + j);
  end;
Trace('--');
while [w] k < 10 do
begin
  k := k + 1;
  repeat [r]
    for j := 1 to 5 do
    begin
      if j = 2 then break(r);
      if k = 3 then break(w);
    end;
    TraceInt(k);
  until true;
  // an unnamed break leaves the innermost loop only
  for j := 1 to 5 do break();
end;
TraceInt(k);
