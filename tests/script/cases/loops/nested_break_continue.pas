// Unnamed break and continue act on the innermost loop only.
var i, j: Integer;
var line: String;
for i := 1 to 4 do
begin
  line := '';
  for j := 1 to 4 do
  begin
    if j = i then continue;
    if j > 3 then break;
    line := line + 'x';
  end;
  if i = 3 then continue;
  Trace(line);
end;
