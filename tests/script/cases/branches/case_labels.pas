// case: single labels, lists, ranges and else; the first matching branch runs.
procedure Pick(n: Integer);
begin
  case n of
    1: Trace('one');
    2, 3: Trace('two or three');
    4..6, 10: Trace('four to six, or ten');
    3..5: Trace('shadowed');
  else
    Trace('other');
  end;
end;
var i: Integer;
for i := 0 to 6 do Pick(i);
Pick(10);
Pick(-1);
// No else: nothing runs when nothing matches.
case 7 of 1: Trace('x'); end;
Trace('done');
