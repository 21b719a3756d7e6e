// exit from inside nested loops releases the Strings of every scope it
// leaves, also the function's String result when one is not passed on.
function Find(const wanted: String): String;
begin
  var prefix: String = 'found ';
  var i, j: Integer;
  for i := 1 to 3 do
  begin
    var row: String = 'r';
    for j := 1 to 3 do
    begin
      var cell: String = row + 'c';
      if (i = 2) and (j = 2) then
      begin
        var note: String = prefix + wanted;
        result := note;
        exit;
      end;
    end;
  end;
  result := 'none';
end;
Trace(Find('it'));
procedure Early(n: Integer);
begin
  var s: String = 'early';
  while true do
  begin
    var t: String = s + '!';
    if n = 0 then exit;
    Trace(t);
    n := n - 1;
  end;
end;
Early(2);
var k: Integer;
for k := 1 to 3 do
begin
  var outer: String = 'main';
  if k = 2 then exit;
  Trace(outer);
end;
Trace('never');
