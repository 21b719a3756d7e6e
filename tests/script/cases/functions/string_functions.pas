// String functions built in loops, and left with exit from inside one.
function Times(const s: String; n: Integer): String;
begin
  result := '';
  var i: Integer;
  for i := 1 to n do result := result + s;
end;
function FirstLonger(const than: String; n: Integer): String;
begin
  var i: Integer;
  for i := 1 to n do
  begin
    var candidate: String = Times('ab', i);
    if candidate > than then
    begin
      result := candidate;
      exit;
    end;
  end;
  result := 'none';
end;
Trace(Times('-', 5));
Trace(Times('x', 0) + '|');
Trace(FirstLonger('abababa', 10));
Trace(FirstLonger('abababa', 2));
