// Records with String fields carried through loops: copied in with a
// declaration, skipped with continue, returned from inside a loop with
// exit, changed through var parameters inside a repeat loop.
type TEntry = record
  name: String;
  score: Integer;
end;
function NameOf(i: Integer): String;
begin
  case i of
    1: result := 'ann';
    2: result := 'bob';
    3: result := 'cy';
    4: result := 'dee';
  else
    result := 'eve';
  end;
end;
var table: array[1..5] of TEntry;
var i: Integer;
for i := 1 to 5 do
begin
  table[i].name := NameOf(i) + '!';
  table[i].score := i * 7 mod 5;
end;
var best: TEntry;
best.score := -1;
for i := 1 to 5 do
begin
  var e: TEntry = table[i];
  if e.score <= best.score then continue;
  best := e;
end;
Trace(best.name);
TraceInt(best.score);
function Find(score: Integer): String;
begin
  var k: Integer;
  for k := 1 to 5 do
  begin
    var e: TEntry = table[k];
    if e.score = score then
    begin
      result := e.name;
      exit;
    end;
  end;
  result := 'nobody';
end;
Trace(Find(1));
Trace(Find(9));
procedure Bump(var e: TEntry);
begin
  e.score := e.score + 10;
  e.name := e.name + '+';
end;
i := 0;
repeat
  i := i + 1;
  if i = 2 then continue;
  Bump(table[i]);
until i = 3;
for i := 1 to 3 do
begin
  Trace(table[i].name);
  TraceInt(table[i].score);
end;
