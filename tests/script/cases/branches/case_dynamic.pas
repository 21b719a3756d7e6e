// Labels need not be constant; the selector is evaluated once.
var calls: Integer;
function Next: Integer;
begin
  calls := calls + 1;
  result := calls * 10;
end;
var lo, hi: Integer;
lo := 5; hi := 15;
case Next of
  lo - 5: Trace('zero');
  lo..hi: Trace('in range');
else
  Trace('else');
end;
TraceInt(calls);
// String selectors compare as text.
var s: String = 'pear';
case s of
  'apple': Trace('apple');
  'banana'..'plum': Trace('between');
end;
// A comparison as selector is a Boolean.
case 3 > 2 of
  false: Trace('f');
  true: Trace('t');
end;
