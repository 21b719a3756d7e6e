// Recursion with String results and Integer results.
function Fact(n: Integer): Integer;
begin
  if n <= 1 then result := 1 else result := n * Fact(n - 1);
end;
function Stars(n: Integer): String;
begin
  result := '';
  if n > 0 then result := '*' + Stars(n - 1);
end;
function Gcd(a, b: Integer): Integer;
begin
  while b <> 0 do
  begin
    var t: Integer = b;
    b := a mod b;
    a := t;
  end;
  result := a;
end;
TraceInt(Fact(10));
Trace(Stars(5));
TraceInt(Gcd(1071, 462));
