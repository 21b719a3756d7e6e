// Functions nest and see the variables of the functions around them, two
// levels deep.
var depth: Integer;
function Outer(n: Integer): String;
begin
  var own: String = 'o';
  procedure Inner(k: Integer);
  begin
    depth := depth + 1;
    own := own + 'i';
    if k > 0 then Inner(k - 1);
  end;
  Inner(n);
  result := own;
end;
Trace(Outer(3));
TraceInt(depth);
function Count(limit: Integer): Integer;
begin
  var hits: Integer;
  procedure Level1(a: Integer);
  begin
    procedure Level2(b: Integer);
    begin
      if (a + b) mod 3 = 0 then hits := hits + 1;
    end;
    var b: Integer;
    for b := 1 to limit do Level2(b);
  end;
  var a: Integer;
  for a := 1 to limit do Level1(a);
  result := hits;
end;
TraceInt(Count(6));
